#include "update/InstallationOwnership.h"

#include "app/FileCommands.h"
#include "tests/support/ScopedUnprivileged.h"
#include "tests/support/TempFolder.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/UpdateInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace UpdateTestSupport;

namespace {

// Writes a file whose name is `name`'s bytes, whatever they are, into `folder`.
bool WriteByName(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

QByteArray ReadByName(const QString &folder, const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "(missing)";
    return file.readAll();
}

} // namespace

// A name is shown by its own bytes: what is UTF-8 as text, every other byte escaped.
TEST(InstallationOwnership, ANameIsShownByItsOwnBytes)
{
    const struct
    {
        QByteArray name;
        QString shown;
    } cases[] = {
        { "notes.txt", u"notes.txt"_s },
        { "a\xff"
          "b",
          u"a\\xFFb"_s },
        { "caf\xc3\xa9", u"café"_s },
        { "\xf0\x9f\x93\x84 page", u"📄 page"_s },
        { "cut\xc3", u"cut\\xC3"_s },
        { "\xe2\x82x", u"\\xE2\\x82x"_s },
        { "\xc0\xaf overlong", u"\\xC0\\xAF overlong"_s },
        { "\xed\xa0\x80 surrogate", u"\\xED\\xA0\\x80 surrogate"_s },
        { "two\nlines\x7f", u"two\\x0Alines\\x7F"_s },
        { "bin/a\xfe", u"bin/a\\xFE"_s },
        { "a\\xFFb", u"a\\x5CxFFb"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(InstallationOwnership::Shown(c.name), c.shown);
    }
}

// A name in the installation folder that is not UTF-8 is an item like any other: named by its
// bytes, with the advice to move it out, where it stops an update, and moved by them where it came
// late.
TEST(InstallationOwnership, ANameThatIsNotUtf8IsNamedAndMovedByItsOwnBytes)
{
    QCoreApplication::setApplicationName(u"Pagelark"_s);
    TempFolder temp;
    const QString installation = MakeProgramFolder(temp, u"apps/pagelark"_s, u"1.0"_s);
    ASSERT_TRUE(WriteByName(installation + u"/bin"_s,
                            "a\xff"
                            "b",
                            "the user's own"));
    QString reason;
    EXPECT_FALSE(UpdateInstaller::InstallsInPlace(FolderItem(installation), reason));
    EXPECT_EQ(reason,
              UpdateInstallerTexts::kOwnFolderHoldsItem()
                  .replace(u"^0"_s, u"Pagelark"_s)
                  .replace(u"^1"_s, installation)
                  .replace(u"^2"_s, u'"' + installation + u"/bin/a\\xFFb\""_s));
    QString foreign;
    EXPECT_TRUE(UpdateInstaller::FindForeignItem(installation, foreign));
    EXPECT_EQ(foreign, u"bin/a\\xFFb"_s);

    // The same name, come into the old copy while the new one was swapped in.
    const QString fresh = MakeProgramFolder(temp, u"apps/new"_s, u"1.1"_s);
    const InstallationOwnership::LateItems late = InstallationOwnership::MoveLateItems(fresh, installation);
    EXPECT_EQ(late.settled, InstallationOwnership::LateItems::Settled::Kept);
    EXPECT_EQ(late.message,
              UpdateInstallerTexts::kLateItemsKept().replace(u"^0"_s, u'"' + fresh + u"/bin/a\\xFFb\""_s));
    EXPECT_EQ(ReadByName(fresh + u"/bin"_s,
                         "a\xff"
                         "b"),
              "the user's own");
    EXPECT_EQ(ReadByName(installation + u"/bin"_s,
                         "a\xff"
                         "b"),
              "(missing)");
}

// One of several late items cannot be moved into the new copy: those moved are named in it, those
// that stayed in the old copy, which is kept.
TEST(InstallationOwnership, LateItemsMovedPartWayAreNamedWhereEachIs)
{
    TempFolder temp;
    // The user nobody may pass through the test's own folder; root is bound by modes only as nobody.
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0711), 0);
    const QString fresh = MakeProgramFolder(temp, u"apps/pagelark"_s, u"1.1"_s);
    const QString aside = MakeProgramFolder(temp, u"apps/pagelark.old-1"_s, u"1.0"_s);
    temp.write(u"apps/pagelark.old-1/a-notes.txt"_s, "first");
    temp.write(u"apps/pagelark.old-1/bin/m-notes.txt"_s, "second");
    temp.write(u"apps/pagelark.old-1/z-notes.txt"_s, "third");
    ASSERT_EQ(::chmod(QFile::encodeName(fresh + u"/bin"_s).constData(), 0555), 0);
    if (::geteuid() == 0) {
        QDirIterator it(temp.file(u"apps"_s), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QStringList paths { temp.file(u"apps"_s) };
        while (it.hasNext())
            paths << it.next();
        for (const QString &path : paths)
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    InstallationOwnership::LateItems late;
    {
        ScopedUnprivileged nobody;
        late = InstallationOwnership::MoveLateItems(fresh, aside);
    }
    ::chmod(QFile::encodeName(fresh + u"/bin"_s).constData(), 0755);
    EXPECT_EQ(late.settled, InstallationOwnership::LateItems::Settled::Held);
    EXPECT_EQ(late.message,
              UpdateInstallerTexts::kLateItemsPartlyHeld()
                  .replace(u"^0"_s, u'"' + fresh + u"/a-notes.txt\""_s)
                  .replace(u"^1"_s, u'"' + aside + u"/bin/m-notes.txt\", \""_s + aside + u"/z-notes.txt\""_s)
                  .replace(u"^2"_s, FileCommands::GetFileSystemErrorMsg(FolderItem::AccessDenied))
                  .replace(u"^3"_s, aside));
    EXPECT_EQ(temp.read(u"apps/pagelark/a-notes.txt"_s), "first");
    EXPECT_EQ(temp.read(u"apps/pagelark.old-1/bin/m-notes.txt"_s), "second");
    EXPECT_EQ(temp.read(u"apps/pagelark.old-1/z-notes.txt"_s), "third");
}
