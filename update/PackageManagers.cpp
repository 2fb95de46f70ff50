#include "update/PackageManagers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>

#include <unistd.h>

using namespace Qt::StringLiterals;
using PackageManagers::kLongestPackageAnswer;
using PackageManagers::kPackageQueryLimitMs;
using PackageManagers::PackageOwner;

namespace {

// What one package manager's answer says of the path asked.
struct Answer
{
    enum class Said { NotOwned, Owned, Unclear };
    Said said = Said::Unclear;
    QString packages;
};

QList<QByteArray> LinesOf(const QByteArray &output)
{
    QList<QByteArray> lines = output.split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// A name as Debian's policy allows it, with an architecture where dpkg adds one.
bool IsDebianPackage(const QByteArray &name)
{
    static const QRegularExpression form(u"\\A[a-z0-9][a-z0-9+.-]+(:[a-z0-9][a-z0-9-]*)?\\z"_s);
    return form.match(QString::fromLatin1(name)).hasMatch();
}

bool IsRpmPackage(const QByteArray &name)
{
    static const QRegularExpression form(u"\\A[A-Za-z0-9][A-Za-z0-9._+-]*\\z"_s);
    return name.size() <= 255 && form.match(QString::fromLatin1(name)).hasMatch();
}

// dpkg-query -S takes a shell pattern: escaped, it matches only the path as written.
QByteArray DpkgPattern(const QByteArray &path)
{
    QByteArray pattern;
    for (const char c : path) {
        if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// dpkg-query -S: "package[, package...]: path" for each owner, beside "diversion by ..." lines
// (diversions own nothing); exit 1 and "no path found" when it knows no such path. Only owners of
// the very path asked count, and only names that are package names.
Answer ReadDpkgAnswer(const QByteArray &path, const QByteArray &pattern, int code, const QByteArray &out,
                      const QByteArray &err)
{
    const QList<QByteArray> lines = LinesOf(out);
    if (code == 1) {
        const QByteArray notFound = "dpkg-query: no path found matching pattern " + pattern;
        return { lines.isEmpty() && LinesOf(err).contains(notFound) ? Answer::Said::NotOwned : Answer::Said::Unclear,
                 {} };
    }
    if (code != 0)
        return {};
    QStringList packages;
    for (const QByteArray &line : lines) {
        if (line.startsWith("diversion by ") || line.startsWith("local diversion "))
            continue;
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0 || line.mid(colon + 2) != path)
            return {};
        for (const QByteArray &name : line.left(colon).split(',')) {
            const QByteArray trimmed = name.trimmed();
            if (!IsDebianPackage(trimmed))
                return {};
            packages << QString::fromLatin1(trimmed);
        }
    }
    if (packages.isEmpty())
        return {};
    return { Answer::Said::Owned, packages.join(u", "_s) };
}

// rpm -qf with the name alone for a format: one name for each owner; exit 1 and "file ... is not
// owned by any package" for a path no package holds. rpm looks the path up as it is given.
Answer ReadRpmAnswer(const QByteArray &path, int code, const QByteArray &out)
{
    const QList<QByteArray> lines = LinesOf(out);
    if (code == 1) {
        const bool notOwned = lines == QList<QByteArray> { "file " + path + " is not owned by any package" };
        return { notOwned ? Answer::Said::NotOwned : Answer::Said::Unclear, {} };
    }
    if (code != 0 || lines.isEmpty())
        return {};
    QStringList packages;
    for (const QByteArray &name : lines) {
        if (!IsRpmPackage(name))
            return {};
        packages << QString::fromLatin1(name);
    }
    return { Answer::Said::Owned, packages.join(u", "_s) };
}

// The spellings of `path` that name the same file through the system's links from / into /usr
// (/bin to /usr/bin and so on): a package may list its file under either.
QStringList MergedUsrSpellings(const QString &path)
{
    static const QStringList tops { u"bin"_s, u"sbin"_s, u"lib"_s, u"lib32"_s, u"lib64"_s, u"libx32"_s };
    QStringList spellings;
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return spellings;
    for (const QString &top : tops) {
        const QString plain = u'/' + top + u'/';
        const QString underUsr = u"/usr"_s + plain;
        QString other;
        if (path.startsWith(underUsr))
            other = plain + path.mid(underUsr.size());
        else if (path.startsWith(plain))
            other = underUsr + path.mid(plain.size());
        if (!other.isEmpty() && QFileInfo(other).canonicalFilePath() == file)
            spellings << other;
    }
    return spellings;
}

// Asks the package managers one after another through the event loop, so that the window's thread
// never waits on them. A tool that is missing owns nothing; an answer that does not say (a failure,
// another path, no package, more than a short answer) leaves the copy unknown, and one that takes
// too long stops the questions with no answer. Each tool runs in a process group of its own, which
// is ended with it: whatever the tool started goes too, and nothing of it outlives the question.
class PackageQuery : public QObject
{
public:
    using Done = std::function<void(const PackageOwner &)>;

    PackageQuery(const QStringList &paths, QObject *context, Done done)
        : QObject(context)
        , m_done(std::move(done))
    {
        for (const QString &path : paths) {
            const QByteArray bytes = QFile::encodeName(path);
            const QByteArray pattern = DpkgPattern(bytes);
            m_questions.append({ u"dpkg-query"_s, bytes, pattern, { u"-S"_s, u"--"_s, QFile::decodeName(pattern) } });
            m_questions.append({ u"rpm"_s, bytes, {}, { u"-qf"_s, u"--qf"_s, u"%{NAME}\\n"_s, u"--"_s, path } });
        }
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        // Answers in the one language they are read in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LC_ALL"_s, u"C"_s);
        m_process.setProcessEnvironment(environment);
        // Each output is taken as it comes and kept short, however much the tool writes.
        connect(&m_process, &QProcess::readyReadStandardOutput, this,
                [this] { take(m_out, m_process.readAllStandardOutput()); });
        connect(&m_process, &QProcess::readyReadStandardError, this,
                [this] { take(m_err, m_process.readAllStandardError()); });
        connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            // The tool has ended; what it left running in the background ends now.
            endGroup();
            take(m_out, m_process.readAllStandardOutput());
            take(m_err, m_process.readAllStandardError());
            Answer answer;
            if (status == QProcess::NormalExit && !m_tooLong)
                answer = m_question.tool == u"rpm"_s
                    ? ReadRpmAnswer(m_question.path, code, m_out)
                    : ReadDpkgAnswer(m_question.path, m_question.pattern, code, m_out, m_err);
            if (answer.said == Answer::Said::Owned) {
                conclude({ PackageOwner::Kind::Package, answer.packages });
                return;
            }
            if (answer.said == Answer::Said::Unclear && m_unclear.isEmpty())
                m_unclear = m_question.tool;
            next();
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                next();
        });
        m_limit.setSingleShot(true);
        m_limit.setTimerType(Qt::PreciseTimer);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            endGroup();
            m_process.kill();
            conclude({ PackageOwner::Kind::NoAnswer, m_question.tool });
        });
        m_limit.start(kPackageQueryLimitMs);
        // The quit may come before the context goes: nothing more is asked or answered then.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { abandon(); });
        QTimer::singleShot(0, this, [this] { next(); });
    }
    ~PackageQuery() override
    {
        endGroup();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

private:
    struct Question
    {
        QString tool;
        QByteArray path;
        QByteArray pattern;
        QStringList arguments;
    };

    void take(QByteArray &kept, const QByteArray &more)
    {
        if (m_tooLong || more.isEmpty())
            return;
        if (kept.size() + more.size() > kLongestPackageAnswer) {
            m_tooLong = true;
            kept.clear();
            endGroup();
            m_process.kill();
            return;
        }
        kept += more;
    }

    void next()
    {
        while (!m_questions.isEmpty()) {
            m_question = m_questions.takeFirst();
            const QString program = QStandardPaths::findExecutable(m_question.tool);
            if (program.isEmpty())
                continue;
            m_out.clear();
            m_err.clear();
            m_tooLong = false;
            m_process.start(program, m_question.arguments);
            const qint64 pid = m_process.processId();
            if (pid > 0) {
                // Also here, so that the group exists whichever of the two runs first.
                ::setpgid(pid_t(pid), pid_t(pid));
                m_group = pid_t(pid);
            }
            return;
        }
        if (m_unclear.isEmpty())
            conclude({});
        else
            conclude({ PackageOwner::Kind::Unclear, m_unclear });
    }

    // Kills the process group of the tool that ran last, once: its id may be given again after that.
    void endGroup()
    {
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
        m_group = 0;
    }

    void abandon()
    {
        m_done = nullptr;
        m_limit.stop();
        m_questions.clear();
        m_process.disconnect(this);
        endGroup();
        m_process.kill();
    }

    void conclude(const PackageOwner &owner)
    {
        if (!m_done)
            return;
        m_limit.stop();
        m_process.disconnect(this);
        // Called from the context's own turn of the event loop, so that it may delete itself, and
        // this query with it, while no signal of the query's is being delivered.
        QMetaObject::invokeMethod(
            parent(), [done = std::move(m_done), owner] { done(owner); }, Qt::QueuedConnection);
        m_done = nullptr;
        deleteLater();
    }

    Done m_done;
    QList<Question> m_questions;
    Question m_question;
    QByteArray m_out;
    QByteArray m_err;
    bool m_tooLong = false;
    // The first tool whose answer did not say.
    QString m_unclear;
    QProcess m_process;
    // The tool's process group (its process id), until it has been ended.
    pid_t m_group = 0;
    QTimer m_limit;
};

} // namespace

namespace PackageManagers {

void AskOwningPackage(const QString &path, QObject *context, std::function<void(const PackageOwner &)> done)
{
    // The package lists its file under one spelling: the path as given, where links lead, and either
    // of them with or without /usr where / links into it.
    QStringList paths;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString &each : { QDir::cleanPath(path), canonical }) {
        if (each.isEmpty())
            continue;
        for (const QString &spelling : QStringList { each } + MergedUsrSpellings(each)) {
            if (!paths.contains(spelling))
                paths << spelling;
        }
    }
    new PackageQuery(paths, context, std::move(done));
}

} // namespace PackageManagers
