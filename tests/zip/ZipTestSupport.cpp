#include "tests/zip/ZipTestSupport.h"

#include "zip/archive/ZipArchive.h"
#include "zip/entries/ZipEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ZipTestSupport {

int run(const QString &program, const QStringList &arguments, const QString &workingFolder, QByteArray *output,
        const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool open(ZipArchive &archive, const QString &path)
{
    return archive.Open(FolderItem(path), false, ZipArchive::EncodedAsUnicode(), false, true);
}

QString extractAll(ZipArchive &archive, const QString &folder)
{
    const FolderItem root(folder);
    const int count = archive.EntryCount();
    for (int i = 1; i <= count; ++i) {
        auto entry = archive.Entry(i);
        if (entry->IsDirectory())
            continue;
        if (!entry->Extract(entry->MakeDestination(root, false), true, true, false, false))
            return entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    for (int i = count; i >= 1; --i) {
        auto entry = archive.Entry(i);
        if (entry->IsDirectory() && !entry->Extract(entry->MakeDestination(root, false)))
            return entry->RawPath() + u": "_s + entry->ErrorMessage();
    }
    return {};
}

QStringList allItems(const QString &folder)
{
    QStringList items;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items.append(QDir(folder).relativeFilePath(it.next()));
    items.sort();
    return items;
}

QMap<QString, QByteArray> listing(const QString &folder)
{
    QMap<QString, QByteArray> result;
    for (const QString &relative : allItems(folder)) {
        const QString path = folder + u'/' + relative;
        const QByteArray native = QFile::encodeName(path);
        struct stat st = {};
        ::lstat(native.constData(), &st);
        const QByteArray mode = QByteArray::number(st.st_mode & 07777, 8);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(native.constData(), target, sizeof target);
            result.insert(relative, "l " + QByteArray(target, qMax<ssize_t>(0, n)));
        } else if (S_ISDIR(st.st_mode)) {
            result.insert(relative, "d " + mode);
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            result.insert(relative, "f " + mode + ' ' + file.readAll());
        }
    }
    return result;
}

} // namespace ZipTestSupport
