/*
 * Wraps one owned QIODevice, a file or a memory buffer, as a random-access stream whose reads and
 * writes share the device's position. The length is remembered between calls and forgotten by each
 * write and resize, so end tests and read limits need not ask the device again. Closing destroys
 * the device; Position and Length then answer 0 and reads and writes fail.
 */
#include "zip/archive/BinaryStream.h"

#include "zip/archive/ZipBytes.h"

#include <QBuffer>
#include <QFile>

std::shared_ptr<BinaryStream> BinaryStream::OpenFile(const QString &path, bool writable)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(writable ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        return nullptr;
    return std::make_shared<BinaryStream>(std::move(file));
}

std::shared_ptr<BinaryStream> BinaryStream::CreateFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return nullptr;
    return std::make_shared<BinaryStream>(std::move(file));
}

std::shared_ptr<BinaryStream> BinaryStream::OverBytes(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadWrite);
    return std::make_shared<BinaryStream>(std::move(buffer));
}

BinaryStream::BinaryStream(std::unique_ptr<QIODevice> device)
    : m_device(std::move(device))
{
}

BinaryStream::~BinaryStream()
{
    Close();
}

qint64 BinaryStream::Position() const
{
    return m_device ? m_device->pos() : 0;
}

bool BinaryStream::SetPosition(qint64 position)
{
    return m_device && position >= 0 && m_device->seek(position);
}

qint64 BinaryStream::Length() const
{
    if (!m_device)
        return 0;
    // -1 stands for a length not known yet.
    if (m_length < 0)
        m_length = m_device->size();
    return m_length;
}

bool BinaryStream::EndOfFile() const
{
    return !m_device || Position() >= Length();
}

QByteArray BinaryStream::Read(qint64 count)
{
    if (!m_device || count <= 0)
        return {};
    // Never allocate more than what is left, whatever the caller asks for.
    count = qMin(count, qMax<qint64>(0, Length() - Position()));
    // With 4 bytes left, a request for 10 reads 4. A position past the end gives a negative
    // remainder, which became 0 above.
    return m_device->read(count);
}

// The count is not cut to what is left as in Read, so `buffer` must have room for all of it.
qint64 BinaryStream::ReadInto(char *buffer, qint64 count)
{
    if (!m_device)
        return -1;
    return m_device->read(buffer, count);
}

uint16_t BinaryStream::ReadUInt16()
{
    return ZipBytes::le16(Read(2), 0);
}

uint32_t BinaryStream::ReadUInt32()
{
    return ZipBytes::le32(Read(4), 0);
}

bool BinaryStream::Write(const QByteArray &bytes)
{
    // Forgotten before the write, because even a write that fails part-way may have made the
    // device longer.
    m_length = -1;
    return m_device && m_device->write(bytes) == bytes.size();
}

bool BinaryStream::WriteUInt16(uint16_t value)
{
    QByteArray bytes(2, '\0');
    ZipBytes::putLe16(bytes, 0, value);
    return Write(bytes);
}

bool BinaryStream::WriteUInt32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    ZipBytes::putLe32(bytes, 0, value);
    return Write(bytes);
}

bool BinaryStream::SetLength(qint64 length)
{
    m_length = -1;
    // Buffered bytes go out first, so none of them land in the file after the cut.
    if (auto *file = qobject_cast<QFileDevice *>(m_device.get()))
        return file->flush() && file->resize(length);
    // The byte array is resized behind the QBuffer's back, so a position now past the end is
    // pulled in: at 100, cut to 60, it becomes 60.
    if (auto *buffer = qobject_cast<QBuffer *>(m_device.get())) {
        const qint64 at = buffer->pos();
        buffer->buffer().resize(length);
        return buffer->seek(qMin(at, length));
    }
    return false;
}

bool BinaryStream::Flush()
{
    // Memory has nothing to flush, so that case counts as success.
    auto *file = qobject_cast<QFileDevice *>(m_device.get());
    return !file || file->flush();
}

void BinaryStream::Close()
{
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
}
