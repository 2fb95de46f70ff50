/*
 * Joins a prefix, a stretch of a stream and a suffix into one run of bytes. Read sizes a buffer
 * and lets ReadInto fill it from the three parts in that order. Each part shrinks as it is used,
 * so the object can be read through only once. Reading starts at the stream's current position.
 */
#include "zip/entries/ZipBinaryStreamReader.h"

#include "zip/archive/BinaryStream.h"

#include <cstring>

ZipBinaryStreamReader::ZipBinaryStreamReader(std::shared_ptr<BinaryStream> stream, int64_t length,
                                             const QByteArray &prefix, const QByteArray &suffix)
    : m_stream(std::move(stream))
    , m_prefix(prefix)
    , m_suffix(suffix)
    , m_streamLen(length)
    , m_leftToRead(prefix.size() + length + suffix.size())
{
}

QByteArray ZipBinaryStreamReader::Read(int32_t count)
{
    QByteArray out(qMax<qsizetype>(0, qMin<int64_t>(count, m_leftToRead)), '\0');
    // Only a read that starts with nothing left sets this code; one that merely reaches the end
    // does not.
    if (m_leftToRead == 0)
        m_errCode = -39;
    // Cut to what was delivered, which is less than asked when the stream ends early.
    out.resize(qsizetype(ReadInto(out.data(), out.size())));
    return out;
}

int64_t ZipBinaryStreamReader::ReadInto(char *buffer, int64_t count)
{
    count = qMin(count, m_leftToRead);
    if (count <= 0)
        return 0;
    // Charged in full before copying, so bytes the stream fails to give are not asked for again.
    m_leftToRead -= count;
    int64_t delivered = 0;
    while (count > 0) {
        if (!m_prefix.isEmpty()) {
            const int64_t n = qMin<int64_t>(m_prefix.size(), count);
            std::memcpy(buffer + delivered, m_prefix.constData(), size_t(n));
            m_prefix.remove(0, qsizetype(n));
            delivered += n;
            count -= n;
        } else if (m_streamLen > 0) {
            const int64_t n = qMin(m_streamLen, count);
            // The requested share counts as used whatever arrives. With a length of 100, only 60
            // bytes in the stream and a suffix of 4, reading 104 delivers 64 bytes, the suffix
            // right behind the 60.
            m_streamLen -= n;
            count -= n;
            // A missing stream is treated like a failed read.
            const int64_t got = m_stream ? m_stream->ReadInto(buffer + delivered, n) : -1;
            if (got < 0)
                m_errCode = -1;
            // A stream that ends early gives fewer bytes; the suffix still follows.
            delivered += qMax<int64_t>(0, got);
        } else if (!m_suffix.isEmpty()) {
            const int64_t n = qMin<int64_t>(m_suffix.size(), count);
            std::memcpy(buffer + delivered, m_suffix.constData(), size_t(n));
            m_suffix.remove(0, qsizetype(n));
            delivered += n;
            count -= n;
        } else {
            // All three parts are used up; without this the loop would never end, as count no
            // longer falls.
            break;
        }
    }
    return delivered;
}
