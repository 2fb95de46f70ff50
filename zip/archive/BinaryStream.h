#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

// A random-access byte stream over a file or a block of memory, read little-endian.
// It is what an archive reads its records and entry data from.
class BinaryStream
{
public:
    // Nil when the file cannot be opened.
    static std::shared_ptr<BinaryStream> OpenFile(const QString &path, bool writable);
    // Makes a new empty file (never over an existing one); nil on failure.
    static std::shared_ptr<BinaryStream> CreateFile(const QString &path);
    // A stream over a copy of `bytes`, at position 0.
    static std::shared_ptr<BinaryStream> OverBytes(const QByteArray &bytes);

    explicit BinaryStream(std::unique_ptr<QIODevice> device);
    virtual ~BinaryStream();
    Q_DISABLE_COPY(BinaryStream)

    bool IsOpen() const { return m_device != nullptr; }
    virtual qint64 Position() const;
    // False when the position cannot be reached.
    virtual bool SetPosition(qint64 position);
    virtual qint64 Length() const;
    // Cuts (or extends) the stream; false when that fails.
    virtual bool SetLength(qint64 length);
    bool EndOfFile() const;

    // Up to `count` bytes; fewer only at the end or after a read error.
    virtual QByteArray Read(qint64 count);
    // Reads into `buffer`; the number of bytes read, 0 at the end, -1 on an error.
    virtual qint64 ReadInto(char *buffer, qint64 count);
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();

    // False when not every byte was written.
    virtual bool Write(const QByteArray &bytes);
    // Little-endian.
    virtual bool WriteUInt16(uint16_t value);
    virtual bool WriteUInt32(uint32_t value);
    // Makes what was written reach the file (not only its buffer); false on failure.
    virtual bool Flush();
    virtual void Close();

private:
    std::unique_ptr<QIODevice> m_device;
    // Asking a file for its size costs a system call; the length changes only by our writes.
    mutable qint64 m_length = -1;
};
