#include "site/fileParser.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "framework/Alerts.h"
#include "framework/FileReading.h"
#include "framework/SafeSave.h"
#include "framework/Text.h"
#include "site/StringUtils.h"

#include <QFile>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The text of the page let go last: the pages of a site are much alike in size, so the next page
// read fits in its memory instead of asking for new memory and giving it back for every page.
QString &spareText()
{
    thread_local QString text;
    return text;
}

} // namespace

std::optional<fileParser::Stamp> fileParser::stampOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Stamp { st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec };
}

fileParser::~fileParser()
{
    // Only the size of an ordinary page is kept, never a great file's.
    constexpr qsizetype kMaxKept = 4 * 1024 * 1024;
    QString &spare = spareText();
    if (mContent.capacity() > spare.capacity() && mContent.capacity() <= kMaxKept)
        spare = std::move(mContent);
}

bool fileParser::LoadFile(const FolderItem &file)
{
    myFile = file;
    m_loaded = Loaded();
    // Looked at on both sides of the read: a file that changed meanwhile is never taken as known.
    const std::optional<Stamp> before = stampOf(file.Path());
    // Only a regular file, and never past the cap: a FIFO or a device named like a page must not
    // hang the program or fill its memory. A missing file or a folder is refused there too.
    const FileReading::Result read = FileReading::ReadRegularFile(file.Path(), kMaxFileSize);
    if (read.status == FileReading::Result::TooLarge)
        RuntimeExceptionPlus::DebugLog(u"Not reading \""_s + file.Path() + u"\": the file is too large."_s);
    if (!read || read.data.isEmpty())
        return false;
    const QByteArray &bytes = read.data;
    // Room for what an apply adds, so that its edits rarely need a new buffer.
    PageCodec::Decoded decoded =
        PageCodec::Decode(bytes, bytes.size() / 8 + 4096, std::exchange(spareText(), QString()));
    m_encoding = decoded.encoding;
    m_charset = std::move(decoded.charset);
    // Held in a set it cannot be written back in, the page would lose what it says.
    if (m_encoding == PageCodec::Encoding::Unsupported)
        return false;
    // However a page is read, a carriage return in its text comes from a byte 13: looking through
    // the bytes is much quicker than looking through the text.
    takeContent(std::move(decoded.text), bytes.contains('\r'));
    m_edited = false;
    m_loaded.bytes = bytes;
    const std::optional<Stamp> after = stampOf(file.Path());
    if (before && after && *before == *after && after->size == bytes.size())
        m_loaded.stamp = after;
    return true;
}

bool fileParser::savesNothing(const QByteArray &bytes) const
{
    return m_loaded.stamp && bytes == m_loaded.bytes && stampOf(myFile.Path()) == m_loaded.stamp;
}

bool fileParser::SaveFile()
{
    m_lastSaveError.clear();
    m_wrote = false;
    if (!FileCommands::FileIsOK(myFile)) {
        m_lastSaveError = u"The file is gone."_s;
        return false;
    }
    // Type and creator codes have no place on this file system; the safe save keeps permissions.
    useLineFeeds();
    std::optional<SafeSave::Staged> staged = std::exchange(m_staged.save, std::nullopt);
    SafeSave::Result result;
    if (staged && m_staged.version == m_contentVersion && staged->Path() == myFile.Path()) {
        result = SafeSave::Commit(std::move(*staged));
    } else {
        staged.reset();
        const bool prepared = m_preparedVersion == m_contentVersion && !m_preparedBytes.isNull();
        const QByteArray bytes =
            prepared ? std::exchange(m_preparedBytes, {}) : PageCodec::Encode(mContent, m_encoding);
        if (savesNothing(bytes))
            return true;
        result = SafeSave::WriteFile(myFile.Path(), bytes, saveOptions());
    }
    if (!result) {
        m_lastSaveError = result.error;
        RuntimeExceptionPlus::DebugLog(u"fileParser.SaveFile: "_s + result.error);
        return false;
    }
    m_wrote = true;
    return true;
}

void fileParser::PrepareSave()
{
    useLineFeeds();
    m_preparedBytes = PageCodec::Encode(mContent, m_encoding);
    m_preparedVersion = m_contentVersion;
}

void fileParser::StageSave()
{
    m_staged.save.reset();
    if (!m_edited)
        return;
    PrepareSave();
    if (savesNothing(m_preparedBytes))
        return;
    m_staged.save = SafeSave::Stage(myFile.Path(), std::exchange(m_preparedBytes, {}), saveOptions());
    m_staged.version = m_contentVersion;
}

SafeSave::Options fileParser::saveOptions() const
{
    SafeSave::Options options;
    options.sync = syncOnSave;
    return options;
}

void fileParser::useLineFeeds()
{
    if (m_mayHoldCR && mContent.contains(u'\r')) {
        mContent.replace(u"\r\n"_s, u"\n"_s);
        mContent.replace(u'\r', u'\n');
        ++m_contentVersion;
        isXHTML = IsXHTMLFile(mContent);
    }
    m_mayHoldCR = false;
}

void fileParser::ReplaceSimpleText(const QString &find, const QString &replacement)
{
    SetContent(Text::Replace(mContent, find, replacement));
}

int fileParser::HasText(const QString &find) const
{
    return Text::InStr(mContent, find);
}

bool fileParser::LoadString(const QString &text)
{
    myFile = FolderItem();
    m_loaded = Loaded();
    if (text.isEmpty())
        return false;
    SetContent(text);
    m_edited = false;
    return true;
}

void fileParser::SetContent(const QString &text)
{
    SetContent(QString(text));
}

void fileParser::SetContent(QString &&text)
{
    const bool mayHoldCR = text.contains(u'\r');
    takeContent(std::move(text), mayHoldCR);
    m_edited = true;
}

void fileParser::takeContent(QString &&text, bool mayHoldCR)
{
    mContent = std::move(text);
    ++m_contentVersion;
    m_mayHoldCR = mayHoldCR;
    isXHTML = IsXHTMLFile(mContent);
}

bool fileParser::Replace(const QString &pattern, const QStringList &replacements)
{
    Q_UNUSED(replacements)
    const QRegularExpression expression = Text::Regex(pattern);
    if (!expression.isValid()) {
        Alerts::Inform(expression.errorString());
        return false;
    }
    return expression.match(mContent).hasMatch();
}

void fileParser::InsertAt(int position, const QString &text)
{
    Q_UNUSED(position)
    Q_UNUSED(text)
}

void fileParser::ReplaceAt(int start, int length, const QString &text)
{
    SetContent(StringUtils::ReplaceRange(mContent, start, length, text));
}

QString fileParser::GetText(int start, int length) const
{
    return Text::Mid(mContent, start, length);
}

bool fileParser::IsXHTMLFile(const QString &text)
{
    // The first "<!DOCTYPE [^>]*>" ignoring case, found without the pattern engine: this runs
    // after every edit of a page.
    static const QString opener = QStringLiteral("<!DOCTYPE ");
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (!QStringView(text).mid(at, opener.size()).startsWith(opener, Qt::CaseInsensitive) ||
            text.size() - at < opener.size())
            continue;
        const qsizetype close = text.indexOf(u'>', at + opener.size());
        if (close < 0)
            return false;
        return QStringView(text).mid(at, close - at + 1).contains(u" XHTML"_s, Qt::CaseInsensitive);
    }
    return false;
}
