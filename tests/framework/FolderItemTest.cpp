/*
 * Checks the object that stands for a path: taking paths apart and together, asking the file
 * system about them, creating and deleting, and translating error numbers. Path work needs no file
 * on disk, while the queries run on a temporary folder. An item without a path is nil, which is
 * also the result where no parent or child can be given. Operations that fail return false and
 * leave the reason in the item's last error code.
 */
#include "framework/FolderItem.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <cerrno>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FolderItem, NamesParentsAndChildren)
{
    // The path is only text here; nothing has to exist at it.
    const FolderItem page(u"/srv/site/Blog/index.html"_s);
    EXPECT_EQ(page.Name(), u"index.html"_s);
    EXPECT_EQ(page.Parent().Path(), u"/srv/site/Blog"_s);
    EXPECT_EQ(FolderItem(u"/srv"_s).Parent().Path(), u"/"_s);
    // The root has nothing above it, so walking up through parents ends at a nil item.
    EXPECT_TRUE(FolderItem(u"/"_s).Parent().IsNil());
    // Paths are cleaned on construction: "." goes, "a/.." cancels out, and the trailing slash is
    // dropped.
    EXPECT_EQ(FolderItem(u"/srv/./a/../b/"_s).Path(), u"/srv/b"_s);
    EXPECT_EQ(FolderItem(u"/"_s).Child(u"etc"_s).Path(), u"/etc"_s);
    // A child name never leaves its folder.
    EXPECT_TRUE(page.Parent().Child(u"../x"_s).IsNil());
    EXPECT_TRUE(page.Parent().Child(u".."_s).IsNil());
    EXPECT_TRUE(FolderItem().IsNil());
}

TEST(FolderItem, FileSystemQueries)
{
    TempFolder folder;
    folder.write(u"site/b.html"_s, "12345");
    folder.write(u"site/a.html"_s, "1");
    folder.makeFolder(u"site/images"_s);
    const FolderItem site(folder.file(u"site"_s));
    EXPECT_TRUE(site.Exists());
    EXPECT_TRUE(site.IsFolder());
    EXPECT_EQ(site.Child(u"b.html"_s).Length(), 5);

    QStringList names;
    for (const FolderItem &child : site.Children())
        names << child.Name();
    // Children come sorted by name, files and folders together, although b.html was written before
    // a.html.
    EXPECT_EQ(names, (QStringList { u"a.html"_s, u"b.html"_s, u"images"_s }));

    FolderItem made = site.Child(u"new"_s);
    EXPECT_TRUE(made.CreateAsFolder());
    // Creating a folder that is already there counts as a failure, reported as InvalidName, the
    // code that EEXIST maps to.
    EXPECT_FALSE(made.CreateAsFolder());
    EXPECT_EQ(made.LastErrorCode(), FolderItem::InvalidName);
    EXPECT_TRUE(made.Delete());
    EXPECT_FALSE(made.Exists());
    EXPECT_FALSE(made.Delete());
    // The same item is asked again after its folder is gone, so the code left by the failed
    // creation must have been replaced.
    EXPECT_EQ(made.LastErrorCode(), FolderItem::FileNotFound);
}

TEST(FolderItem, OneLookAgreesWithExistsAndIsFolder)
{
    TempFolder folder;
    folder.write(u"site/page.html"_s, "<html></html>");
    folder.makeFolder(u"site/images"_s);
    // The target is stored as given, so the relative names used below are looked up in the link's
    // own folder, site.
    const auto link = [&](const char *target, const QString &name) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(folder.file(name)).constData()), 0);
    };
    link("page.html", u"site/to-page.html"_s);
    link("images", u"site/to-images"_s);
    link("gone.html", u"site/dangling.html"_s);
    struct Case
    {
        const char *name;
        bool exists;
        bool folder;
    };
    // Links count as what they lead to, so to-images is a folder. The dangling link still exists
    // as an entry but is no folder. "page.html/inside" treats a file as a folder, which must read
    // as absent and not as an error.
    const Case cases[] = {
        { "page.html", true, false },         { "images", true, true },         { "to-page.html", true, false },
        { "to-images", true, true },          { "dangling.html", true, false }, { "missing.html", false, false },
        { "page.html/inside", false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FolderItem item(folder.file(u"site/"_s + QString::fromLatin1(c.name)));
        const FolderItem::Presence presence = item.Look();
        EXPECT_EQ(presence.exists, c.exists);
        EXPECT_EQ(presence.folder, c.folder);
        EXPECT_EQ(item.Exists(), c.exists);
        EXPECT_EQ(item.IsFolder(), c.folder);
    }
    // A nil item can be asked as well and answers no to both questions.
    const FolderItem::Presence nil = FolderItem().Look();
    EXPECT_FALSE(nil.exists);
    EXPECT_FALSE(nil.folder);
    // Only this query looks at the link itself; IsFolder above saw through it.
    EXPECT_TRUE(FolderItem(folder.file(u"site/to-page.html"_s)).IsSymLink());
    EXPECT_FALSE(FolderItem(folder.file(u"site/page.html"_s)).IsSymLink());
}

TEST(FolderItem, ErrnoMapsToFileItemCodes)
{
    EXPECT_EQ(FolderItem::ErrorCodeFromErrno(ENOENT), FolderItem::FileNotFound);
    EXPECT_EQ(FolderItem::ErrorCodeFromErrno(EACCES), FolderItem::AccessDenied);
    EXPECT_EQ(FolderItem::ErrorCodeFromErrno(EBUSY), FolderItem::FileInUse);
    EXPECT_EQ(FolderItem::ErrorCodeFromErrno(EEXIST), FolderItem::InvalidName);
    // Codes without a file-item text cannot be taken for one.
    const int other = FolderItem::ErrorCodeFromErrno(EXDEV);
    // The unmapped number is moved below -1000, out of the range of the named codes.
    EXPECT_LT(other, -1000);
}
