#pragma once

#include "zip/entries/SeqDataOutputStream.h"

// A sink that collects what is written in memory (a link's target, the memory form of Extract).
class StringWriter : public SeqDataOutputStream
{
public:
    StringWriter() = default;
    ~StringWriter() override;

    void ClearError() override { }
    bool Close() override;
    bool Flush() override { return true; }
    void GetErrorDescription(int &code, QString &text) const override;
    bool Open() override;
    bool Skip(uint64_t count) override;
    bool Write(const QByteArray &data) override;
    void PreAllocate(uint64_t size) override;

    // The collected bytes; exactly the written length once closed.
    const QByteArray &WrittenData() const { return m_buffer; }

private:
    void allocSpace(int64_t needed);

    QByteArray m_buffer;
    uint64_t m_written = 0;
    bool m_opened = false;
};
