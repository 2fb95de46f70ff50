#include "ftp/FTPResponse.h"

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
