#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A sequential source of data to archive. Read/Skip on a source that is not open raise
// RuntimeException.
class SeqDataInputStream
{
public:
    virtual ~SeqDataInputStream() = default;
    virtual void ClearError() = 0;
    virtual void Close() = 0;
    virtual bool EndOfFile() const = 0;
    virtual void GetErrorDescription(int &code, QString &text) const = 0;
    virtual bool HadError() const = 0;
    virtual bool Open() = 0;
    virtual QByteArray Read(int32_t count) = 0;
    virtual bool Skip(uint64_t count) = 0;
};
