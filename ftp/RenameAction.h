/*
 * Carries the two paths of a rename and overrides the base action's hooks for setup, the first
 * command and the replies.
 */
#pragma once

#include "ftp/FTPAction.h"

// Renames a remote item (RNFR, then RNTO).
class RenameAction : public FTPAction
{
public:
    RenameAction(const QString &oldPath, const QString &newPath);

    // Refers into this object; copy it to outlive the action.
    const QString &RenameFrom() const { return OldPath; }
    const QString &RenameTo() const { return NewPath; }

protected:
    FTPCommandPtr SendCommand(FTPStatus &status, QString &message) override;
    void Initialize() override;
    bool GotResponse(FTPStatus &status, const FTPCommandPtr &command, const FTPResponsePtr &response,
                     FTPCommandPtr &nextCommand, QString &message) override;

private:
    QString OldPath;
    QString NewPath;
};
