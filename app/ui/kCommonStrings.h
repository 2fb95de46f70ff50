#pragma once

#include "framework/Localized.h"

// Texts of the start-up alerts, the user-guide message and the open-in-browser question.
namespace kCommonStrings {

QString kCantFindHelp();
// "^0" is the application's name.
QString kCantFindHelpExpl();
QString kOpenInWeb();
QString kCantOpen();
QString kSettingsNotSaved();
QString kCantOpenExpl();
// "^0" is the address.
QString kOpenInWebMsg();
QString kUnableToCreateDatabase();
QString kUnableToMakeDatabaseMSG();
// A start while another copy holds the lock but does not answer.
QString kAlreadyRunning();
QString kAlreadyRunningExpl();
// A start that finds something other than this user's lock file at the lock's place; "^0" is its
// path.
QString kLockInTheWay();
QString kLockFolderInTheWayExpl();
QString kLockSpecialFileInTheWayExpl();
QString kLockOfAnotherUserExpl();
// A start whose settings folder cannot be written; "^0" is the folder, "^1" the system's reason.
QString kSettingsFolderNotWritable();
QString kSettingsFolderNotWritableExpl();
// A start whose lock file cannot be made in the settings folder for another reason
// (kSettingsFolderNotWritable is their title): a full disk or quota, or any other; "^0" is the
// folder, "^1" the system's reason. Without any settings folder, the last one.
QString kSettingsDiskFullExpl();
QString kLockNotMadeExpl();
QString kNoSettingsFolderExpl();
// A start on a file system that gives no file locks (kLockInTheWay is its title); "^0" is the
// folder, "^1" the system's reason.
QString kNoFileLocksExpl();

} // namespace kCommonStrings
