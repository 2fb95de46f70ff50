/*
 * Checks the helper functions of FTPModule by calling them directly with literal values, without a
 * connection. They split and join server paths, read a directory out of a reply, recognise text
 * files by name, decide whether a change of directory is needed and format byte counts.
 */
#include "ftp/FTPModule.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FTPModule, ParentDirectory)
{
    const QString current = u"/home"_s;
    // A closing slash is dropped before the last part is cut off, so "/a/b/" gives "/a". A
    // relative path is first joined to the current directory. "/" and the empty path have no
    // parent and give the current directory.
    const std::pair<QString, QString> cases[] = {
        { u"/a/b/c.txt"_s, u"/a/b"_s },  { u"/a/b/"_s, u"/a"_s },
        { u"/docs"_s, u"/"_s },          { u"docs/index.html"_s, u"/home/docs"_s },
        { u"index.html"_s, u"/home"_s }, { u"/"_s, u"/home"_s },
        { u""_s, u"/home"_s },
    };
    for (const auto &[path, parent] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(FTPModule::ParentDirectory(path, current), parent);
    }
}

TEST(FTPModule, PathHelpers)
{
    EXPECT_TRUE(FTPModule::MatchDirectory(u"/pub/"_s, u"/pub"_s));
    // A case-sensitive server keeps "Blog" and "blog" apart.
    EXPECT_FALSE(FTPModule::MatchDirectory(u"/pub/"_s, u"/PUB"_s));
    // An empty path counts as the root.
    EXPECT_TRUE(FTPModule::MatchDirectory(u"/"_s, u""_s));
    EXPECT_FALSE(FTPModule::MatchDirectory(u"/pub"_s, u"/pub/x"_s));
    EXPECT_EQ(FTPModule::RelativeToAbsolute(u""_s, u"x"_s), u"/x"_s);
    EXPECT_EQ(FTPModule::RelativeToAbsolute(u"/a"_s, u""_s), u"/a/"_s);
    EXPECT_EQ(FTPModule::RelativeToAbsolute(u"/a/"_s, u"b"_s), u"/a/b"_s);
    EXPECT_EQ(FTPModule::RelativeToAbsolute(u"/a"_s, u"/b"_s), u"/b"_s);
    EXPECT_EQ(FTPModule::NameFromPath(u"/a/b/"_s), u"b"_s);
    EXPECT_EQ(FTPModule::NameFromPath(u"/"_s), u""_s);
    EXPECT_EQ(FTPModule::NameFromPath(u"plain"_s), u"plain"_s);
    EXPECT_EQ(FTPModule::GetBefore(u"a -> b"_s, u" -> "_s), u"a"_s);
    EXPECT_EQ(FTPModule::GetBefore(u":x"_s, u":"_s), u""_s);
    // The cut is made at the first separator, so later ones stay in the result.
    EXPECT_EQ(FTPModule::GetAfter(u"a -> b -> c"_s, u" -> "_s), u"b -> c"_s);
}

TEST(FTPModule, DirectoryFromResponse)
{
    EXPECT_EQ(FTPModule::DirectoryFromResponse(u"\"/home/user\" is current"_s), u"/home/user"_s);
    EXPECT_EQ(FTPModule::DirectoryFromResponse(u"/home/user is current"_s), u"/home/user"_s);
    // A quote without its partner gives an empty result instead of a guessed path.
    EXPECT_EQ(FTPModule::DirectoryFromResponse(u"only \"one quote"_s), u""_s);
}

TEST(FTPModule, IsTextFile)
{
    for (const QString &name : { u"index.HTML"_s, u"/cgi-bin/run.pl"_s, u"sh"_s })
        EXPECT_TRUE(FTPModule::IsTextFile(name)) << name.toStdString();
    // A bare "sh" counts as text above, but "Makefile" does not, nor does a name that ends in a
    // dot.
    for (const QString &name : { u"archive.tar.gz"_s, u"Makefile"_s, u"photo.jpg"_s, u"notes."_s })
        EXPECT_FALSE(FTPModule::IsTextFile(name)) << name.toStdString();
}

TEST(FTPModule, ChangeDirectories)
{
    FTPCommandPtr command;
    // False means no move is needed, either because the target is the current directory or because
    // it is empty. The command is then left unset.
    EXPECT_FALSE(FTPModule::ChangeDirectories(u"/site"_s, u"/site"_s, command));
    EXPECT_FALSE(FTPModule::ChangeDirectories(u""_s, u"/site"_s, command));
    EXPECT_EQ(command, nullptr);
    EXPECT_TRUE(FTPModule::ChangeDirectories(u"/Site"_s, u"/site"_s, command));
    EXPECT_EQ(command->Text(), u"CWD /Site"_s);
    EXPECT_TRUE(FTPModule::ChangeDirectories(u"/www"_s, u"/"_s, command));
    EXPECT_EQ(command->Text(), u"CWD /www"_s);
}

TEST(FTPModule, FormatBytes)
{
    // The comma in "1,023B" comes from the default locale, so it is fixed here rather than taken
    // from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FTPModule::FormatBytes(1023), u"1,023B"_s);
    EXPECT_EQ(FTPModule::FormatBytes(1024), u"1K"_s);
    // 1600 / 1024 is 1.5625 and is rounded to 2; kilobytes have no decimals, megabytes and
    // gigabytes have one.
    EXPECT_EQ(FTPModule::FormatBytes(1600), u"2K"_s);
    EXPECT_EQ(FTPModule::FormatBytes(1048576), u"1.0MB"_s);
    EXPECT_EQ(FTPModule::FormatBytes(1073741824), u"1.0GB"_s);
    // Gigabytes are the largest unit used, so 1536 of them are not turned into a bigger one. The
    // factor 1536.0 makes the product a double, since it would overflow an int.
    EXPECT_EQ(FTPModule::FormatBytes(1536.0 * 1073741824), u"1536.0GB"_s);
}
