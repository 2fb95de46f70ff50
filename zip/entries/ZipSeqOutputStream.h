#pragma once

#include "zip/archive/BinaryStream.h"

#include <functional>

// The output of an archive written in one pass to something that can only be appended to (a
// pipe, an upload). Every write is handed to the owner at once through the event Write, which may
// report a failure; the bytes accepted so far are counted and stand for the position. Reading and
// moving raise RuntimeException; setting the length to what was written is allowed (it changes
// nothing), any other length raises.
class ZipSeqOutputStream : public BinaryStream
{
public:
    ZipSeqOutputStream();

    // Events: the bytes to pass on (set `error` when they could not be), and the end.
    virtual void Event_Write(const QByteArray &bytes, bool &error);
    virtual void Event_Close();
    std::function<void(const QByteArray &, bool &)> onWrite;
    std::function<void()> onClose;

    bool Write(const QByteArray &bytes) override;
    bool WriteUInt16(uint16_t value) override;
    bool WriteUInt32(uint32_t value) override;
    void Close() override;

    qint64 Position() const override;
    bool SetPosition(qint64 position) override;
    qint64 Length() const override;
    bool SetLength(qint64 length) override;
    QByteArray Read(qint64 count) override;
    qint64 ReadInto(char *buffer, qint64 count) override;
    bool Flush() override { return !mError; }

    uint64_t SeqStreamLength() const { return mCurrLength; }
    bool SeqStreamHadError() const { return mError; }

private:
    bool myWrite(const QByteArray &bytes);
    [[noreturn]] static void notAllowed();

    uint64_t mCurrLength = 0;
    bool mError = false;
};
