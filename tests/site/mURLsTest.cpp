/*
 * Checks how links found in pages are turned into full addresses or into files on disk. One form
 * of ResolveRelativeURL works on text alone and needs no files; the other takes the page and site
 * as folder items and must give nothing for a target outside the limit folder. The small helpers
 * that classify, shorten and split addresses are pinned with literal results, including their odd
 * edges.
 */
#include "site/mURLs.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(mURLs, ResolvesTextUrls)
{
    struct Case
    {
        QString relative;
        QString base;
        QString resolved;
    };
    // The last part of the base is dropped unless it ends in a slash, then the link is joined on.
    // Leading ../ steps climb the base: ../images/pic.png against /site/F/page.html gives
    // /site/images/pic.png. A later .. removes a folder of the link itself, so a/b/../../c becomes
    // c, while a/../../c runs out of folders and keeps one .. in the result. On a web base,
    // climbing stops at the host, and a link starting with // takes over the base's scheme. A
    // leading slash on a local base is just stripped.
    const Case cases[] = {
        { u"images/pic.png"_s, u"/site/F/page.html"_s, u"/site/F/images/pic.png"_s },
        { u"../images/pic.png"_s, u"/site/F/page.html"_s, u"/site/images/pic.png"_s },
        { u"./pic.png"_s, u"/site/F/page.html"_s, u"/site/F/pic.png"_s },
        { u".//pic.png"_s, u"/site/F/page.html"_s, u"/site/F/pic.png"_s },
        { u"a/b/../c"_s, u"/s/"_s, u"/s/a/c"_s },
        { u"a/b/../../c"_s, u"/s/"_s, u"/s/c"_s },
        { u"a/./b"_s, u"/s/"_s, u"/s/a/b"_s },
        { u"a/../../c"_s, u"/s/"_s, u"/s/../c"_s },
        { u"/top.png"_s, u"/site/F/page.html"_s, u"top.png"_s },
        { u"http://example.com/x.png"_s, u"/site/page.html"_s, u"http://example.com/x.png"_s },
        { u"img/x.png"_s, u"http://www.example.com/a/page.html?x=1"_s, u"http://www.example.com/a/img/x.png"_s },
        { u"../../x.png"_s, u"http://www.example.com/a/page.html"_s, u"http://www.example.com/x.png"_s },
        { u"/x.png"_s, u"http://www.example.com/a/b/page.html"_s, u"http://www.example.com/x.png"_s },
        { u"//cdn.example.org/x.png"_s, u"https://www.example.com/a/page.html"_s, u"https://cdn.example.org/x.png"_s },
        { u"x.png"_s, u"http://www.example.com"_s, u"http://www.example.com/x.png"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.relative + u" against "_s + c.base).toStdString());
        EXPECT_EQ(mURLs::ResolveRelativeURL(c.relative, c.base), c.resolved);
    }
}

TEST(mURLs, TextHelpers)
{
    // A plain relative name gets the same type as a web address.
    EXPECT_EQ(mURLs::GetURLTypeID(u"page.html"_s), 1);
    EXPECT_EQ(mURLs::GetURLTypeID(u"HTTPS://x"_s), 1);
    EXPECT_EQ(mURLs::GetURLTypeID(u"mailto:a@b"_s), 2);
    EXPECT_EQ(mURLs::GetURLTypeID(u"javascript:void(0)"_s), 3);
    EXPECT_EQ(mURLs::GetURLTypeID(u"file:///x"_s), 7);
    // Schemes without a type of their own, such as tel and data, give 0.
    EXPECT_EQ(mURLs::GetURLTypeID(u"tel:123"_s), 0);
    EXPECT_EQ(mURLs::GetURLTypeID(u"data:image/png"_s), 0);
    // The colon comes after the question mark, so it does not mark a scheme.
    EXPECT_EQ(mURLs::GetURLTypeID(u"page.php?a=b:c"_s), 1);
    EXPECT_FALSE(mURLs::isFullURL(u"img/x.png"_s));
    EXPECT_TRUE(mURLs::isFullURL(u"www.example.com"_s));
    EXPECT_TRUE(mURLs::isFullURL(u"mailto:x"_s));
    EXPECT_TRUE(mURLs::IsRemoteAddress(u"ftp://host/x"_s));
    EXPECT_FALSE(mURLs::IsRemoteAddress(u"file:///x"_s));
    // Cut at the first question mark, so the second one goes too.
    EXPECT_EQ(mURLs::StripAllVariables(u"a.php?x=1?y"_s), u"a.php"_s);
    EXPECT_EQ(mURLs::StripURLPrefix(u"http://www.example.com/a"_s), u"example.com/a"_s);
    // Nothing follows the last slash, so the name is empty; a text without a slash is returned
    // whole.
    EXPECT_EQ(mURLs::GetCurrentDirectoryName(u"a/b/"_s), QString());
    EXPECT_EQ(mURLs::GetCurrentDirectoryName(u"page.html"_s), u"page.html"_s);
    // There is no folder to leave, so the text comes back unchanged; the host root below behaves
    // the same way.
    EXPECT_EQ(mURLs::GoUpDirectory(u"http://"_s, false), u"http://"_s);
    // With a trailing slash the last folder is removed, without one the file name is, so both
    // inputs end at /a/.
    EXPECT_EQ(mURLs::GoUpDirectory(u"/a/b/"_s, false), u"/a/"_s);
    EXPECT_EQ(mURLs::GoUpDirectory(u"/a/b.html"_s, false), u"/a/"_s);
    EXPECT_EQ(mURLs::GoUpDirectory(u"http://host/"_s, true), u"http://host/"_s);
    EXPECT_EQ(mURLs::GoToRoot(u"http://www.example.com/a/b.html?q"_s), u"http://www.example.com/"_s);
    // A local path has no host, hence no root to return.
    EXPECT_EQ(mURLs::GoToRoot(u"/local/path.html"_s), QString());
    EXPECT_EQ(mURLs::ReplaceWholeBase(u"http://www.example.com/a/"_s), u"http://"_s);
    EXPECT_EQ(mURLs::GetParentDirectory(u"a/b/c.html"_s), u"b"_s);
    EXPECT_EQ(mURLs::GetParentDirectory(u"c.html"_s), QString());
    EXPECT_EQ(mURLs::GetURLFileName(u"http://host/a/"_s), QString());
    EXPECT_EQ(mURLs::GetURLFileName(u"http://host/a/b.html"_s), u"b.html"_s);
    EXPECT_EQ(mURLs::GetURLFileName(u"http://www.host.com"_s), u"host.com"_s);
}

