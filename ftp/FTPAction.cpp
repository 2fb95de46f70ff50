/*
 * Drives an action's exchange: GetCommand fetches the first command from the subclass, and
 * ProcessResponse hands it each reply until it asks for no further command. The last command and
 * reply are kept here.
 */
#include "ftp/FTPAction.h"

void FTPAction::Construct()
{
    EnsureInitialized();
}

// Runs Initialize once, outside the constructor, where the call would not reach the subclass.
void FTPAction::EnsureInitialized()
{
    if (myInitialized)
        return;
    myInitialized = true;
    Initialize();
}

FTPCommandPtr FTPAction::GetCommand(FTPStatus &status, QString &message)
{
    EnsureInitialized();
    QString handlerMessage;
    FTPCommandPtr command = SendCommand(status, handlerMessage);
    // Kept so that GotResponse can be told which command the reply belongs to.
    myCommand = command;
    message = handlerMessage;
    return command;
}

bool FTPAction::ProcessResponse(FTPStatus &status, const FTPResponsePtr &response, FTPCommandPtr &nextCommand,
                                QString &message)
{
    EnsureInitialized();
    FTPCommandPtr next;
    QString handlerMessage;
    const bool goOn = GotResponse(status, myCommand, response, next, handlerMessage);
    // Once failed, a later reply (the change back to the starting folder) never replaces the failing one.
    if (!myFailed || !myResponse || !myFailedResponseKept)
        myResponse = response;
    // Set after the response is stored, so that the first failing reply still gets in.
    if (myFailed)
        myFailedResponseKept = true;
    if (goOn) {
        nextCommand = next;
        message = handlerMessage;
        myCommand = next;
        return true;
    }
    return false;
}

void FTPAction::FailWith(const FTPResponsePtr &response)
{
    // Setting all three keeps ProcessResponse from overwriting this response, even when the call
    // comes from inside GotResponse.
    myFailed = true;
    myResponse = response;
    myFailedResponseKept = true;
}

FTPCommandPtr FTPAction::SendCommand(FTPStatus &, QString &)
{
    return nullptr;
}

bool FTPAction::GotResponse(FTPStatus &, const FTPCommandPtr &, const FTPResponsePtr &, FTPCommandPtr &, QString &)
{
    return false;
}
