/*
 * Splits a server line into code, continuation flag and text, turns those back into a line, and
 * pulls the folder out of a 257 reply. AbsolutePathName builds on PathName and narrows what it
 * accepts.
 */
#include "ftp/FTPResponse.h"

#include <QList>

using namespace Qt::StringLiterals;

FTPResponse::FTPResponse(int code, const QString &message, bool partial)
{
    Create(code, message, partial);
}

void FTPResponse::Create(int code, const QString &message, bool partial)
{
    myCode = code;
    myMessage = message;
    myPartial = partial;
}

void FTPResponse::Parse(const QString &line)
{
    const QString codeText = line.left(3);
    const QString separator = line.mid(3, 1);
    bool numeric = codeText.size() == 3;
    for (const QChar c : codeText)
        numeric = numeric && c.isDigit();
    if (numeric) {
        myCode = codeText.toInt();
        myPartial = separator != u" "_s;
        myMessage = line.mid(4);
    } else {
        // Without three digits in front this is a middle line of a multi-line reply: the whole
        // line is kept and myCode stays as it was.
        myPartial = true;
        myMessage = line;
    }
}

QString FTPResponse::Text() const
{
    if (myCode == 0)
        return myMessage;
    return QString::number(myCode) + (myPartial ? u"-"_s : u" "_s) + myMessage;
}

QString FTPResponse::PathName() const
{
    const qsizetype open = myMessage.indexOf(u'"');
    if (open < 0) {
        const qsizetype space = myMessage.indexOf(u' ');
        return space < 0 ? myMessage : myMessage.left(space);
    }
    QString path;
    for (qsizetype i = open + 1; i < myMessage.size(); ++i) {
        if (myMessage[i] != u'"') {
            path += myMessage[i];
        } else if (i + 1 < myMessage.size() && myMessage[i + 1] == u'"') {
            // A doubled quote stands for one: "/a""b" yields /a"b.
            path += u'"';
            ++i;
        } else {
            return path;
        }
    }
    return {}; // no closing quote
}

QString FTPResponse::AbsolutePathName() const
{
    const QString path = PathName();
    if (!path.startsWith(u'/'))
        return {};
    // Whole parts are compared, so /a..b passes while /a/../b gives an empty result.
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part == u"." || part == u"..")
            return {};
    return path;
}
