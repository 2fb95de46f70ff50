#pragma once

#include <QByteArray>

#include <memory>

class BinaryStream;

// Appends deflater output or stored bytes to the archive stream, dropping a number of leading
// bytes and optionally keeping the CRC-32 of everything it is given.
class ZipBinaryStreamWriter
{
public:
    ZipBinaryStreamWriter(std::shared_ptr<BinaryStream> stream, int32_t discardLeadingBytes);

    void EnableCRCCalculation() { m_calcCRC = true; }
    void Write(const QByteArray &data);
    // Raises UnsupportedFormatException for a zlib header other than 78 9C when 2 bytes are dropped.
    bool WriteFromZLib(const char *address, uint32_t count);
    int32_t BytesWritten() const { return m_written; }
    int32_t CRC() const { return int32_t(m_crc); }
    void Close() { }
    int32_t LastError() const { return 0; }
    int32_t ErrorValue() const { return 0; }

private:
    std::shared_ptr<BinaryStream> m_stream;
    bool m_calcCRC = false;
    uint32_t m_crc = 0;
    int32_t m_discardLeadingBytes;
    int32_t m_written = 0;
};
