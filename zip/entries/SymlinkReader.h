/*
 * Declares a source that holds a link's target in memory while open. The offset walks through that
 * copy, and separate flags tell a closed source from one whose last Open failed.
 */
#pragma once

#include "zip/entries/SeqDataInputStream.h"
#include "zip/entries/UnixFolderItem.h"

// A source that yields a symbolic link's target path (not the linked file).
class SymlinkReader : public SeqDataInputStream
{
public:
    explicit SymlinkReader(const UnixFolderItem &item);

    void ClearError() override { m_error = false; }
    void Close() override;
    bool EndOfFile() const override;
    void GetErrorDescription(int &code, QString &text) const override;
    bool HadError() const override { return m_error; }
    bool Open() override;
    QByteArray Read(int32_t count) override;
    bool Skip(uint64_t count) override;

private:
    // An own, non-const copy, because asking for its path may refresh the item's cached state.
    UnixFolderItem m_f;
    QByteArray m_symlinkData;
    // Next byte to deliver, from 0 up to the target's length; Open sets it back to 0.
    qsizetype m_readOfs = 0;
    bool m_opened = false;
    bool m_error = false;
};
