#include "update/UpdateRunFolder.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Two runs at once never share a folder, so the end of one never removes the other's files.
TEST(UpdateRunFolder, EachRunHasAFolderOfItsOwnAndRemovesOnlyThat)
{
    TempFolder temp;
    UpdateRunFolder first = UpdateRunFolder::Make(temp.path(), u"download-"_s);
    UpdateRunFolder second = UpdateRunFolder::Make(temp.path(), u"download-"_s);
    ASSERT_FALSE(first.IsNil());
    ASSERT_FALSE(second.IsNil());
    EXPECT_NE(first.Folder().Path(), second.Folder().Path());
    EXPECT_TRUE(UpdateRunFolder::IsRunName(first.Folder().Name(), u"download-"_s));
    EXPECT_TRUE(UpdateRunFolder::IsRunName(second.Folder().Name(), u"download-"_s));
    const QString secondFile = temp.write(u"%1/Pagelark Download.zip"_s.arg(second.Folder().Name()), "second");
    temp.write(u"%1/Pagelark Download.zip"_s.arg(first.Folder().Name()), "first");
    const QString firstPath = first.Folder().Path();

    first.Remove();
    EXPECT_TRUE(first.IsNil());
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_EQ(temp.read(QDir(temp.path()).relativeFilePath(secondFile)), "second");
    // Held: no clean-up takes it; kept: none takes it either.
    EXPECT_EQ(UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s), 0);
    const QString secondPath = second.Folder().Path();
    second.Keep();
    EXPECT_EQ(UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s), 0);
    EXPECT_TRUE(QFileInfo::exists(secondFile));
    EXPECT_TRUE(QFileInfo::exists(secondPath + u'/' + UpdateRunFolder::KeptMarker()));

    // Let go without Remove (the run was killed): the next clean-up takes it.
    QString leftPath;
    {
        UpdateRunFolder left = UpdateRunFolder::Make(temp.path(), u"download-"_s);
        leftPath = left.Folder().Path();
        temp.write(u"%1/part"_s.arg(left.Folder().Name()), "cut short");
    }
    EXPECT_EQ(UpdateRunFolder::RemoveLeftovers(temp.path(), u"download-"_s), 1);
    EXPECT_FALSE(QFileInfo::exists(leftPath));
}

TEST(UpdateRunFolder, OnlyTheNamesItGivesAreRunNames)
{
    const struct
    {
        QString name;
        bool runName;
    } cases[] = {
        { u"download-aB3dE9"_s, true },   { u"download-000000"_s, true },       { u"download-aB3dE"_s, false },
        { u"download-aB3dE9x"_s, false }, { u"Download-aB3dE9"_s, false },      { u"download-aB-dE9"_s, false },
        { u"download-aB.dE9"_s, false },  { u"download-\u00e9B3dE9"_s, false }, { u"xdownload-aB3dE"_s, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(UpdateRunFolder::IsRunName(c.name, u"download-"_s), c.runName);
    }
}

} // namespace
