/*
 * Declares a sequential source whose state is one shared stream and an error flag. A subclass can
 * supply the stream itself instead of having Open make it from the file item.
 */
#pragma once

#include "framework/FolderItem.h"
#include "zip/entries/SeqDataInputStream.h"

#include <memory>

class BinaryStream;

// A source over a file's data fork.
class FileReader : public SeqDataInputStream
{
public:
    explicit FileReader(const FolderItem &item);
    ~FileReader() override;

    void ClearError() override { m_error = false; }
    void Close() override;
    bool EndOfFile() const override;
    void GetErrorDescription(int &code, QString &text) const override;
    bool HadError() const override { return m_error; }
    bool Open() override;
    QByteArray Read(int32_t count) override;
    bool Skip(uint64_t count) override;

    // The open stream; nil while closed.
    std::shared_ptr<BinaryStream> bs;

protected:
    // For subclasses that fill `bs` on their own and have no file to name.
    FileReader() = default;

    FolderItem m_f;
    // Set by Open and by a Skip that did not land on its target.
    bool m_error = false;
};
