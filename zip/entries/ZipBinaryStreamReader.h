#pragma once

#include <QByteArray>

#include <memory>

class BinaryStream;

// Serves one entry's compressed bytes from the archive stream (from its current position),
// framed by a prefix and a suffix: exactly the prefix, `length` stream bytes, the suffix, then nothing.
class ZipBinaryStreamReader
{
public:
    ZipBinaryStreamReader(std::shared_ptr<BinaryStream> stream, int64_t length, const QByteArray &prefix,
                          const QByteArray &suffix);

    QByteArray Read(int32_t count);
    // Reads into `buffer`; the bytes delivered.
    int64_t ReadInto(char *buffer, int64_t count);
    int32_t LastError() const { return m_errCode; }
    int32_t ErrorValue() const { return m_errCode; }
    int64_t Remaining() const { return m_leftToRead; }
    bool EndOfFile() const { return m_leftToRead == 0; }
    bool ReadError() const { return false; }

private:
    std::shared_ptr<BinaryStream> m_stream;
    QByteArray m_prefix;
    QByteArray m_suffix;
    int64_t m_streamLen;
    int64_t m_leftToRead;
    int32_t m_errCode = 0;
};
