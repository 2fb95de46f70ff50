#include "zip/entries/ZipInflater.h"

#include "zip/entries/ZipBinaryStreamReader.h"

namespace {
constexpr qsizetype kInputChunk = 64 * 1024;
}

ZipInflater::ZipInflater(ZipBinaryStreamReader &source, uint32_t expectedCrc, uint32_t expectedSize)
    : m_source(source)
    , m_in(kInputChunk, '\0')
    , m_expectedCrc(expectedCrc)
    , m_expectedSize(expectedSize)
{
    const int result = ::inflateInit2(&m_z, -MAX_WBITS);
    m_initialised = result == Z_OK;
    m_status = m_initialised ? 0 : (result == Z_MEM_ERROR ? Z_MEM_ERROR : Z_STREAM_ERROR);
}

ZipInflater::~ZipInflater()
{
    if (m_initialised)
        ::inflateEnd(&m_z);
}

qint64 ZipInflater::Read(QByteArray &out, qint64 count)
{
    if (m_status != 0 || m_ended || count <= 0)
        return 0;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(count));
    m_z.next_out = reinterpret_cast<Bytef *>(out.data() + start);
    m_z.avail_out = uInt(count);
    while (m_z.avail_out > 0) {
        if (m_z.avail_in == 0 && !m_sourceDone) {
            const int64_t got = m_source.ReadInto(m_in.data(), kInputChunk);
            m_sourceDone = got <= 0;
            m_z.next_in = reinterpret_cast<Bytef *>(m_in.data());
            m_z.avail_in = uInt(qMax<int64_t>(0, got));
        }
        // zlib may still hold output when all input is taken, so it is asked even then.
        const int result = ::inflate(&m_z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            m_ended = true;
            break;
        }
        if (result == Z_OK)
            continue;
        if (result == Z_BUF_ERROR && m_z.avail_in == 0 && !m_sourceDone)
            continue;
        // Z_BUF_ERROR with no input left: the compressed data ran out before the stream ended.
        m_status = (result == Z_MEM_ERROR) ? Z_MEM_ERROR : Z_DATA_ERROR;
        break;
    }
    const qint64 produced = count - qint64(m_z.avail_out);
    out.resize(start + qsizetype(produced));
    m_crc = uint32_t(::crc32(m_crc, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(produced)));
    m_produced += uint64_t(produced);
    if (m_ended && m_status == 0 && (m_crc != m_expectedCrc || uint32_t(m_produced) != m_expectedSize))
        m_status = Z_DATA_ERROR;
    return produced;
}
