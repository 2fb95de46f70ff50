#pragma once

#include "zip/entries/SeqDataOutputStream.h"

class QIODevice;

// The data-fork sink of an extracted file. It writes into the device that SafeSave opened on the
// file's temporary copy, so the file reaches its place only after every byte was written and
// checked; every write is checked, and Close reports any byte that did not land.
class FileWriter : public SeqDataOutputStream
{
public:
    // `deviceIsEmpty`: the device is a new, empty file, so Open need not empty it.
    explicit FileWriter(QIODevice *device, bool deviceIsEmpty = false);
    ~FileWriter() override;

    void ClearError() override { m_error = false; }
    bool Close() override;
    bool Flush() override;
    void GetErrorDescription(int &code, QString &text) const override;
    bool Open() override;
    bool Skip(uint64_t count) override;
    bool Write(const QByteArray &data) override;
    void PreAllocate(uint64_t size) override;

private:
    void requireOpen() const;

    QIODevice *m_device;
    bool m_deviceIsEmpty;
    bool m_open = false;
    bool m_error = false;
    uint64_t m_written = 0;
    int64_t m_preAllocated = 0;
};
