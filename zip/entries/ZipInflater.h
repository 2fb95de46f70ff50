#pragma once

#include <QByteArray>

#include <memory>

class ZipBinaryStreamReader;
struct ZipInflateState;

// Raw-deflate decompression of one entry with zlib, pulling compressed bytes from a reader.
// When the deflate stream ends, the CRC-32 and length of what it produced are compared with the
// entry's; a mismatch, like invalid data or a stream that runs out early, gives status -3.
class ZipInflater
{
public:
    ZipInflater(ZipBinaryStreamReader &source, uint32_t expectedCrc, uint32_t expectedSize);
    ~ZipInflater();
    Q_DISABLE_COPY(ZipInflater)

    // 0 while all is well (also after a clean end); negative after a failure, which stays.
    int Status() const { return m_status; }
    // Appends up to `count` inflated bytes to `out`; fewer only at the end or on a failure.
    qint64 Read(QByteArray &out, qint64 count);

private:
    ZipBinaryStreamReader &m_source;
    // zlib's state and the input buffer, kept per thread and reused entry after entry: setting
    // them up anew for each of thousands of small entries costs more than inflating them.
    ZipInflateState *m_state = nullptr;
    std::unique_ptr<ZipInflateState> m_ownState;
    uint32_t m_expectedCrc;
    uint32_t m_expectedSize;
    uint32_t m_crc = 0;
    uint64_t m_produced = 0;
    int m_status = 0;
    bool m_ended = false;
    bool m_sourceDone = false;
};
