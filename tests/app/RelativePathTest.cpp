/*
 * Builds a small tree in a temporary folder and compares the relative path between pairs of its
 * items with the expected text, then checks what a nil item raises. Each row of the table gives a
 * base, a target and the path that leads from one to the other. Folders are really made on disk
 * first, so the items in the rows stand for existing files and folders.
 */
#include "app/RelativePath.h"
#include "framework/RuntimeException.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RelativePath, Table)
{
    TempFolder folder;
    folder.write(u"site/index.html"_s, "");
    folder.write(u"site/Blog/Entries/post.html"_s, "");
    folder.write(u"Other/page.html"_s, "");
    // Needed by the last row, where only the case of the first letter tells the two folders apart.
    folder.makeFolder(u"Site"_s);
    const FolderItem root(folder.path());
    const FolderItem site = root.Child(u"site"_s);

    struct Case
    {
        // A file as base counts as its folder: index.html in site gives the same path to post.html
        // as site itself.
        FolderItem base;
        FolderItem target;
        bool escape;
        QString expected;
    };
    const Case cases[] = {
        { site, site.Child(u"index.html"_s), false, u"index.html"_s },
        { site, FolderItem(folder.file(u"site/Blog/Entries/post.html"_s)), false, u"Blog/Entries/post.html"_s },
        { site.Child(u"index.html"_s), FolderItem(folder.file(u"site/Blog/Entries/post.html"_s)), false,
          u"Blog/Entries/post.html"_s },
        { site, FolderItem(folder.file(u"Other/page.html"_s)), false, u"../Other/page.html"_s },
        { FolderItem(folder.file(u"site/Blog/Entries"_s)), site, false, u"../.."_s },
        { FolderItem(folder.file(u"site/Blog"_s)), site, false, u".."_s },
        { site, site, false, QString() },
        { site.Child(u"index.html"_s), site, false, QString() },
        // Names are compared exactly: "Site" is another folder than "site".
        { root.Child(u"Site"_s), site.Child(u"index.html"_s), false, u"../site/index.html"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.base.Path() + u" -> "_s + c.target.Path()).toStdString());
        const QString result = RelativePath::CreateRelativePath(c.base, c.target, c.escape);
        EXPECT_EQ(result, c.expected);
        // Holds for the empty result of equal folders too.
        EXPECT_FALSE(result.startsWith(u'/'));
        EXPECT_FALSE(result.endsWith(u'/'));
    }
}

TEST(RelativePath, NilItemsRaiseWithABreadcrumb)
{
    try {
        RelativePath::CreateRelativePath(FolderItem(), FolderItem(u"/tmp"_s), false);
    } catch (const NilObjectException &e) {
        // One step only: a line break, then the method's name.
        EXPECT_EQ(e.Trail(), u"\nRelativePath.CreateRelativePath"_s);
        return;
    }
    FAIL();
}