TEST(mURLs, ResolvesFilesInsideTheSiteOnly)
{
    TempFolder folder;
    folder.write(u"site/F/page.html"_s, "<p>");
    folder.write(u"site/F/images/pic.png"_s, "png");
    folder.write(u"site/images/pic.png"_s, "png");
    folder.write(u"site/F/my pic.png"_s, "png");
    // Lies beside the site folder and really exists, so a nil result for it below is a refusal and
    // not a missing file.
    folder.write(u"secret.txt"_s, "secret");
    const FolderItem site(folder.file(u"site"_s));
    const FolderItem page(folder.file(u"site/F/page.html"_s));

    EXPECT_EQ(mURLs::ResolveRelativeURL(u"images/pic.png"_s, page, site).Path(),
              folder.file(u"site/F/images/pic.png"_s));
    EXPECT_EQ(mURLs::ResolveRelativeURL(u"../images/pic.png"_s, page, site).Path(),
              folder.file(u"site/images/pic.png"_s));
    // The escape is decoded before the file is looked up, since the name on disk holds a real
    // space.
    EXPECT_EQ(mURLs::ResolveRelativeURL(u"my%20pic.png"_s, page, site).Path(), folder.file(u"site/F/my pic.png"_s));
    // When the base is a folder, the link starts inside it rather than beside it.
    EXPECT_EQ(mURLs::ResolveRelativeURL(u"F/page.html"_s, site, site).Path(), page.Path());

    // From site/F two steps up reach the folder that holds secret.txt. The %2F form spells the
    // same path, so the limit has to be checked on the decoded text. Absolute paths, file URLs and
    // remote addresses are refused as well.
    const QString escapes[] = {
        u"../../secret.txt"_s,   u"../../../../../../etc/passwd"_s, u"..%2F..%2Fsecret.txt"_s, u"/etc/passwd"_s,
        u"file:///etc/passwd"_s, u"http://example.com/x.png"_s,     u"//example.com/x.png"_s,
    };
    for (const QString &relative : escapes) {
        SCOPED_TRACE(relative.toStdString());
        EXPECT_TRUE(mURLs::ResolveRelativeURL(relative, page, site).IsNil());
    }
    // Without a site folder the page's own folder is the limit.
    EXPECT_TRUE(mURLs::ResolveRelativeURL(u"../images/pic.png"_s, page).IsNil());
    EXPECT_TRUE(mURLs::ResolveRelativeURL(u"x.png"_s, FolderItem(folder.file(u"gone.html"_s)), site).IsNil());
}

TEST(mURLs, GetFolderItemFromURL)
{
    EXPECT_TRUE(mURLs::GetFolderItemFromURL(u"http://host/x"_s).IsNil());
    EXPECT_TRUE(mURLs::GetFolderItemFromURL(u"relative/x"_s).IsNil());
    // The scheme is matched in any case and %20 is decoded.
    EXPECT_EQ(mURLs::GetFolderItemFromURL(u"File:///tmp/a%20b"_s).Path(), u"/tmp/a b"_s);
    // The .. is folded away in the text: /tmp/x/../y becomes /tmp/y, though the test creates
    // neither path.
    EXPECT_EQ(mURLs::GetFolderItemFromURL(u"/tmp/x/../y"_s).Path(), u"/tmp/y"_s);
}
