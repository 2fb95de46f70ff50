/*
 * Gathers written data in a growing buffer. While open, the buffer is usually larger than the data
 * and m_written marks the real end; Close cuts it to that length. Write and Skip report a result
 * over the size limit by returning false and leave the data as it was.
 */
#include "zip/entries/StringWriter.h"

#include "framework/RuntimeException.h"

#include <cstring>
#include <limits>

namespace {
// Largest size the sink accepts, 2147483647 bytes.
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();
// Announced sizes come from archive headers: only this much is reserved before data arrives.
constexpr uint64_t kMaxReserve = 16 * 1024 * 1024;
} // namespace

StringWriter::~StringWriter()
{
    Close();
}

bool StringWriter::Close()
{
    if (m_opened) {
        // Removes the spare room left by PreAllocate and allocSpace, so WrittenData holds only the
        // data.
        if (uint64_t(m_buffer.size()) != m_written)
            m_buffer.resize(qsizetype(m_written));
        m_opened = false;
    }
    return true;
}

void StringWriter::GetErrorDescription(int &code, QString &text) const
{
    code = 0;
    text.clear();
}

bool StringWriter::Open()
{
    // Only the count restarts: the buffer keeps its memory, including what PreAllocate reserved
    // before Open.
    m_written = 0;
    m_opened = true;
    return true;
}

bool StringWriter::Skip(uint64_t count)
{
    if (!m_opened)
        throw RuntimeException();
    if (int64_t(m_written + count) > kMaxSize)
        return false;
    m_written += count;
    allocSpace(int64_t(m_written));
    return true;
}

bool StringWriter::Write(const QByteArray &data)
{
    if (!m_opened)
        throw RuntimeException();
    const int64_t end = int64_t(m_written) + data.size();
    if (end > kMaxSize)
        return false;
    allocSpace(end);
    std::memcpy(m_buffer.data() + m_written, data.constData(), size_t(data.size()));
    m_written = uint64_t(end);
    return true;
}

void StringWriter::PreAllocate(uint64_t size)
{
    size = qMin(size, kMaxReserve);
    // Adds room without touching m_written, so an announced size never counts as data.
    if (uint64_t(m_buffer.size()) < size)
        m_buffer.resize(qsizetype(size));
}

void StringWriter::allocSpace(int64_t needed)
{
    const int64_t size = m_buffer.size();
    if (size >= needed)
        return;
    // Growing by half, or by at least 65636 bytes, keeps many small writes from copying the buffer
    // each time. From 0 with 10 needed it becomes 65636; from 200000 with 200001 needed, 300000.
    const int64_t grown = qMin(kMaxSize, qMax(qMax(size + size / 2, size + 65636), needed));
    m_buffer.resize(qsizetype(grown));
}
