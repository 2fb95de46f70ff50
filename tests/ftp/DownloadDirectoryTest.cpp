/*
 * Checks which server names IsSafeLocalName accepts for local items.
 */
#include "ftp/DownloadDirectory.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DownloadDirectory, OnlyPlainNamesFromTheServerBecomeLocalItems)
{
    // Two dots are refused as a whole name, not as part of a longer one.
    for (const QString &name : { u"index.html"_s, u"a b"_s, u"..hidden"_s, u"x.."_s })
        EXPECT_TRUE(DownloadDirectory::IsSafeLocalName(name)) << name.toStdString();
    for (const QString &name :
         { u""_s, u"."_s, u".."_s, u"../escape"_s, u"a/b"_s, u"/etc/passwd"_s, u"a"_s + QChar(0) + u"b"_s })
        EXPECT_FALSE(DownloadDirectory::IsSafeLocalName(name)) << name.toStdString();
}
