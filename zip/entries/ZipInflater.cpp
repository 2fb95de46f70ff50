/*
 * Inflates one entry piece by piece while keeping a running checksum and length. The constructor
 * takes the thread's shared zlib state, or a private one when that is in use, and resets it; Read
 * feeds it from the source until the request is met or the stream ends; the destructor frees it
 * for the next entry. An inflater points into the state of the thread that made it, so it belongs
 * on that thread.
 */
#include "zip/entries/ZipInflater.h"

#include "zip/entries/ZipBinaryStreamReader.h"

#include <zlib.h>

struct ZipInflateState
{
    z_stream z = {};
    QByteArray in;
    bool ready = false;
    bool busy = false;

    ~ZipInflateState()
    {
        if (ready)
            ::inflateEnd(&z);
    }
};

namespace {
constexpr qsizetype kInputChunk = 64 * 1024;
thread_local ZipInflateState t_state;
} // namespace

ZipInflater::ZipInflater(ZipBinaryStreamReader &source, uint32_t expectedCrc, uint32_t expectedSize)
    : m_source(source)
    , m_expectedCrc(expectedCrc)
    , m_expectedSize(expectedSize)
{
    // An entry's AppleDouble companion is inflated while the entry's own inflater still exists.
    if (t_state.busy) {
        m_ownState = std::make_unique<ZipInflateState>();
        m_state = m_ownState.get();
    } else {
        m_state = &t_state;
    }
    m_state->busy = true;
    if (m_state->in.size() != kInputChunk)
        m_state->in.resize(kInputChunk);
    // inflateReset leaves the input pointers alone, so input left over from the previous entry has
    // to be dropped here.
    m_state->z.next_in = nullptr;
    m_state->z.avail_in = 0;
    int result = Z_OK;
    if (m_state->ready) {
        result = ::inflateReset(&m_state->z);
    } else {
        // Negative window bits select raw deflate, the form Zip stores, without zlib's header and
        // trailer.
        result = ::inflateInit2(&m_state->z, -MAX_WBITS);
        m_state->ready = result == Z_OK;
    }
    m_status = result == Z_OK ? 0 : (result == Z_MEM_ERROR ? Z_MEM_ERROR : Z_STREAM_ERROR);
}

ZipInflater::~ZipInflater()
{
    m_state->busy = false;
}

qint64 ZipInflater::Read(QByteArray &out, qint64 count)
{
    if (m_status != 0 || m_ended || count <= 0)
        return 0;
    z_stream &z = m_state->z;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(count));
    z.next_out = reinterpret_cast<Bytef *>(out.data() + start);
    z.avail_out = uInt(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && !m_sourceDone) {
            const int64_t got = m_source.ReadInto(m_state->in.data(), kInputChunk);
            m_sourceDone = got <= 0;
            z.next_in = reinterpret_cast<Bytef *>(m_state->in.data());
            z.avail_in = uInt(qMax<int64_t>(0, got));
        }
        // zlib may still hold output when all input is taken, so it is asked even then.
        const int result = ::inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            m_ended = true;
            break;
        }
        if (result == Z_OK)
            continue;
        // Running dry is no error while the source may have more; the next round refills the
        // buffer.
        if (result == Z_BUF_ERROR && z.avail_in == 0 && !m_sourceDone)
            continue;
        // Z_BUF_ERROR with no input left: the compressed data ran out before the stream ended.
        m_status = (result == Z_MEM_ERROR) ? Z_MEM_ERROR : Z_DATA_ERROR;
        break;
    }
    const qint64 produced = count - qint64(z.avail_out);
    out.resize(start + qsizetype(produced));
    m_crc = uint32_t(::crc32(m_crc, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(produced)));
    m_produced += uint64_t(produced);
    // The check waits until zlib reports the end of the stream. A Read that asks for exactly the
    // remaining bytes can fill up before that, and then the next Read returns 0 and makes the
    // check.
    if (m_ended && m_status == 0 && (m_crc != m_expectedCrc || uint32_t(m_produced) != m_expectedSize))
        m_status = Z_DATA_ERROR;
    return produced;
}
