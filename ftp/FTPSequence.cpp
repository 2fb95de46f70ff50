/*
 * Starts a sequence, passes each finished action to the derived class and remembers the action it
 * hands out, running Initialize once before the first of these steps.
 */
#include "ftp/FTPSequence.h"

void FTPSequence::Construct()
{
    EnsureInitialized();
}

void FTPSequence::EnsureInitialized()
{
    if (myInitialized)
        return;
    // Set before the call, so an Initialize that comes back here does not run twice.
    myInitialized = true;
    Initialize();
}

FTPActionPtr FTPSequence::GetAction(FTPStatus &status)
{
    EnsureInitialized();
    myStarted = true;
    myAction = StartSequence(status);
    return myAction;
}

bool FTPSequence::ProcessAction(FTPStatus &status, const FTPActionPtr &action, FTPActionPtr &nextAction)
{
    EnsureInitialized();
    FTPActionPtr next;
    if (ActionCompleted(status, action, next) && next) {
        nextAction = next;
        myAction = next;
        return true;
    }
    return false;
}

bool FTPSequence::ActionCompleted(FTPStatus &, const FTPActionPtr &, FTPActionPtr &)
{
    return false;
}

FTPActionPtr FTPSequence::StartSequence(FTPStatus &)
{
    return nullptr;
}
