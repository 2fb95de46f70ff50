#pragma once

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "update/UpdateInstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/resource.h>

// Signed update archives and program folders for the installer and window tests.
namespace UpdateTestSupport {

inline bool RunTool(const QString &program, const QStringList &arguments, const QString &folder = {},
                    QByteArray *output = nullptr)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool ok =
        process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

// Every item below `root`: kind, mode and content hash (or link target), by relative path.
inline QMap<QString, QString> Tree(const QString &root)
{
    QMap<QString, QString> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString description = QString::number(int(info.permissions()), 16);
        if (info.isSymLink()) {
            description += QStringLiteral(" link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            description += QStringLiteral(" folder");
        } else {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            description += QStringLiteral(" file ") +
                QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        tree.insert(QDir(root).relativeFilePath(info.filePath()), description);
    }
    return tree;
}

// Everything in `folder`, hidden items included.
inline QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Holds the first unpacking that reaches `files` unpacked files, so that a test acts while it is
// under way: until its worker is told to stop or, when `release` is given, until that is set (the
// worker's stop is then left for later). Bounded, should neither ever come.
class HeldUnpacking
{
public:
    explicit HeldUnpacking(int files, const std::atomic<bool> *release = nullptr)
    {
        UpdateInstaller::UnpackedFileForTests() = [this, files, release](const std::atomic<bool> &stopping) {
            if (++m_unpacked != files)
                return;
            m_held = true;
            for (int i = 0; i < 20000 && !(release ? release->load() : stopping.load()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~HeldUnpacking() { UpdateInstaller::UnpackedFileForTests() = nullptr; }
    HeldUnpacking(const HeldUnpacking &) = delete;
    HeldUnpacking &operator=(const HeldUnpacking &) = delete;
    bool Held() const { return m_held; }

private:
    std::atomic<int> m_unpacked { 0 };
    std::atomic<bool> m_held { false };
};

// A package manager of the test's own (dpkg-query or rpm), first on PATH for its lifetime: a shell
// script that notes the path it is asked about ("$path", its last argument) and then runs `body`.
class StandInPackageTool
{
public:
    StandInPackageTool(const TempFolder &temp, const QString &tool, const QByteArray &body)
        : m_log(temp.file(QStringLiteral("stand-in/asked-") + tool + QStringLiteral(".txt")))
        , m_path("PATH", temp.file(QStringLiteral("stand-in/bin")) + u':' + qEnvironmentVariable("PATH"))
        , m_tool(temp.file(QStringLiteral("stand-in/bin/") + tool))
    {
        QFile::remove(m_log);
        const QString script = temp.write(QStringLiteral("stand-in/bin/") + tool,
                                          "#!/bin/sh\nfor path; do :; done\nprintf '%s\\n' \"$path\" >> '" +
                                              QFile::encodeName(m_log) + "'\n" + body);
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    }
    ~StandInPackageTool() { QFile::remove(m_tool); }
    StandInPackageTool(const StandInPackageTool &) = delete;
    StandInPackageTool &operator=(const StandInPackageTool &) = delete;

    // The paths asked about so far, in order.
    QStringList Asked() const
    {
        QFile log(m_log);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString m_log;
    ScopedEnv m_path;
    QString m_tool;
};

// A dpkg-query of the test's own, first on PATH for its lifetime. It notes each path it is asked
// about; then it either names `package` as the owner of every file under `owned` (and no other),
// or hangs, far longer than the installer may wait for it.
class StandInDpkgQuery : public StandInPackageTool
{
public:
    enum class Behaviour { Owns, Hangs };

    StandInDpkgQuery(const TempFolder &temp, Behaviour behaviour, const QString &owned, const QString &package)
        : StandInPackageTool(temp, QStringLiteral("dpkg-query"), Body(behaviour, owned, package))
    {
    }

private:
    static QByteArray Body(Behaviour behaviour, const QString &owned, const QString &package)
    {
        if (behaviour == Behaviour::Hangs)
            return "exec sleep 120\n";
        return "case \"$path\" in '" + QFile::encodeName(owned) + "'/*) printf '%s: %s\\n' '" + package.toUtf8() +
            "' \"$path\"; exit 0 ;; esac\n"
            "printf 'dpkg-query: no path found matching pattern %s\\n' \"$path\" >&2\nexit 1\n";
    }
};

// The most bytes a file of this process may have (RLIMIT_FSIZE), for its lifetime: a write past it
// fails with EFBIG (its signal ignored), on a disk with room to spare.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~ScopedFileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;
    bool IsSet() const { return m_set; }

private:
    struct rlimit m_old = {};
    bool m_set = false;
    void (*m_handler)(int) = SIG_DFL;
};

// At most `headroom` bytes more of private memory for this process than it has now, for its
// lifetime: RLIMIT_DATA counts the heap and private writable mappings (VmData), not a read-only
// mapping of a file, so an allocation past it fails while such a mapping of any size succeeds.
class ScopedDataLimit
{
public:
    explicit ScopedDataLimit(rlim_t headroom)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 dataKB = -1;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmData:"))
                    dataKB = line.mid(7).trimmed().split(' ').value(0).toLongLong();
            }
        }
        if (dataKB < 0 || ::getrlimit(RLIMIT_DATA, &m_old) != 0)
            return;
        struct rlimit limit = m_old;
        limit.rlim_cur = rlim_t(dataKB) * 1024 + headroom;
        if (m_old.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_old.rlim_max)
            return;
        m_set = ::setrlimit(RLIMIT_DATA, &limit) == 0;
    }
    ~ScopedDataLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_DATA, &m_old);
    }
    ScopedDataLimit(const ScopedDataLimit &) = delete;
    ScopedDataLimit &operator=(const ScopedDataLimit &) = delete;
    bool IsSet() const { return m_set; }

private:
    struct rlimit m_old = {};
    bool m_set = false;
};

// An Ed25519 key made by openssl in `temp`, installed as the key that verifies updates.
class SigningKey
{
public:
    explicit SigningKey(const TempFolder &temp)
        : m_key(temp.file(QStringLiteral("key.pem")))
    {
        QByteArray der;
        m_ok = RunTool(QStringLiteral("openssl"),
                       { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                         QStringLiteral("-out"), m_key }) &&
            RunTool(QStringLiteral("openssl"),
                    { QStringLiteral("pkey"), QStringLiteral("-in"), m_key, QStringLiteral("-pubout"),
                      QStringLiteral("-outform"), QStringLiteral("DER") },
                    {}, &der);
        UpdateInstaller::SetPublicKeyForTests(der.right(32));
    }
    ~SigningKey() { UpdateInstaller::SetPublicKeyForTests({}); }
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    bool IsValid() const { return m_ok; }
    // The base64 signature of the file, as the feed carries it.
    QString Sign(const QString &file) const
    {
        const QString signature = file + QStringLiteral(".sig");
        QFile::remove(signature);
        if (!RunTool(QStringLiteral("openssl"),
                     { QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                       QStringLiteral("-inkey"), m_key, QStringLiteral("-in"), file, QStringLiteral("-out"),
                       signature }))
            return {};
        QFile output(signature);
        output.open(QIODevice::ReadOnly);
        return QString::fromLatin1(output.readAll().toBase64());
    }

private:
    QString m_key;
    bool m_ok = false;
};

// Lists every file and link now in `folder`, and the list itself, as an install lists its own.
inline void WriteFileList(const QString &folder)
{
    const QString list = folder + u'/' + UpdateInstaller::FileListPath();
    QDir().mkpath(QFileInfo(list).path());
    QStringList files { UpdateInstaller::FileListPath() };
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !info.isDir())
            files << QDir(folder).relativeFilePath(info.filePath());
    }
    files.removeDuplicates();
    files.sort();
    QFile file(list);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(files.join(u'\n').toUtf8() + '\n');
}

