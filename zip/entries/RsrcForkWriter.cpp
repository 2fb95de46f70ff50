/*
 * Collects a resource fork in memory and stores it as one attribute on Close, since an attribute
 * is set as a whole. Open starts an empty fork, and Write and Skip append to it. Once m_errCode is
 * set, writes are refused and Close stores nothing. The descriptor must therefore stay open until
 * Close has run.
 */
#include "zip/entries/RsrcForkWriter.h"

#include "framework/RuntimeException.h"
#include "zip/entries/ExtendedAttributes.h"

#include <cerrno>
#include <limits>

using namespace Qt::StringLiterals;

RsrcForkWriter::RsrcForkWriter(int fd, const QString &path)
    : m_fd(fd)
    , m_path(path)
{
}

RsrcForkWriter::~RsrcForkWriter()
{
    Close();
}

bool RsrcForkWriter::Open()
{
    if (m_open)
        return true;
    ClearError();
    if (m_fd < 0) {
        m_errCode = EBADF;
        return false;
    }
    m_fork.clear();
    m_stored = false;
    m_open = true;
    return true;
}

bool RsrcForkWriter::Write(const QByteArray &data)
{
    if (m_errCode != 0)
        return false;
    if (!m_open)
        throw RuntimeException();
    m_fork.append(data);
    return true;
}

bool RsrcForkWriter::Skip(uint64_t count)
{
    if (m_errCode != 0)
        return false;
    if (!m_open)
        throw RuntimeException();
    // A skip that would take the fork past 2147483647 bytes fails before any memory is requested
    // for it; -1 is not an errno value.
    if (count > uint64_t(std::numeric_limits<int32_t>::max() - m_fork.size())) {
        m_errCode = -1;
        return false;
    }
    m_fork.append(qsizetype(count), '\0');
    return true;
}

bool RsrcForkWriter::Flush()
{
    if (!m_open)
        throw RuntimeException();
    // Nothing has reached the file yet, so this can only report errors met so far.
    return m_errCode == 0;
}

bool RsrcForkWriter::Close()
{
    if (!m_open)
        return m_errCode == 0;
    // Cleared before storing, so that the destructor's Close does not store the fork a second
    // time.
    m_open = false;
    if (m_errCode != 0)
        return false;
    // An empty fork gets no attribute; RsrcForkReader reads a missing one as empty too.
    if (m_fork.isEmpty())
        return true;
    switch (ExtendedAttributes::Set(m_fd, ExtendedAttributes::kResourceFork, m_fork, m_path)) {
    case ExtendedAttributes::Outcome::Stored:
        m_stored = true;
        return true;
    case ExtendedAttributes::Outcome::Refused:
        return true;
    case ExtendedAttributes::Outcome::Failed:
        break;
    }
    // Set makes no other call after a failed fsetxattr, so errno still holds its reason; -1 keeps
    // the error visible should errno be 0.
    m_errCode = errno ? errno : -1;
    return false;
}

void RsrcForkWriter::GetErrorDescription(int &code, QString &text) const
{
    code = m_errCode;
    text = m_errCode ? u"open or write error"_s : QString();
}
