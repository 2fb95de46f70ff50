/*
 * Turns an item's bytes into raw deflate data through one zlib stream, which is set up on first
 * use and reset for later items. Begin comes first for an item, then Feed for its blocks, with
 * `finish` set on the last; the sink receives the output in pieces of at most 64 KiB.
 * WorthDeflating has a stream of its own but writes into the same output buffer, so calling it
 * from inside a sink would overwrite the bytes being delivered.
 */
#include "zip/archive/ZipDeflater.h"

#include "framework/RuntimeException.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kOutSize = 65536;
constexpr qsizetype kTrialSize = 8192;
// The trial sees at most kTrialSize bytes: a window of that size and a small hash table find the
// same matches as the full ones would, and resetting them costs little.
constexpr int kTrialWindowBits = 13;
constexpr int kTrialMemLevel = 6;

} // namespace

ZipDeflater::ZipDeflater()
    : m_out(new Bytef[kOutSize])
{
}

ZipDeflater::~ZipDeflater()
{
    if (m_ready)
        deflateEnd(&m_z);
    if (m_trialReady)
        deflateEnd(&m_trial);
}

void ZipDeflater::Begin()
{
    if (!m_ready) {
        if (deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw RuntimeException(u"Internal error (deflate)"_s);
        m_ready = true;
    } else if (deflateReset(&m_z) != Z_OK) {
        throw RuntimeException(u"Internal error (deflate)"_s);
    }
}

void ZipDeflater::Feed(const char *bytes, qsizetype size, bool finish, const Sink &sink)
{
    m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
    m_z.avail_in = uInt(size);
    int status;
    // A full buffer may mean that zlib holds more output, so the loop goes on until space is left
    // over. With `finish` it also needs Z_STREAM_END, before which the stream is incomplete.
    do {
        m_z.next_out = m_out.get();
        m_z.avail_out = uInt(kOutSize);
        status = deflate(&m_z, finish ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR)
            throw RuntimeException(u"Internal error (deflate)"_s);
        const qsizetype produced = kOutSize - qsizetype(m_z.avail_out);
        if (produced > 0)
            sink(reinterpret_cast<const char *>(m_out.get()), produced);
    } while (m_z.avail_out == 0 || (finish && status != Z_STREAM_END));
}

bool ZipDeflater::WorthDeflating(const char *bytes, qsizetype size)
{
    size = qMin(size, kTrialSize);
    if (!m_trialReady) {
        // When no trial can be run, the item counts as worth deflating.
        if (deflateInit2(&m_trial, 1, Z_DEFLATED, -kTrialWindowBits, kTrialMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return true;
        m_trialReady = true;
    } else if (deflateReset(&m_trial) != Z_OK) {
        return true;
    }
    m_trial.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
    m_trial.avail_in = uInt(size);
    m_trial.next_out = m_out.get();
    m_trial.avail_out = uInt(kOutSize);
    const int status = deflate(&m_trial, Z_FINISH);
    // A full sample of 8192 bytes must shrink to 7946 bytes or fewer (0.97 * 8192 = 7946.24). An
    // empty item yields 2 bytes against 0 and is not worth it.
    return status != Z_STREAM_END || double(m_trial.total_out) < 0.97 * double(size);
}
