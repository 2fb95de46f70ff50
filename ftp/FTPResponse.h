#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <memory>

// One reply line of the server, or a whole reply once the connection has joined its lines.
class FTPResponse
{
public:
    FTPResponse() = default;
    explicit FTPResponse(const QString &line) { Parse(line); }
    FTPResponse(int code, const QString &message, bool partial = false);

    bool Partial() const { return myPartial; }
    int Code() const { return myCode; }
    // Bytes of the data connection attached to this reply.
    const QByteArray &Data() const { return myData; }
    const QString &Message() const { return myMessage; }
    void SetMessage(const QString &message) { myMessage = message; }
    void SetData(const QByteArray &data) { myData = data; }
    void SetCode(int code) { myCode = code; }
    void SetPartial(bool partial) { myPartial = partial; }
    void Parse(const QString &line);
    QString Text() const;
    // The folder a 257 reply names: the pathname between its first quote and the quote that closes it,
    // each doubled quote inside read as one; the first word when the reply holds no quote at all.
    // Empty when it names none (an empty or unterminated pathname).
    QString PathName() const;
    // PathName when it is absolute and has no "." or ".." part, the only form later paths can be built
    // on safely; else empty.
    QString AbsolutePathName() const;
    void Create(int code, const QString &message, bool partial);

private:
    int myCode = 0;
    bool myPartial = false;
    QString myMessage;
    QByteArray myData;
};

using FTPResponsePtr = std::shared_ptr<FTPResponse>;
Q_DECLARE_METATYPE(FTPResponsePtr)
