/*
 * Builds the alert texts anew at each call, passing the English through tr() to Qt's translators.
 * Where a text needs a path, a folder or a system reason, it keeps the markers ^0 and ^1, which
 * nothing here replaces: the caller has to. Addresses from MakerSite are joined in here instead.
 */
#include "app/ui/kCommonStrings.h"

#include "app/ui/MakerSite.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace kCommonStrings {

namespace {
QString tr(const char *english)
{
    // The English literal is the lookup key together with the context name, so a changed word or
    // space loses its translation until the translation files follow. Without a match the English
    // itself comes back, as it does before a translator is installed.
    return QCoreApplication::translate("kCommonStrings", english);
}
} // namespace

QString kCantFindHelp()
{
    return tr("The Manual Could Not Be Found");
}

QString kCantFindHelpExpl()
{
    // The address is joined between two separately translated pieces, so the blanks at their inner
    // ends belong to the keys and have to survive translation; ^0 is still open in the result.
    return tr("The manual is included in the ^0 folder. If you do not have it, you can go to ") + MakerSite::WebSite() +
        tr(" and download it again.");
}

QString kCantOpen()
{
    return tr("The link could not be opened.");
}

QString kSettingsNotSaved()
{
    return tr("Your settings could not be saved.");
}

QString kCantOpenExpl()
{
    // The curly quotes are not ASCII: translate() reads the literal as UTF-8, so the file has to
    // stay in that encoding.
    return tr("No program on this computer opens “^0”. Install a web browser or PDF viewer, or open it yourself.");
}

QString kOpenInWeb()
{
    return tr("Would You Like to Open the following URL in your Web browser?");
}

QString kOpenInWebMsg()
{
    return tr("Would you like to open, ^0 in your web browser?");
}

QString kUnableToCreateDatabase()
{
    return tr("Unable To Create Database");
}

QString kUnableToMakeDatabaseMSG()
{
    // Six pieces make one text without markers; the name, used twice, and the support page stand
    // outside these tr() calls, so translating the sentences cannot change them.
    return u"Pagelark"_s +
        tr(" could not create the database in your Application Support folder. Make sure you have write "
           "permission on this directory. ") +
        u"Pagelark"_s + tr(" will now quit. If you are unable to solve this issue, please visit ") +
        MakerSite::SupportPage() + tr(" and we will work with you to solve this problem.");
}

QString kAlreadyRunning()
{
    return tr("Pagelark is already running.");
}

QString kAlreadyRunningExpl()
{
    return tr("Another copy of Pagelark is open but did not answer, so this one did not start: two copies at once "
              "would overwrite each other's settings. Switch to the open copy, or quit it and open Pagelark again.");
}

QString kLockInTheWay()
{
    return tr("Pagelark cannot check that no other copy is open.");
}

QString kLockFolderInTheWayExpl()
{
    return tr("Pagelark keeps the lock file that stops two copies from running at once as “^0”, but a folder is "
              "there, so this copy did not start. Move or remove that folder, then open Pagelark again.");
}

QString kLockSpecialFileInTheWayExpl()
{
    return tr("Pagelark keeps the lock file that stops two copies from running at once as “^0”, but a special "
              "file that is not a lock file is there, so this copy did not start. Move or remove it, then open "
              "Pagelark again.");
}

QString kLockOfAnotherUserExpl()
{
    // The condition about other copies matters: a lock stays with the removed file, so a new start
    // could lock a fresh one while the other copy still runs.
    return tr("The lock file “^0”, which stops two copies of Pagelark from running at once, belongs to another "
              "user, so this copy did not start. If no copy of Pagelark runs as that user, remove the file, then "
              "open Pagelark again.");
}

QString kSettingsFolderNotWritable()
{
    return tr("Pagelark cannot write to its settings folder.");
}

QString kSettingsFolderNotWritableExpl()
{
    return tr("Pagelark keeps its settings and the lock file that stops two copies from running at once in the "
              "folder “^0”, but it may not write there (^1), so this copy did not start. Make the folder writable "
              "for your user (for example with “chmod u+w” on it), or mount its disk for writing, then open "
              "Pagelark again.");
}

QString kSettingsDiskFullExpl()
{
    // Names the quota as well as the disk, since SingleInstance::DiskFull() stands for either.
    return tr("Pagelark keeps its settings and the lock file that stops two copies from running at once in the "
              "folder “^0”, but its disk has no room left (^1), so this copy did not start. Free some space on that "
              "disk, or have your disk quota raised, then open Pagelark again.");
}

QString kLockNotMadeExpl()
{
    return tr("Pagelark keeps its settings and the lock file that stops two copies from running at once in the "
              "folder “^0”, but it cannot make the lock file there (^1), so this copy did not start. Make sure that "
              "the folder can be made and that its disk works (a disk check tells), then open Pagelark again.");
}

QString kNoSettingsFolderExpl()
{
    // Has no markers, since there is no folder to name.
    return tr("Pagelark finds no folder to keep its settings and the lock file that stops two copies from running "
              "at once in (neither XDG_DATA_HOME nor HOME names one), so this copy did not start. Set HOME to your "
              "home folder, then open Pagelark again.");
}

QString kNoFileLocksExpl()
{
    return tr("The file system of the folder “^0” gives no file locks (^1), so Pagelark cannot tell whether "
              "another copy, on this computer or on another one that shares the folder, is using your settings. "
              "This copy did not start. Ask for file locking to be turned on for that file system (on a network "
              "home, its lock service), or keep Pagelark's data on a local disk, then open Pagelark again.");
}

} // namespace kCommonStrings
