/*
 * Holds a command as verb and parameter, and turns it into the text of a command line and back.
 */
#include "ftp/FTPCommand.h"

#include <cmath>

using namespace Qt::StringLiterals;

FTPCommand::FTPCommand(const QString &verb, const QString &parameter, bool internal)
{
    Create(verb, parameter);
    myInternal = internal;
}

FTPCommand::FTPCommand(const QString &verb, int number, bool internal)
    : FTPCommand(verb, QString::number(number), internal)
{
}

FTPCommand::FTPCommand(const QString &verb, bool internal)
    : FTPCommand(verb, QString(), internal)
{
}

FTPCommand::FTPCommand(const QString &verb)
    : FTPCommand(verb, QString(), false)
{
}

void FTPCommand::Create(const QString &verb, const QVariant &value)
{
    myCommand = verb;
    myParameter.clear();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        myParameter = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
        // Rounded to a whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        myParameter = QString::number(qint64(std::llround(value.toDouble())));
        break;
    case QMetaType::QString:
        myParameter = value.toString();
        break;
    // A value of another type leaves the parameter empty.
    default:
        break;
    }
}

// Reads a leading whole number and ignores what follows: "12abc" gives 12. No digits, or a number
// too big for int, gives 0.
int FTPCommand::Numeric() const
{
    int end = 0;
    if (end < myParameter.size() && (myParameter[0] == u'-' || myParameter[0] == u'+'))
        ++end;
    while (end < myParameter.size() && myParameter[end].isDigit())
        ++end;
    return myParameter.left(end).toInt();
}

QString FTPCommand::Text() const
{
    return myParameter.isEmpty() ? myCommand : myCommand + u' ' + myParameter;
}

// Splits at the first space only, so "CWD /a b" keeps "/a b" as its parameter.
void FTPCommand::Parse(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    if (space < 0) {
        myCommand = line;
        myParameter.clear();
    } else {
        myCommand = line.left(space);
        myParameter = line.mid(space + 1);
    }
}

// FTP ends a command with a line break, so text holding one could be read as two commands.
bool FTPCommand::IsUnsafe(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}
