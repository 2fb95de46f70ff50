/*
 * Presents the path stored in a symbolic link as a stream of bytes. Open reads the target in one
 * readlink call, and Read and Skip then work on that copy, so later changes to the link do not
 * show until it is closed and opened again.
 */
#include "zip/entries/SymlinkReader.h"

#include "framework/RuntimeException.h"

#include <QFile>

#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;

SymlinkReader::SymlinkReader(const UnixFolderItem &item)
    : m_f(item)
{
}

void SymlinkReader::Close()
{
    m_opened = false;
    m_symlinkData.clear();
}

bool SymlinkReader::EndOfFile() const
{
    return !m_opened || m_readOfs >= m_symlinkData.size();
}

void SymlinkReader::GetErrorDescription(int &code, QString &text) const
{
    code = m_error ? -1 : 0;
    text = m_error ? u"open or read error"_s : QString();
}

bool SymlinkReader::Open()
{
    if (m_opened)
        return true;
    // The whole target or nothing: a target that fills the buffer may have been cut short.
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(QFile::encodeName(m_f.UnixPath()).constData(), buffer, sizeof buffer);
    // With a PATH_MAX of 4096 the buffer has 4097 bytes: 4096 returned bytes are accepted, 4097
    // are refused.
    if (n >= 0 && size_t(n) < sizeof buffer) {
        m_opened = true;
        m_readOfs = 0;
        // The length is passed because readlink writes no terminating zero.
        m_symlinkData = QByteArray(buffer, qsizetype(n));
    }
    m_error = !m_opened;
    return m_opened;
}

QByteArray SymlinkReader::Read(int32_t count)
{
    if (!m_opened)
        throw RuntimeException();
    // A negative count, or a position at the end, gives an empty piece.
    const qsizetype n = qMax<qsizetype>(0, qMin<qsizetype>(count, m_symlinkData.size() - m_readOfs));
    const QByteArray piece = m_symlinkData.mid(m_readOfs, n);
    m_readOfs += n;
    return piece;
}

bool SymlinkReader::Skip(uint64_t count)
{
    if (!m_opened)
        throw RuntimeException();
    // A skip that is too long leaves the position where it was.
    if (uint64_t(m_readOfs) + count > uint64_t(m_symlinkData.size()))
        return false;
    m_readOfs += qsizetype(count);
    return true;
}
