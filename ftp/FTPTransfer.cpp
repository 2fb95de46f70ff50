/*
 * Handles the local side of a transfer: the bytes or file to send, the text or binary mode, and
 * the file a download is written to. A download runs through OpenDownload, WriteDownload and
 * CommitDownload, while an upload from a file uses OpenSource. Failures are collected in one local
 * error, and once it is set, nothing more is written or committed.
 */
#include "ftp/FTPTransfer.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

FTPTransfer::~FTPTransfer() = default;

void FTPTransfer::SetFile(const FolderItem &file)
{
    myFile = file;
    // A file defaults to binary and in-memory data to text, but an explicit SetIsText wins
    // whichever order the setters are called in.
    if (!myModeSet)
        myBinary = true;
}

void FTPTransfer::SetData(const QByteArray &data)
{
    myData = data;
    if (!myModeSet)
        myBinary = false;
}

void FTPTransfer::SetIsText(bool isText)
{
    myBinary = !isText;
    myModeSet = true;
}

void FTPTransfer::SetLocalError(const QString &error)
{
    // The first error is kept, because later ones tend to be mere consequences of it.
    if (m_localError.isEmpty())
        m_localError = error;
}

bool FTPTransfer::OpenDownload()
{
    if (m_saveFile)
        return true;
    if (!m_localError.isEmpty())
        return false;
    m_saveFile = std::make_unique<QSaveFile>(myFile.Path());
    // With the fallback on, QSaveFile would write straight into the target where it cannot create
    // a temporary file, and a broken transfer would damage the existing copy.
    m_saveFile->setDirectWriteFallback(false);
    if (!m_saveFile->open(QIODevice::WriteOnly)) {
        SetLocalError(u"Could not write the local file "_s + myFile.Path() + u": "_s + m_saveFile->errorString());
        return false;
    }
    // The old content is copied in blocks of up to 1 MiB, so a 2.5 MiB file takes three reads, and
    // downloaded bytes then follow it. A missing file is no error: the download starts empty.
    if (m_resume && QFile::exists(myFile.Path())) {
        QFile existing(myFile.Path());
        if (!existing.open(QIODevice::ReadOnly)) {
            SetLocalError(u"Could not read the local file "_s + myFile.Path() + u": "_s + existing.errorString());
            return false;
        }
        while (!existing.atEnd()) {
            const QByteArray block = existing.read(1 << 20);
            // An empty block before the end means the read failed; without this test the loop
            // might never finish.
            if (block.isEmpty() || m_saveFile->write(block) != block.size()) {
                SetLocalError(u"Could not write the local file "_s + myFile.Path());
                return false;
            }
        }
    }
    return true;
}

bool FTPTransfer::WriteDownload(const QByteArray &bytes)
{
    if (!m_localError.isEmpty() || !m_saveFile)
        return false;
    if (m_saveFile->write(bytes) != bytes.size()) {
        SetLocalError(u"Could not write the local file "_s + myFile.Path() + u": "_s + m_saveFile->errorString());
        return false;
    }
    return true;
}

bool FTPTransfer::CommitDownload()
{
    if (!m_localError.isEmpty())
        return false;
    // A transfer that brought no bytes may never have opened the file; opening it here still
    // produces an empty local file.
    if (!m_saveFile && !OpenDownload())
        return false;
    if (!m_saveFile->commit()) {
        SetLocalError(u"Could not write the local file "_s + myFile.Path() + u": "_s + m_saveFile->errorString());
        m_saveFile.reset();
        return false;
    }
    m_saveFile.reset();
    return true;
}

bool FTPTransfer::OpenSource()
{
    // Dropped first, so that Source() is null after a failed attempt rather than pointing at an
    // earlier file.
    m_source.reset();
    const QString failure = u"Could not read the local file "_s + myFile.Path() + u": "_s;
    const int fd = ::open(QFile::encodeName(myFile.Path()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLocalError(failure + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Checked on what was opened, so a file swapped for a FIFO or device meanwhile is still refused.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetLocalError(failure + u"it is not a regular file"_s);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle hands the descriptor to the QFile, which closes it when m_source is replaced
    // or destroyed.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        SetLocalError(failure + file->errorString());
        return false;
    }
    m_source = std::move(file);
    return true;
}

qint64 FTPTransfer::SourceSize() const
{
    // Zero can also mean an empty file; Source() tells the two apart.
    return m_source ? m_source->size() : 0;
}
