#pragma once

#include "framework/FolderItem.h"
#include "zip/entries/SeqDataInputStream.h"

// A source over a file's resource fork, kept as its "user.com.apple.ResourceFork" attribute.
// A file without the attribute has an empty fork.
class RsrcForkReader : public SeqDataInputStream
{
public:
    explicit RsrcForkReader(const FolderItem &item);

    void ClearError() override { m_errCode = 0; }
    void Close() override;
    bool EndOfFile() const override;
    void GetErrorDescription(int &code, QString &text) const override;
    bool HadError() const override { return m_errCode != 0; }
    bool Open() override;
    QByteArray Read(int32_t count) override;
    bool Skip(uint64_t count) override;

private:
    FolderItem m_f;
    QByteArray m_fork;
    qsizetype m_bytesRead = 0;
    bool m_open = false;
    int m_errCode = 0;
};
