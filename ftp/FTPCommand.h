#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// One command line of the control connection: a verb and an optional parameter, without line end.
class FTPCommand
{
public:
    FTPCommand() = default;
    FTPCommand(const QString &verb, const QString &parameter, bool internal = false);
    FTPCommand(const QString &verb, int number, bool internal = false);
    FTPCommand(const QString &verb, bool internal);
    explicit FTPCommand(const QString &verb);
    virtual ~FTPCommand() = default;

    const QString &Command() const { return myCommand; }
    const QString &Parameter() const { return myParameter; }
    // The number the parameter begins with; 0 when it begins with none.
    int Numeric() const;
    void Create(const QString &verb, const QVariant &value);
    QString Text() const;
    void Parse(const QString &line);
    bool Internal() const { return myInternal; }
    void SetInternal(bool internal) { myInternal = internal; }
    bool HasParameter() const { return !myParameter.isEmpty(); }

    // True when the text holds CR, LF or NUL, which would end the command line early.
    static bool IsUnsafe(const QString &text);

protected:
    QString myCommand;
    QString myParameter;
    bool myInternal = false;
};

using FTPCommandPtr = std::shared_ptr<FTPCommand>;
