#pragma once

#include "ftp/FTPCommand.h"
#include "ftp/FTPObject.h"
#include "ftp/FTPResponse.h"
#include "ftp/FTPStatus.h"

#include <QString>
#include <QVariant>

// One remote operation: knows the commands of one exchange and judges each reply.
class FTPAction : public FTPObject
{
public:
    void Construct() override;

    const QString &State() const { return myState; }
    void SetState(const QString &state) { myState = state; }
    FTPCommandPtr GetCommand(FTPStatus &status, QString &message);
    bool ProcessResponse(FTPStatus &status, const FTPResponsePtr &response, FTPCommandPtr &nextCommand,
                         QString &message);
    void SetName(const QString &name) { myName = name; }
    const QString &Name() const { return myName; }
    bool Failed() const { return myFailed; }
    void SetFailed(bool failed) { myFailed = failed; }
    const FTPCommandPtr &LastCommand() const { return myCommand; }
    const FTPResponsePtr &LastResponse() const { return myResponse; }
    const QString &Task() const { return myTask; }
    void SetTask(const QString &task) { myTask = task; }
    const QVariant &Result() const { return myResult; }
    bool HasResult() const { return myResult.isValid(); }

    // Ends the action as failed with `response` as its reply, from outside its own exchange
    // (a refused data connection, a 421 from the server, a failed local file).
    void FailWith(const FTPResponsePtr &response);

protected:
    void SetResult(const QVariant &result) { myResult = result; }

    // Events; a subclass implements those it needs.
    virtual FTPCommandPtr SendCommand(FTPStatus &status, QString &message);
    virtual void Initialize() { }
    virtual bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                             FTPCommandPtr &nextCommand, QString &message);

private:
    void EnsureInitialized();

    bool myFailed = false;
    FTPCommandPtr myCommand;
    QString myState;
    bool myInitialized = false;
    QString myName;
    FTPResponsePtr myResponse;
    QString myTask;
    QVariant myResult;
    bool myFailedResponseKept = false;
};

using FTPActionPtr = std::shared_ptr<FTPAction>;
