#include "site/fileParser.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "framework/Alerts.h"
#include "framework/SafeSave.h"
#include "framework/Text.h"
#include "site/StringUtils.h"

#include <QFile>

using namespace Qt::StringLiterals;

bool fileParser::LoadFile(const FolderItem &file)
{
    myFile = file;
    if (!FileCommands::FileIsOK(file) || file.IsFolder())
        return false;
    const qint64 length = file.Length();
    if (length <= 0)
        return false;
    if (length > kMaxFileSize) {
        RuntimeExceptionPlus::DebugLog(u"Not reading \""_s + file.Path() + u"\": the file is too large."_s);
        return false;
    }
    QFile input(file.Path());
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = input.read(kMaxFileSize + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxFileSize || input.error() != QFileDevice::NoError)
        return false;
    PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    m_encoding = decoded.encoding;
    SetContent(decoded.text);
    return true;
}

bool fileParser::SaveFile()
{
    m_lastSaveError.clear();
    if (!FileCommands::FileIsOK(myFile)) {
        m_lastSaveError = u"The file is gone."_s;
        return false;
    }
    // Type and creator codes have no place on this file system; the safe save keeps permissions.
    QString text = mContent;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    SetContent(text);
    const SafeSave::Result result = SafeSave::WriteFile(myFile.Path(), PageCodec::Encode(mContent, m_encoding));
    if (!result) {
        m_lastSaveError = result.error;
        RuntimeExceptionPlus::DebugLog(u"fileParser.SaveFile: "_s + result.error);
        return false;
    }
    return true;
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
    if (text.isEmpty())
        return false;
    SetContent(text);
    return true;
}

void fileParser::SetContent(const QString &text)
{
    mContent = text;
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
    static const QRegularExpression doctype = Text::Regex(u"<!DOCTYPE [^>]*>"_s);
    const QRegularExpressionMatch match = doctype.match(text);
    if (!match.hasMatch())
        return false;
    return match.capturedView().contains(u" XHTML"_s, Qt::CaseInsensitive);
}
