/*
 * Declares the base for work that takes several actions: GetAction yields the first, and
 * ProcessAction, given a finished one, yields the next or returns false at the end. Derived
 * classes supply the steps through StartSequence and ActionCompleted, whose defaults offer no
 * action.
 */
#pragma once

#include "ftp/FTPAction.h"
#include "ftp/FTPObject.h"
#include "ftp/FTPStatus.h"

#include <QString>
#include <QVariant>

// Hands out actions one after another on one connection; sends nothing itself.
class FTPSequence : public FTPObject
{
public:
    void Construct() override;

    const QString &Name() const { return myName; }
    void SetName(const QString &name) { myName = name; }
    const QString &State() const { return myState; }
    void SetState(const QString &state) { myState = state; }
    bool ProcessAction(FTPStatus &status, const FTPActionPtr &action, FTPActionPtr &nextAction);
    // Still the last action handed out after the sequence has ended, as ProcessAction replaces it
    // only when there is a next one.
    const FTPActionPtr &LastAction() const { return myAction; }
    bool HasResult() const { return myResult.isValid(); }
    const QVariant &Result() const { return myResult; }
    bool Failed() const { return myFailed; }
    void SetFailed(bool failed) { myFailed = failed; }
    FTPActionPtr GetAction(FTPStatus &status);
    bool HasStarted() const { return myStarted; }

protected:
    void SetResult(const QVariant &result) { myResult = result; }

    virtual bool ActionCompleted(FTPStatus &status, const FTPActionPtr &action, FTPActionPtr &nextAction);
    virtual FTPActionPtr StartSequence(FTPStatus &status);
    virtual void Initialize() { }

    // Runs Initialize outside the constructor, where a derived override would not yet be reached.
    void EnsureInitialized();

private:
    FTPActionPtr myAction;
    bool myInitialized = false;
    QVariant myResult;
    bool myFailed = false;
    QString myName;
    QString myState;
    bool myStarted = false;
};

using FTPSequencePtr = std::shared_ptr<FTPSequence>;
