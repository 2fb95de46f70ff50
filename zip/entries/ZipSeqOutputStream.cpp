/*
 * Passes an archive's bytes straight on to a handler and keeps only their count, which serves as
 * both position and length. The write methods all go through myWrite, which raises the event and
 * counts the bytes only when they were accepted. Calls that would need to go back end in
 * notAllowed, which throws.
 */
#include "zip/entries/ZipSeqOutputStream.h"

#include "framework/RuntimeException.h"
#include "zip/archive/ZipBytes.h"

#include <QBuffer>

using namespace Qt::StringLiterals;

ZipSeqOutputStream::ZipSeqOutputStream()
    : BinaryStream(std::make_unique<QBuffer>())
{
}

void ZipSeqOutputStream::Event_Write(const QByteArray &bytes, bool &error)
{
    if (onWrite)
        onWrite(bytes, error);
}

void ZipSeqOutputStream::Event_Close()
{
    if (onClose)
        onClose();
}

bool ZipSeqOutputStream::myWrite(const QByteArray &bytes)
{
    bool error = false;
    Event_Write(bytes, error);
    if (error) {
        // The flag is never cleared, so Flush keeps reporting the failure even when later writes
        // succeed.
        mError = true;
        return false;
    }
    mCurrLength += uint64_t(bytes.size());
    return true;
}

bool ZipSeqOutputStream::Write(const QByteArray &bytes)
{
    return myWrite(bytes);
}

bool ZipSeqOutputStream::WriteUInt16(uint16_t value)
{
    QByteArray bytes(2, '\0');
    // Zip numbers are little-endian: 0x1234 goes out as 0x34, 0x12.
    ZipBytes::putLe16(bytes, 0, value);
    return myWrite(bytes);
}

bool ZipSeqOutputStream::WriteUInt32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    ZipBytes::putLe32(bytes, 0, value);
    return myWrite(bytes);
}

void ZipSeqOutputStream::Close()
{
    Event_Close();
}

void ZipSeqOutputStream::notAllowed()
{
    throw RuntimeException(u"Internal error (calling unsupported method in ZipSeqOutputStream)"_s);
}

qint64 ZipSeqOutputStream::Position() const
{
    return qint64(mCurrLength);
}

bool ZipSeqOutputStream::SetPosition(qint64 position)
{
    // After 10 bytes, moving to 10 is accepted and changes nothing, while moving to 4 throws.
    if (position != qint64(mCurrLength))
        notAllowed();
    return true;
}

qint64 ZipSeqOutputStream::Length() const
{
    return qint64(mCurrLength);
}

bool ZipSeqOutputStream::SetLength(qint64 length)
{
    if (length != qint64(mCurrLength))
        notAllowed();
    return true;
}

QByteArray ZipSeqOutputStream::Read(qint64)
{
    notAllowed();
}

qint64 ZipSeqOutputStream::ReadInto(char *, qint64)
{
    notAllowed();
}
