/*
 * Serves a file's resource fork from memory. Open loads the whole attribute and closes the
 * descriptor straight away, so Read and Skip only move m_bytesRead through m_fork. A failed Open
 * keeps its errno in m_errCode.
 */
#include "zip/entries/RsrcForkReader.h"

#include "framework/RuntimeException.h"
#include "zip/entries/ExtendedAttributes.h"

#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

RsrcForkReader::RsrcForkReader(const FolderItem &item)
    : m_f(item)
{
}

void RsrcForkReader::Close()
{
    m_open = false;
    m_fork.clear();
}

bool RsrcForkReader::EndOfFile() const
{
    return !m_open || m_bytesRead >= m_fork.size();
}

void RsrcForkReader::GetErrorDescription(int &code, QString &text) const
{
    code = m_errCode;
    text = m_errCode ? u"open or read error ("_s + QString::number(m_errCode) + u")"_s : QString();
}

bool RsrcForkReader::Open()
{
    if (m_open)
        return true;
    ClearError();
    m_bytesRead = 0;
    const int fd = ExtendedAttributes::OpenNoFollow(m_f.Path());
    if (fd < 0) {
        // Taken before any other call can overwrite the reason for the failed open.
        m_errCode = errno;
        return false;
    }
    // Without the attribute the fork is empty: Open still succeeds and EndOfFile is true at once.
    m_fork = ExtendedAttributes::Get(fd, ExtendedAttributes::kResourceFork).value_or(QByteArray());
    ::close(fd);
    m_open = true;
    return true;
}

QByteArray RsrcForkReader::Read(int32_t count)
{
    // Tested before the open state, so reading after a failed Open gives no bytes instead of
    // throwing.
    if (m_errCode != 0)
        return {};
    if (!m_open)
        throw RuntimeException();
    const qsizetype n = qMin<qsizetype>(count, m_fork.size() - m_bytesRead);
    // Covers both the end of the fork and a zero or negative count.
    if (n < 1)
        return {};
    const QByteArray piece = m_fork.mid(m_bytesRead, n);
    m_bytesRead += n;
    return piece;
}

bool RsrcForkReader::Skip(uint64_t count)
{
    if (m_errCode != 0)
        return false;
    if (!m_open)
        throw RuntimeException();
    // Unlike FileReader, a skip that is too long still moves to the end. At byte 8 of 10, skipping
    // 3 leaves the position at 10 and returns false.
    if (uint64_t(m_bytesRead) + count > uint64_t(m_fork.size())) {
        m_bytesRead = m_fork.size();
        return false;
    }
    m_bytesRead += qsizetype(count);
    return true;
}
