/*
 * Writes extracted bytes to a device it does not own and checks that they arrive. Open empties the
 * device and starts the count in m_written; Write and Skip advance that count, and Flush compares
 * it with the file's real size. An error stays set until ClearError or the next real Open. Close
 * flushes but leaves the device itself open.
 */
#include "zip/entries/FileWriter.h"

#include "framework/RuntimeException.h"

#include <QFileDevice>

#include <limits>

using namespace Qt::StringLiterals;

FileWriter::FileWriter(QIODevice *device, bool deviceIsEmpty)
    : m_device(device)
    , m_deviceIsEmpty(deviceIsEmpty)
{
}

FileWriter::~FileWriter()
{
    Close();
}

bool FileWriter::Open()
{
    if (m_open)
        return true;
    m_error = !m_device || !m_device->isWritable();
    if (!m_error && !m_deviceIsEmpty) {
        if (auto *file = qobject_cast<QFileDevice *>(m_device))
            m_error = !file->resize(0);
        m_error = m_error || !m_device->seek(0);
    }
    // The promise of an empty device holds for one Open only; by the next one, data may have been
    // written, so the device is then emptied.
    m_deviceIsEmpty = false;
    m_open = !m_error;
    m_written = 0;
    return !m_error;
}

void FileWriter::requireOpen() const
{
    if (!m_open)
        throw RuntimeException();
}

void FileWriter::PreAllocate(uint64_t size)
{
    requireOpen();
    if (size > uint64_t(std::numeric_limits<int64_t>::max()))
        throw RuntimeException();
    // Only remembered: the file grows with the data, so a failed write can never leave a file
    // that looks complete.
    m_preAllocated = int64_t(size);
}

bool FileWriter::Write(const QByteArray &data)
{
    requireOpen();
    // A short write counts as a failure, and m_written then stays at the last complete write.
    if (m_device->write(data) != data.size()) {
        m_error = true;
        return false;
    }
    m_written += uint64_t(data.size());
    return true;
}

bool FileWriter::Skip(uint64_t count)
{
    requireOpen();
    m_written += count;
    if (!m_device->seek(qint64(m_written))) {
        m_error = true;
        return false;
    }
    // Seeking past the end does not lengthen a file by itself. After 100 written bytes, a skip of
    // 50 has to leave a size of 150, or the size check in Flush would fail when nothing follows.
    if (auto *file = qobject_cast<QFileDevice *>(m_device); file && uint64_t(file->size()) < m_written)
        m_error = m_error || !file->resize(qint64(m_written));
    return !m_error;
}

bool FileWriter::Flush()
{
    requireOpen();
    if (auto *file = qobject_cast<QFileDevice *>(m_device)) {
        if (!file->flush())
            m_error = true;
        else if (uint64_t(file->size()) != m_written)
            m_error = true;
    }
    return !m_error;
}

bool FileWriter::Close()
{
    if (!m_open)
        return !m_error;
    // A write that did not land in full was already refused by Write, or is refused here by flush.
    if (auto *file = qobject_cast<QFileDevice *>(m_device); file && !file->flush())
        m_error = true;
    // With this cleared, a further Close, such as the destructor's, only repeats the result.
    m_open = false;
    return !m_error;
}

void FileWriter::GetErrorDescription(int &code, QString &text) const
{
    code = m_error ? -1 : 0;
    text = m_error ? u"open or write error"_s : QString();
}