// A program folder of its own whose bin/pagelark prints its version.
inline QString MakeProgramFolder(const TempFolder &temp, const QString &relative, const QString &version)
{
    temp.write(relative + QStringLiteral("/share/pagelark/version"), version.toUtf8() + '\n');
    const QString program =
        temp.write(relative + QStringLiteral("/bin/pagelark"), "#!/bin/sh\necho Pagelark " + version.toUtf8() + "\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    temp.write(relative + QStringLiteral("/share/pagelark/resources/readme.txt"), "resources of " + version.toUtf8());
    WriteFileList(temp.file(relative));
    return temp.file(relative);
}

// Zips the folders under staging/<name> with `zip`, each with the list of what it holds now.
inline QString MakeUpdate(const TempFolder &temp, const QString &name, const QStringList &topFolders)
{
    for (const QString &top : topFolders) {
        const QString folder = temp.file(QStringLiteral("staging/") + name + u'/' + top);
        if (QFileInfo::exists(folder + QStringLiteral("/bin/pagelark")))
            WriteFileList(folder);
    }
    const QString archive = temp.file(name + QStringLiteral(".zip"));
    RunTool(QStringLiteral("zip"), QStringList { QStringLiteral("-qr"), archive } + topFolders,
            temp.file(QStringLiteral("staging/") + name));
    return archive;
}

} // namespace UpdateTestSupport
