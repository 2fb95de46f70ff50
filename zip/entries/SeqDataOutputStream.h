#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A sequential sink for extracted data. Write/Skip/Flush/PreAllocate on a sink that is not open
// raise RuntimeException.
class SeqDataOutputStream
{
public:
    virtual ~SeqDataOutputStream() = default;
    virtual void ClearError() = 0;
    // True when everything accounted for arrived; True when not open.
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual void GetErrorDescription(int &code, QString &text) const = 0;
    virtual bool Open() = 0;
    virtual bool Skip(uint64_t count) = 0;
    virtual bool Write(const QByteArray &data) = 0;
    // Announces the final size before the first write; a sink may ignore it.
    virtual void PreAllocate(uint64_t size) = 0;
};
