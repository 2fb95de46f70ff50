/*
 * Each block goes through an optional checksum, then the trimming of leading bytes, then the
 * archive stream, so the written count leaves out dropped bytes that the CRC includes.
 */
#include "zip/entries/ZipBinaryStreamWriter.h"

#include "framework/RuntimeException.h"
#include "zip/archive/BinaryStream.h"

#include <zlib.h>

ZipBinaryStreamWriter::ZipBinaryStreamWriter(std::shared_ptr<BinaryStream> stream, int32_t discardLeadingBytes)
    : m_stream(std::move(stream))
    , m_discardLeadingBytes(discardLeadingBytes)
{
}

void ZipBinaryStreamWriter::Write(const QByteArray &data)
{
    if (m_calcCRC)
        m_crc = uint32_t(::crc32(m_crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    const int32_t n = int32_t(data.size());
    if (m_discardLeadingBytes <= 0) {
        m_stream->Write(data);
        m_written += n;
    } else if (n < m_discardLeadingBytes) {
        // The rest of the count carries over: with 5 to drop, a 3-byte block leaves 2 for the
        // next.
        m_discardLeadingBytes -= n;
    } else {
        m_stream->Write(data.mid(m_discardLeadingBytes));
        m_written += n - m_discardLeadingBytes;
        m_discardLeadingBytes = 0;
    }
}

bool ZipBinaryStreamWriter::WriteFromZLib(const char *address, uint32_t count)
{
    // Dropping the header sets the count to 0, so only the first block is tested, and it must hold
    // both header bytes.
    if (m_written == 0 && m_discardLeadingBytes == 2 &&
        (count < 2 || uint8_t(address[0]) != 0x78 || uint8_t(address[1]) != 0x9C))
        throw UnsupportedFormatException();
    Write(QByteArray(address, qsizetype(count)));
    return true;
}
