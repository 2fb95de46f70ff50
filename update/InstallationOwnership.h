#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What in an installation folder is the program's own: the list of the files its install put
// there, the walk of the folder against that list, and the items that came into it late, while an
// update was being swapped in. No link is followed.
namespace InstallationOwnership {

// Where an install lists every file it put in the installation folder, this list included.
QString FileListPath();

// What a look at an installation folder found.
struct FolderLook
{
    enum class Found { Own, Foreign, Unreadable, NoList, ListUnreadable };
    Found found = Found::Own;
    QList<QByteArray> foreign; // relative to the folder, as the names' bytes
    QString unreadable; // the folder that could not be read
    QString why; // why that folder, or the list, could not be read
    // Its install's record of the folders it made shows that one holding its files was there
    // before: it went into a prefix in use.
    bool foldersWereThere = false;
};
// The items in `folder` that its list does not name (a folder counts as named when it holds a
// named file), depth first in name order, up to `most` of them (-1: all).
FolderLook LookAt(const QString &folder, qsizetype most);
// The most items a look at a folder of the program's own names beside it.
inline constexpr qsizetype kMostOwnFolderItems = 64;
// Whether what `look` found beside the program is the user's own, put into a folder of the
// program's own, rather than another program's in a shared prefix, whatever its depth: `folder` is
// one of those the advice to install into a folder of its own names; or it is not a prefix by its
// place (/, the home folder, ~/.local, a folder named as prefixes are: usr, local, ...) nor by its
// install's record (foldersWereThere), and holds a few items, none of them a folder at its top
// under a name that a prefix gives its folders (lib, etc, ...). `look` is one of `folder` for at
// most kMostOwnFolderItems.
bool OnlyTheUsersItems(const QString &folder, const FolderLook &look);
// A name (or a relative path) for the user, by its own bytes: what is UTF-8 as text, any other byte
// and any control character escaped as \xHH.
QString Shown(const QByteArray &name);
// The items for the user, as places in `folder` (as they are, where it is ""): the first few of them.
QString NamedItems(const QString &folder, const QList<QByteArray> &items);

// How the items that came into the old copy after its last check were dealt with: there were none;
// they are in the new copy; they stay in the old copy, which is kept beside (`message` says why);
// or one of them has no place in the new copy (`taken`, which the new copy holds itself), and
// nothing was moved.
struct LateItems
{
    enum class Settled { None, Kept, Held, Taken };
    Settled settled = Settled::None;
    QString message;
    QString named; // the late items, for the user
    QString taken;
};
// The old copy aside at `aside`, nothing more comes into it by its old path: what its list does not
// name now came after the last check, and must not go to the Trash with it. It is put into the new
// copy at `installation`, at the same place, never over anything.
LateItems MoveLateItems(const QString &installation, const QString &aside);
// The old copy now in the Trash at `trashed`, looked at once more: what its list does not name came
// after its last check, and is named with where it is now ("" when there is none).
QString TrashedLateItems(const QString &trashed);

} // namespace InstallationOwnership
