#pragma once

#include "framework/FolderItem.h"
#include "framework/SafeSave.h"
#include "site/PageCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <utility>

// One text file held in memory: read whole, changed by a subclass, written back over the same file.
class fileParser
{
public:
    // Larger files are not pages this program can have made; they are refused rather than read.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    virtual ~fileParser();

    virtual bool LoadFile(const FolderItem &file);
    // Writes the text back with line-feed line ends, through a safe save; false leaves the file
    // as it was and sets LastSaveError. Bytes that the file still holds as it was loaded are not
    // written at all: its date stays, so a publish does not send it again.
    virtual bool SaveFile();
    // Whether the last SaveFile wrote the file; false when it found the bytes there, or failed.
    bool Wrote() const { return m_wrote; }
    // The part of SaveFile that needs no file (line ends, encoding), done ahead so that another
    // thread can do it: SaveFile writes the bytes made here while the text stays as it is.
    void PrepareSave();
    // PrepareSave, and the writing of the bytes to the safe save's temporary file too: SaveFile
    // then only flushes it and renames it over the page while the text stays as it is, and
    // otherwise removes it and writes anew. A temporary file never saved goes with the parser.
    // Nothing is staged for a text that SaveFile would not write, nor for one not Edited.
    void StageSave();
    // Whether the text was changed since it was loaded; the line ends a save converts do not count.
    bool Edited() const { return m_edited; }
    virtual void ReplaceSimpleText(const QString &find, const QString &replacement);
    virtual int HasText(const QString &find) const;
    virtual bool LoadString(const QString &text);

    const QString &Content() const { return mContent; }
    void SetContent(const QString &text);
    void SetContent(QString &&text);

    bool isXHTML = false;
    QString iDiskPath;
    // Flush the file to disk before it replaces the old one; only benchmarks turn it off.
    bool syncOnSave = true;

    // After a LoadFile that returned false for a page in a set it cannot read, Unsupported.
    PageCodec::Encoding encoding() const { return m_encoding; }
    // The set the page declares or its byte order mark names (lower case); "" for neither.
    const QString &charset() const { return m_charset; }
    const QString &LastSaveError() const { return m_lastSaveError; }

protected:
    virtual bool Replace(const QString &pattern, const QStringList &replacements);
    virtual void ReplaceOrInsertAt() { }
    virtual void InsertAt(int position, const QString &text);
    virtual void ReplaceAt(int start, int length, const QString &text);
    virtual QString GetText(int start, int length) const;

    // Takes the edited text of the page and gives back the text before. Edits never change
    // whether the page is XHTML: that is decided once, when the page is loaded.
    // `mayAddCR` tells whether the edit may have brought a carriage return in.
    QString SwapEditedContent(QString &&text, bool mayAddCR)
    {
        ++m_contentVersion;
        m_edited = true;
        m_mayHoldCR = m_mayHoldCR || mayAddCR;
        return std::exchange(mContent, std::move(text));
    }
    // Changes whenever the text does, so that what a subclass learns of the text can be kept.
    quint64 ContentVersion() const { return m_contentVersion; }

    FolderItem myFile;

private:
    static bool IsXHTMLFile(const QString &text);
    // Whether the file is still the one loaded and holds these bytes: a save would change nothing.
    bool savesNothing(const QByteArray &bytes) const;
    // Sets a new text, `mayHoldCR` telling whether it may hold a carriage return.
    void takeContent(QString &&text, bool mayHoldCR);
    void useLineFeeds();
    SafeSave::Options saveOptions() const;

    QString mContent;
    quint64 m_contentVersion = 0;
    // False only when the text holds no carriage return, found when the text was set, so that a
    // save need not look again.
    bool m_mayHoldCR = true;
    PageCodec::Encoding m_encoding = PageCodec::Encoding::Utf8;
    QString m_charset;
    QString m_lastSaveError;
    bool m_wrote = false;
    QByteArray m_preparedBytes; // by PrepareSave, for the text of m_preparedVersion
    bool m_edited = false;
    // What a file's status says of its content: the same file, size and dates.
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static std::optional<Stamp> stampOf(const QString &path);
    // The file as LoadFile found it: its bytes and what the file system said of it (none when it
    // changed while it was read).
    struct Loaded
    {
        QByteArray bytes;
        std::optional<Stamp> stamp;
    } m_loaded;
    quint64 m_preparedVersion = 0;
    // By StageSave, for the text of its version. A copy of the parser has none: one temporary
    // file can replace the page only once.
    struct StagedSave
    {
        std::optional<SafeSave::Staged> save;
        quint64 version = 0;
        StagedSave() = default;
        StagedSave(const StagedSave &) { }
        StagedSave &operator=(const StagedSave &)
        {
            save.reset();
            return *this;
        }
        StagedSave(StagedSave &&) = default;
        StagedSave &operator=(StagedSave &&) = default;
    } m_staged;
};
