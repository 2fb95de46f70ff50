/*
 * Reads a file in sequence through a BinaryStream that exists only between Open and Close. Whether
 * `bs` is set is the open state: without it, reading and skipping throw, while EndOfFile answers
 * true.
 */
#include "zip/entries/FileReader.h"

#include "framework/RuntimeException.h"
#include "zip/archive/BinaryStream.h"

using namespace Qt::StringLiterals;

FileReader::FileReader(const FolderItem &item)
    : m_f(item)
{
}

FileReader::~FileReader()
{
    Close();
}

void FileReader::Close()
{
    if (bs) {
        bs->Close();
        bs.reset();
    }
}

bool FileReader::EndOfFile() const
{
    return !bs || bs->EndOfFile();
}

void FileReader::GetErrorDescription(int &code, QString &text) const
{
    code = m_error ? -1 : 0;
    text = m_error ? u"open or read error"_s : QString();
}

bool FileReader::Open()
{
    // Opening again keeps the stream and its position; a stream that a subclass put in place is
    // likewise used as it is.
    if (bs)
        return true;
    if (!m_f.IsNil())
        bs = BinaryStream::OpenFile(m_f.Path(), false);
    m_error = !bs;
    return !m_error;
}

QByteArray FileReader::Read(int32_t count)
{
    if (!bs)
        throw RuntimeException();
    return bs->Read(count);
}

bool FileReader::Skip(uint64_t count)
{
    if (!bs)
        throw RuntimeException();
    const uint64_t target = uint64_t(bs->Position()) + count;
    // A skip beyond the end is refused without moving and without setting the error. At position
    // 90 of 100, skipping 10 succeeds and skipping 11 returns false.
    if (target > uint64_t(bs->Length()))
        return false;
    if (!bs->SetPosition(qint64(target)) || uint64_t(bs->Position()) != target)
        m_error = true;
    return !m_error;
}
