#include "zip/archive/ZipThread.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"
#include "tests/zip/ZipBuilder.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/archive/ZipArchive.h"
#include "zip/archive/messenger.h"
#include "zip/entries/ZipEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class RecordingMessenger : public QObject, public messenger
{
public:
    struct Message
    {
        QString name;
        QVariant value;
        bool onMainThread;
    };

    bool SendMessage(const QString &name, const QVariant &value) override
    {
        messages.push_back({ name, value, QThread::currentThread() == qApp->thread() });
        if (onMessage)
            onMessage(name);
        return false;
    }

    // The names, with runs of progress messages folded into one.
    QStringList names() const
    {
        QStringList result;
        for (const Message &m : messages) {
            if (m.name == u"ZipThread_Progress" && !result.isEmpty() && result.last() == m.name)
                continue;
            result.append(m.name);
        }
        return result;
    }

    const Message *last(const QString &name) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->name == name)
                return &*it;
        }
        return nullptr;
    }

    std::vector<Message> messages;
    // Called as each message arrives.
    std::function<void(const QString &name)> onMessage;
};

// Unpacks `archivePath` into `dest` on a worker and waits until the worker has deleted itself
// (`limitMs` only keeps a hung worker from hanging the test).
void unpack(const QString &archivePath, const QString &dest, RecordingMessenger &receiver, int limitMs = 20000)
{
    auto archive = std::make_unique<ZipArchive>();
    ASSERT_TRUE(ZipTestSupport::open(*archive, archivePath)) << archive->ErrorMessage().toStdString();
    auto *worker = new ZipThread;
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    worker->Decompress(std::move(archive), FolderItem(dest), true, &receiver);
    loop.exec();
    for (const auto &m : receiver.messages)
        EXPECT_TRUE(m.onMainThread) << m.name.toStdString();
}

FolderItem itemOf(const QVariant &value)
{
    return value.value<FolderItem>();
}

} // namespace

TEST(ZipThread, ASuccessfulUnpackingReportsInOrder)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.addFolder("App.app/");
    builder.addFolder("App.app/Contents/");
    builder.add("App.app/Contents/Info.plist", QByteArray(200000, 'i'), true);
    builder.add("App.app/Contents/run", "#!/bin/sh\n");
    RecordingMessenger receiver;
    const QString dest = folder.makeFolder(u"dest"_s);
    unpack(builder.write(folder.file(u"a.zip"_s)), dest, receiver);

    const QStringList names = receiver.names();
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.first(), u"Decompression_Started"_s);
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList { u"ZipThread_Progress"_s, u"Uncompressed"_s }));
    EXPECT_EQ(itemOf(receiver.last(u"Uncompressed"_s)->value), FolderItem(dest + u"/App.app"_s));
    const QVariantMap record = receiver.last(u"ZipThread_Progress"_s)->value.toMap();
    EXPECT_EQ(record.keys(), (QStringList { u"mTotalBytes"_s, u"mTotalFinished"_s, u"name"_s }));
    EXPECT_GT(record.value(u"mTotalBytes"_s).toLongLong(), 0);
    EXPECT_LE(record.value(u"mTotalFinished"_s).toLongLong(), record.value(u"mTotalBytes"_s).toLongLong());
    EXPECT_EQ(folder.read(u"dest/App.app/Contents/Info.plist"_s), QByteArray(200000, 'i'));
}

TEST(ZipThread, AFailingFileStopsAndIsReportedWithItsTextThenOneError)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.add("bad.txt", "damaged data").crc = 7;
    builder.add("later.txt", "never extracted");
    RecordingMessenger receiver;
    const QString dest = folder.makeFolder(u"dest"_s);
    unpack(builder.write(folder.file(u"a.zip"_s)), dest, receiver);

    const QStringList names = receiver.names();
    EXPECT_EQ(names.first(), u"Decompression_Started"_s);
    EXPECT_EQ(names.mid(names.size() - 3), (QStringList { u"ZipThread_Error"_s, u"ZipThread_Progress"_s, u"Error"_s }));
    EXPECT_EQ(names.count(u"Error"_s), 1);
    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString(), u"Extraction of \"bad.txt\" failed: Damaged"_s);
    EXPECT_EQ(itemOf(receiver.messages.back().value), FolderItem(dest));
    EXPECT_TRUE(ZipTestSupport::allItems(dest).isEmpty());
}

namespace {

// Unpacks a small file into `dest`, then a big one that fails: for want of room when `fullDisk`
// (`dest` is then a small disk), else for its damage. The worker tells which as it reports it.
void expectLackedSpace(TempFolder &folder, const QString &dest, bool fullDisk)
{
    ZipBuilder builder;
    builder.add("small.txt", "fits");
    builder.add("big.bin", QByteArray(1 << 20, 'z'), true).crc = fullDisk ? std::nullopt : std::optional(7u);
    auto archive = std::make_unique<ZipArchive>();
    ASSERT_TRUE(ZipTestSupport::open(*archive, builder.write(folder.file(u"a.zip"_s))));
    RecordingMessenger receiver;
    auto *worker = new ZipThread;
    QPointer<ZipThread> alive(worker);
    std::optional<bool> lackedSpace;
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // Asked as the worker reports its failure, as its receiver would.
    receiver.onMessage = [&](const QString &name) {
        if (name == u"ZipThread_Error"_s && alive)
            lackedSpace = alive->LackedSpace();
    };
    worker->Decompress(std::move(archive), FolderItem(dest), true, &receiver);
    loop.exec();
    ASSERT_TRUE(lackedSpace.has_value());
    EXPECT_EQ(*lackedSpace, fullDisk);
    EXPECT_EQ(receiver.names().count(u"Error"_s), 1);
    EXPECT_FALSE(QFileInfo::exists(dest + u"/big.bin"_s));
}

} // namespace

// A failure for want of room is told from the others: less space than what is left to write.
TEST(ZipThread, AFullDiskIsToldFromOtherFailures)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk";
    TempFolder folder;
    const QString dest = folder.file(u"dest"_s);
    SmallDisk disk(dest, "256k");
    ASSERT_TRUE(disk.Mounted());
    expectLackedSpace(folder, dest, true);
}

TEST(ZipThread, ADamagedEntryIsNotTakenForAFullDisk)
{
    TempFolder folder;
    const QString dest = folder.makeFolder(u"dest"_s);
    expectLackedSpace(folder, dest, false);
}

TEST(ZipThread, AFailingFolderLetsTheOthersFinish)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.addFolder("top/");
    builder.add("top/file.txt", "file");
    // A damaged folder entry fails only when it is extracted; what stands in its way is refused earlier.
    builder.addFolder("blocked/").localName = QByteArray("elsewhere/");
    RecordingMessenger receiver;
    const QString dest = folder.makeFolder(u"dest"_s);
    unpack(builder.write(folder.file(u"a.zip"_s)), dest, receiver);

    const QStringList names = receiver.names();
    EXPECT_EQ(names.mid(names.size() - 3), (QStringList { u"ZipThread_Error"_s, u"ZipThread_Progress"_s, u"Error"_s }));
    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString().left(25), u"Extraction of \"blocked/\" "_s);
    EXPECT_EQ(itemOf(receiver.messages.back().value), FolderItem(dest + u"/top"_s));
    EXPECT_EQ(folder.read(u"dest/top/file.txt"_s), "file");
}

// An archive the worker refuses at one entry leaves the folder as it was, however many entries come
// before: the installer's staging folder stays empty.
TEST(ZipThread, ARefusedArchiveWritesNothing)
{
    struct Case
    {
        const char *what;
        // The archive's path; `outside` is a file beside the destination folder.
        std::function<QString(TempFolder &, const QString &outside)> makeArchive;
        QString error;
    };
    // Packs the items of `src` with zip, in the order given, links stored as links.
    const auto zipped = [](TempFolder &folder, const QStringList &items) {
        const QString path = folder.file(u"update.zip"_s);
        EXPECT_EQ(ZipTestSupport::run(u"zip"_s, QStringList { u"-q"_s, u"-y"_s, path } + items, folder.file(u"src"_s)),
                  0);
        return path;
    };
    // App/a.txt and App/sub/b.txt, then the link App/<name>, then App/z.txt.
    const auto withLink = [zipped](const QByteArray &name, const std::function<QByteArray(const QString &)> &target) {
        return [=](TempFolder &folder, const QString &outside) {
            folder.write(u"src/App/a.txt"_s, "a");
            folder.write(u"src/App/sub/b.txt"_s, "b");
            folder.write(u"src/App/z.txt"_s, "z");
            const QString link = folder.file(u"src/App/"_s + QString::fromUtf8(name));
            EXPECT_EQ(::symlink(target(outside).constData(), QFile::encodeName(link).constData()), 0);
            return zipped(folder,
                          { u"App"_s, u"App/a.txt"_s, u"App/sub"_s, u"App/sub/b.txt"_s,
                            u"App/"_s + QString::fromUtf8(name), u"App/z.txt"_s });
        };
    };
    const QList<Case> cases = {
        { "link to an absolute path outside",
          withLink("passwd", [](const QString &outside) { return QFile::encodeName(outside); }),
          u"Extraction of \"App/passwd\" failed: Link target leads outside the destination folder"_s },
        { "link climbing outside", withLink("up", [](const QString &) { return QByteArray("../../outside.txt"); }),
          u"Extraction of \"App/up\" failed: Link target leads outside the destination folder"_s },
        { "link through another link",
          [zipped](TempFolder &folder, const QString &) {
              folder.write(u"src/App/a.txt"_s, "a");
              ::symlink("..", QFile::encodeName(folder.file(u"src/App/l0"_s)).constData());
              ::symlink("l0/..", QFile::encodeName(folder.file(u"src/App/l1"_s)).constData());
              return zipped(folder, { u"App"_s, u"App/a.txt"_s, u"App/l0"_s, u"App/l1"_s });
          },
          u"Extraction of \"App/l1\" failed: Link target passes through another link, which could lead it outside "
          u"the destination folder"_s },
        { "file below a file",
          [](TempFolder &folder, const QString &) {
              ZipBuilder builder;
              builder.add("App/a.txt", "a");
              builder.add("App/page.html", "page");
              builder.add("App/page.html/x.txt", "x");
              return builder.write(folder.file(u"update.zip"_s));
          },
          u"Extraction of \"App/page.html/x.txt\" failed: Refused the name \"App/page.html/x.txt\": \"page.html\" on "
          u"its way is a link or a file where a folder must be (links are never followed)"_s },
        { "file below a link",
          [](TempFolder &folder, const QString &) {
              ZipBuilder builder;
              builder.add("App/a.txt", "a");
              builder.addLink("App/docs", "sub");
              builder.add("App/docs/x.txt", "x");
              return builder.write(folder.file(u"update.zip"_s));
          },
          u"Extraction of \"App/docs/x.txt\" failed: Refused the name \"App/docs/x.txt\": \"docs\" on its way is a "
          u"link or a file where a folder must be (links are never followed)"_s },
        { "link over a folder an earlier entry made",
          [](TempFolder &folder, const QString &outside) {
              ZipBuilder builder;
              builder.add("App/a.txt", "a");
              builder.add("App/etc/x.txt", "x");
              builder.addLink("App/etc", outside.toUtf8());
              return builder.write(folder.file(u"update.zip"_s));
          },
          u"Extraction of \"App/etc\" failed: Archive entry is a file but a folder exists at the destination "
          u"already. Won't replace that."_s },
        // Folders are made after every file.
        { "folder leading outside",
          [](TempFolder &folder, const QString &) {
              ZipBuilder builder;
              builder.addFolder("App/");
              builder.add("App/a.txt", "a");
              builder.addFolder("App/../../up/");
              return builder.write(folder.file(u"update.zip"_s));
          },
          u"Extraction of \"App/../../up/\" failed: Refused the name \"App/../../up/\": a \"..\" in it would lead "
          u"outside the destination folder"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const QString outside = folder.write(u"outside.txt"_s, "outside");
        const QString archive = c.makeArchive(folder, outside);
        RecordingMessenger receiver;
        const QString staging = folder.makeFolder(u"staging"_s);
        unpack(archive, staging, receiver);

        const QStringList names = receiver.names();
        EXPECT_EQ(names.last(), u"Error"_s);
        EXPECT_EQ(names.count(u"Error"_s), 1);
        ASSERT_NE(receiver.last(u"ZipThread_Error"_s), nullptr);
        EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString(), c.error);
        EXPECT_EQ(ZipTestSupport::allItems(staging), QStringList());
        EXPECT_EQ(folder.read(u"outside.txt"_s), "outside");
    }
}

// Links that stay inside are made, also when one leads to another or to a folder made later.
TEST(ZipThread, LinksThatStayInsideAreMade)
{
    TempFolder folder;
    folder.write(u"src/App/lib/libx.so.1.2"_s, "code");
    ::symlink("libx.so.1.2", QFile::encodeName(folder.file(u"src/App/lib/libx.so.1"_s)).constData());
    ::symlink("libx.so.1", QFile::encodeName(folder.file(u"src/App/lib/libx.so"_s)).constData());
    ::symlink("lib/../docs", QFile::encodeName(folder.file(u"src/App/manual"_s)).constData());
    folder.write(u"src/App/docs/index.html"_s, "<p>docs</p>");
    const QString path = folder.file(u"update.zip"_s);
    ASSERT_EQ(ZipTestSupport::run(u"zip"_s,
                                  { u"-q"_s, u"-y"_s, path, u"App"_s, u"App/lib"_s, u"App/lib/libx.so"_s,
                                    u"App/lib/libx.so.1"_s, u"App/lib/libx.so.1.2"_s, u"App/manual"_s, u"App/docs"_s,
                                    u"App/docs/index.html"_s },
                                  folder.file(u"src"_s)),
              0);
    RecordingMessenger receiver;
    const QString staging = folder.makeFolder(u"staging"_s);
    unpack(path, staging, receiver);

    EXPECT_EQ(receiver.names().last(), u"Uncompressed"_s);
    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s), nullptr);
    EXPECT_EQ(folder.read(u"staging/App/lib/libx.so"_s), "code");
    EXPECT_EQ(folder.read(u"staging/App/manual/index.html"_s), "<p>docs</p>");
    EXPECT_TRUE(QFileInfo(staging + u"/App/manual"_s).isSymLink());
}

namespace {

// One entry for Python's zipfile, which stores any name as given: "f" a file, "d" a folder, "l" a
// link (its data is the target), "n" `count` files named by filling `name`'s "%05d" with 0, 1, ...
struct PyEntry
{
    const char *kind;
    const char *name;
    const char *data = "";
    int count = 0;
};

QString pythonZip(const QString &path, const std::vector<PyEntry> &entries)
{
    static const QString script = uR"(import json, sys, warnings, zipfile
warnings.simplefilter('ignore')  # duplicate names are the point
spec = json.load(sys.stdin)
modes = {'f': 0o100644 << 16, 'd': (0o40755 << 16) | 0x10, 'l': 0o120777 << 16}
with zipfile.ZipFile(spec['path'], 'w') as z:
    def put(kind, name, data):
        info = zipfile.ZipInfo(name, (2000, 1, 1, 12, 0, 0))
        info.create_system = 3
        info.external_attr = modes[kind]
        z.writestr(info, data)
    for e in spec['entries']:
        if e['kind'] == 'n':
            for i in range(e['count']):
                put('f', e['name'] % i, e['data'])
        else:
            put(e['kind'], e['name'], e['data'])
)"_s;
    QJsonArray list;
    for (const PyEntry &e : entries) {
        list.append(QJsonObject { { u"kind"_s, QString::fromUtf8(e.kind) },
                                  { u"name"_s, QString::fromUtf8(e.name) },
                                  { u"data"_s, QString::fromUtf8(e.data) },
                                  { u"count"_s, e.count } });
    }
    const QByteArray spec = QJsonDocument(QJsonObject { { u"path"_s, path }, { u"entries"_s, list } }).toJson();
    QByteArray output;
    EXPECT_EQ(ZipTestSupport::run(u"python3"_s, { u"-c"_s, script }, QFileInfo(path).path(), &output, spec), 0)
        << output.toStdString();
    return path;
}

void makeLink(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

const QString kFolderOverFile =
    u"failed: Archive entry is a folder but a file exists at the destination already. Won't replace that."_s;

QString refusal(const char *entry, const QString &why)
{
    return u"Extraction of \""_s + QString::fromUtf8(entry) + u"\" "_s + why;
}

struct PlacementCase
{
    const char *name;
    // Makes the archive in `folder`, after putting what the destination already holds into `staging`.
    std::function<QString(TempFolder &folder, const QString &staging)> make;
    QString error;
};

void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

// Entries that meet at one place: refused before the first file is written, with the entry named.
class ZipThreadPlacement : public testing::TestWithParam<PlacementCase>
{
};

std::function<QString(TempFolder &, const QString &)> python(std::vector<PyEntry> entries)
{
    return [entries](TempFolder &folder, const QString &) { return pythonZip(folder.file(u"update.zip"_s), entries); };
}

// What the destination already holds, then the archive.
std::function<QString(TempFolder &, const QString &)> onDisk(std::function<void(const QString &staging)> prepare,
                                                             std::vector<PyEntry> entries)
{
    return [=](TempFolder &folder, const QString &staging) {
        prepare(staging);
        return pythonZip(folder.file(u"update.zip"_s), entries);
    };
}

} // namespace

TEST_P(ZipThreadPlacement, IsRefusedBeforeAnythingIsWritten)
{
    const PlacementCase &c = GetParam();
    TempFolder folder;
    const QString staging = folder.makeFolder(u"staging"_s);
    const QString archive = c.make(folder, staging);
    const QMap<QString, QByteArray> before = ZipTestSupport::listing(staging);
    RecordingMessenger receiver;
    unpack(archive, staging, receiver, 120000);

    EXPECT_EQ(receiver.names().last(), u"Error"_s);
    EXPECT_EQ(receiver.last(u"Uncompressed_Finished"_s), nullptr);
    ASSERT_NE(receiver.last(u"ZipThread_Error"_s), nullptr);
    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString(), c.error);
    EXPECT_EQ(ZipTestSupport::listing(staging), before);
}

INSTANTIATE_TEST_SUITE_P(
    ZipThread, ZipThreadPlacement,
    testing::Values(
        PlacementCase { "FolderAfterAFileOfItsName",
                        python({ { "f", "App/a.txt", "a" }, { "f", "App/a", "a" }, { "d", "App/a/" } }),
                        refusal("App/a/", kFolderOverFile) },
        PlacementCase { "FolderBeforeAFileOfItsName",
                        python({ { "d", "App/a/" }, { "f", "App/a.txt", "a" }, { "f", "App/a", "a" } }),
                        refusal("App/a/", kFolderOverFile) },
        PlacementCase { "FolderOverAFileWithADoubledSlash", python({ { "f", "App/a//b", "b" }, { "d", "App/a/b/" } }),
                        refusal("App/a/b/", kFolderOverFile) },
        PlacementCase { "FolderWithTrailingSlashesOverAFile",
                        python({ { "f", "App/./a/b", "b" }, { "d", "App/a//b//" } }),
                        refusal("App/a//b//", kFolderOverFile) },
        PlacementCase { "FolderWithADotPartOverAFile", python({ { "f", "App/a", "a" }, { "d", "./App/./a/" } }),
                        refusal("./App/./a/", kFolderOverFile) },
        PlacementCase { "FolderOverALink",
                        python({ { "f", "App/a.txt", "a" }, { "l", "App/l", "a.txt" }, { "d", "App/l/" } }),
                        refusal("App/l/", kFolderOverFile) },
        PlacementCase { "FolderOverALinkToItsOwnFolder",
                        [](TempFolder &folder, const QString &) {
                            // zip stores the link as a link, then adds the folder that later took its name.
                            const QString path = folder.file(u"update.zip"_s);
                            folder.write(u"src/App/a.txt"_s, "a");
                            makeLink(u"."_s, folder.file(u"src/App/self"_s));
                            const auto zip = [&](const QStringList &items) {
                                EXPECT_EQ(ZipTestSupport::run(u"zip"_s, QStringList { u"-q"_s, u"-y"_s, path } + items,
                                                              folder.file(u"src"_s)),
                                          0);
                            };
                            zip({ u"App"_s, u"App/a.txt"_s, u"App/self"_s });
                            ::unlink(QFile::encodeName(folder.file(u"src/App/self"_s)).constData());
                            folder.makeFolder(u"src/App/self"_s);
                            zip({ u"App/self"_s });
                            return path;
                        },
                        refusal("App/self/", kFolderOverFile) },
        PlacementCase { "FolderOverAFileInTheDestination",
                        onDisk([](const QString &staging) { QFile(staging + u"/a"_s).open(QIODevice::WriteOnly); },
                               { { "f", "App/a.txt", "a" }, { "d", "a/" } }),
                        refusal("a/", kFolderOverFile) },
        PlacementCase { "FolderOverALinkInTheDestination",
                        onDisk([](const QString &staging) { makeLink(u"elsewhere"_s, staging + u"/a"_s); },
                               { { "f", "App/a.txt", "a" }, { "d", "a/" } }),
                        refusal("a/", kFolderOverFile) },
        PlacementCase { "FolderOverALinkToAFolderInTheDestination",
                        onDisk(
                            [](const QString &staging) {
                                QDir(staging).mkdir(u"real"_s);
                                makeLink(u"real"_s, staging + u"/a"_s);
                            },
                            { { "f", "App/a.txt", "a" }, { "d", "a/" } }),
                        refusal("a/", kFolderOverFile) },
        PlacementCase { "FileBelowAFile", python({ { "f", "App/a", "a" }, { "f", "App/a/b", "b" } }),
                        refusal("App/a/b",
                                u"failed: Refused the name \"App/a/b\": \"a\" on its way is a link or a "
                                u"file where a folder must be (links are never followed)"_s) },
        PlacementCase { "FileBelowALink",
                        python({ { "f", "App/x", "x" }, { "l", "App/l", "x" }, { "f", "App/l//b", "b" } }),
                        refusal("App/l//b",
                                u"failed: Refused the name \"App/l//b\": \"l\" on its way is a link or a "
                                u"file where a folder must be (links are never followed)"_s) },
        PlacementCase { "FileOverTheFolderOfALaterFile", python({ { "f", "App/./a", "a" }, { "f", "App/a/b", "b" } }),
                        refusal("App/a/b",
                                u"failed: Refused the name \"App/a/b\": \"a\" on its way is a link or a "
                                u"file where a folder must be (links are never followed)"_s) },
        PlacementCase { "FileOverTheFolderOfAnEarlierFile", python({ { "f", "App/a/b", "b" }, { "f", "App//a", "a" } }),
                        refusal("App//a",
                                u"failed: Archive entry is a file but a folder exists at the destination "
                                u"already. Won't replace that."_s) },
        PlacementCase { "FolderAfterManyFilesOverTheFirst",
                        python({ { "n", "App/f%05d", "x", 50000 }, { "d", "App/f00000/" } }),
                        refusal("App/f00000/", kFolderOverFile) }),
    [](const testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

// What legitimate archives rely on: folders repeated however they are spelled, on disk already, or
// after their files, and a large archive extracted whole.
TEST(ZipThread, FolderEntriesThatRepeatAFolderAreKept)
{
    TempFolder folder;
    const QString staging = folder.makeFolder(u"staging"_s);
    folder.write(u"staging/App/existing/old.txt"_s, "old");
    const QString archive = pythonZip(folder.file(u"update.zip"_s),
                                      { { "n", "App/files/f%05d", "x", 50000 },
                                        { "f", "App/sub/b.txt", "b" },
                                        { "d", "App/sub/" },
                                        { "d", "App//sub//" },
                                        { "d", "./App/sub/" },
                                        { "d", "App/sub/" },
                                        { "d", "App/existing/" },
                                        { "d", "App/made/" },
                                        { "d", "App/files/" },
                                        { "d", "App/" } });
    RecordingMessenger receiver;
    unpack(archive, staging, receiver, 120000);

    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s), nullptr);
    EXPECT_EQ(receiver.names().last(), u"Uncompressed"_s);
    const QStringList items = ZipTestSupport::allItems(staging);
    EXPECT_EQ(items.size(), 50000 + 7);
    for (const QString &item : { u"App/files/f00000"_s, u"App/files/f49999"_s })
        EXPECT_EQ(folder.read(u"staging/"_s + item), "x") << item.toStdString();
    EXPECT_EQ(folder.read(u"staging/App/sub/b.txt"_s), "b");
    EXPECT_EQ(folder.read(u"staging/App/existing/old.txt"_s), "old");
    EXPECT_TRUE(QFileInfo(staging + u"/App/made"_s).isDir());
}

TEST(ZipThread, AnEmptyArchiveEndsAsAFailure)
{
    TempFolder folder;
    RecordingMessenger receiver;
    const QString dest = folder.makeFolder(u"dest"_s);
    unpack(ZipBuilder().write(folder.file(u"a.zip"_s)), dest, receiver);

    EXPECT_EQ(receiver.names(), (QStringList { u"Decompression_Started"_s, u"ZipThread_Error"_s, u"Error"_s }));
    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString(), QString());
    EXPECT_EQ(itemOf(receiver.messages[2].value), FolderItem(dest));
}

TEST(ZipThread, AMessengerThatIsGoneGetsNothingMore)
{
    TempFolder folder;
    ZipBuilder builder;
    builder.add("a.txt", QByteArray(100000, 'a'), true);
    auto archive = std::make_unique<ZipArchive>();
    ASSERT_TRUE(ZipTestSupport::open(*archive, builder.write(folder.file(u"a.zip"_s))));
    auto *receiver = new RecordingMessenger;
    QPointer<ZipThread> worker = new ZipThread;
    worker->Decompress(std::move(archive), FolderItem(folder.makeFolder(u"dest"_s)), true, receiver);
    EXPECT_EQ(receiver->names(), QStringList { u"Decompression_Started"_s });
    delete receiver; // the window closed
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(worker.isNull());
    EXPECT_EQ(folder.read(u"dest/a.txt"_s), QByteArray(100000, 'a'));
}

namespace {

// Packs `items` into a new archive at `zipPath` on a worker and waits until it has deleted itself.
void pack(const QString &zipPath, const std::vector<FolderItem> &items, RecordingMessenger &receiver)
{
    auto archive = std::make_unique<ZipArchive>();
    ASSERT_TRUE(archive->Open(FolderItem(zipPath), true, ZipArchive::EncodedAsUnicode(), false, false));
    auto *worker = new ZipThread;
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    worker->Compress(std::move(archive), items, 0, 0, true, &receiver);
    loop.exec();
    for (const auto &m : receiver.messages)
        EXPECT_TRUE(m.onMainThread) << m.name.toStdString();
}

} // namespace

// Packing reports as unpacking does, and the release adds nothing after a success.
TEST(ZipThread, ASuccessfulPackingReportsInOrder)
{
    TempFolder folder;
    folder.write(u"book/MIMETYPE"_s, "application/epub+zip");
    folder.write(u"book/content/chapter.html"_s, QByteArray("<p>text</p>\n").repeated(20000));
    folder.write(u"book/content/empty.txt"_s, {});
    RecordingMessenger receiver;
    const QString zipPath = folder.file(u"out/book.zip"_s);
    folder.makeFolder(u"out"_s);
    pack(zipPath, { FolderItem(folder.file(u"book/MIMETYPE"_s)), FolderItem(folder.file(u"book/content"_s)) },
         receiver);

    const QStringList names = receiver.names();
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.first(), u"Compression_Started"_s);
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList { u"ZipThread_Progress"_s, u"ZipThread_Finished"_s }));
    EXPECT_EQ(itemOf(receiver.last(u"ZipThread_Finished"_s)->value), FolderItem(folder.file(u"out"_s)));
    const QVariantMap record = receiver.last(u"ZipThread_Progress"_s)->value.toMap();
    EXPECT_EQ(record.value(u"mTotalBytes"_s).toLongLong(), 20 + 12 * 20000);

    ZipArchive archive;
    ASSERT_TRUE(ZipTestSupport::open(archive, zipPath));
    EXPECT_EQ(archive.AllEntriesAsRawPaths(),
              (QStringList { u"MIMETYPE"_s, u"content/"_s, u"content/chapter.html"_s, u"content/empty.txt"_s }));
    EXPECT_EQ(archive.Entry(1)->CompressionMethod(), 0); // "mimetype" is never compressed
    EXPECT_EQ(archive.Entry(3)->CompressionMethod(), 8);
    QByteArray output;
    EXPECT_EQ(ZipTestSupport::run(u"unzip"_s, { u"-t"_s, zipPath }, folder.path(), &output), 0) << output.toStdString();
}

TEST(ZipThread, AFailedPackingStopsAtTheFailingItem)
{
    TempFolder folder;
    folder.write(u"first.txt"_s, "first");
    RecordingMessenger receiver;
    const QString zipPath = folder.file(u"out.zip"_s);
    pack(zipPath, { FolderItem(folder.file(u"first.txt"_s)), FolderItem(folder.file(u"missing.txt"_s)) }, receiver);

    const QStringList names = receiver.names();
    EXPECT_EQ(names.first(), u"Compression_Started"_s);
    EXPECT_FALSE(names.contains(u"ZipThread_Finished"_s));
    EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString(), u"Opening the source data stream failed"_s);
    EXPECT_EQ(names.last(), u"Error"_s);
    EXPECT_EQ(itemOf(receiver.messages.back().value), FolderItem(folder.path()));
    // The entries added before the failure are written; the archive is complete and readable.
    ZipArchive archive;
    ASSERT_TRUE(ZipTestSupport::open(archive, zipPath));
    EXPECT_EQ(archive.AllEntriesAsRawPaths(), QStringList { u"first.txt"_s });
}

namespace {

// A worker whose monitor asks every operation to stop, as a window's Stop button would.
class AbortingZipThread : public ZipThread
{
public:
    void ZipProgress(ZipEntry *entry, qint64 total, qint64 done, bool &abort) override
    {
        ZipThread::ZipProgress(entry, total, done, abort);
        abort = true;
    }
};

// Runs `worker` to its end (it deletes itself) with `start`.
void runToEnd(ZipThread *worker, const std::function<void(ZipThread *)> &start, RecordingMessenger &receiver)
{
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    start(worker);
    loop.exec();
    for (const auto &m : receiver.messages)
        EXPECT_TRUE(m.onMainThread) << m.name.toStdString();
}

} // namespace

// A receiver acts on a run's result, so every run ends in exactly one: "Uncompressed" or
// "ZipThread_Finished" after a success, "Error" after any failure, and it is the last message.
TEST(ZipThread, EveryRunEndsInExactlyOneResult)
{
    const QStringList results { u"Uncompressed"_s, u"Uncompressed_Finished"_s, u"ZipThread_Finished"_s, u"Error"_s };
    struct Case
    {
        const char *name;
        std::function<QString(TempFolder &)> makeArchive; // empty: pack instead
        bool aborting;
        QString result;
        std::optional<QString> errorText; // the one "ZipThread_Error", if any
    };
    const auto good = [](TempFolder &folder) {
        ZipBuilder builder;
        builder.addFolder("site/");
        builder.add("site/index.html", QByteArray("<p>page</p>\n").repeated(5000), true);
        return builder.write(folder.file(u"a.zip"_s));
    };
    const QList<Case> cases = {
        { "success", good, false, u"Uncompressed"_s, std::nullopt },
        // Its top item is the destination itself, so there is no top name; still a success.
        { "top entry \"./\"",
          [](TempFolder &folder) {
              ZipBuilder builder;
              builder.addFolder("./");
              builder.add("a.txt", "a");
              return builder.write(folder.file(u"a.zip"_s));
          },
          false, u"Uncompressed"_s, std::nullopt },
        { "failing entry",
          [](TempFolder &folder) {
              ZipBuilder builder;
              builder.add("ok.txt", "fine");
              builder.add("bad.txt", "damaged data").crc = 7;
              return builder.write(folder.file(u"a.zip"_s));
          },
          false, u"Error"_s, u"Extraction of \"bad.txt\" failed: Damaged"_s },
        { "empty archive", [](TempFolder &folder) { return ZipBuilder().write(folder.file(u"a.zip"_s)); }, false,
          u"Error"_s, QString() },
        { "abort", good, true, u"Error"_s, u"Extraction of \"site/index.html\" failed: Aborted"_s },
        { "packing", nullptr, false, u"ZipThread_Finished"_s, std::nullopt },
        { "aborted packing", nullptr, true, u"Error"_s, u"Aborted"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RecordingMessenger receiver;
        ZipThread *worker = c.aborting ? new AbortingZipThread : new ZipThread;
        auto archive = std::make_unique<ZipArchive>();
        if (c.makeArchive) {
            ASSERT_TRUE(ZipTestSupport::open(*archive, c.makeArchive(folder)));
            const FolderItem dest(folder.makeFolder(u"dest"_s));
            runToEnd(
                worker, [&](ZipThread *w) { w->Decompress(std::move(archive), dest, true, &receiver); }, receiver);
        } else {
            folder.write(u"in/page.html"_s, QByteArray("<p>page</p>\n").repeated(5000));
            ASSERT_TRUE(archive->Open(FolderItem(folder.file(u"out.zip"_s)), true, ZipArchive::EncodedAsUnicode(),
                                      false, false));
            runToEnd(
                worker,
                [&](ZipThread *w) {
                    w->Compress(std::move(archive), { FolderItem(folder.file(u"in/page.html"_s)) }, 0, 0, true,
                                &receiver);
                },
                receiver);
        }

        ASSERT_FALSE(receiver.messages.empty());
        EXPECT_EQ(receiver.messages.back().name, c.result);
        if (c.result == u"Uncompressed") {
            EXPECT_TRUE(itemOf(receiver.messages.back().value).Exists());
        }
        EXPECT_EQ(std::count_if(receiver.messages.begin(), receiver.messages.end(),
                                [&](const auto &m) { return results.contains(m.name); }),
                  1)
            << receiver.names().join(u' ').toStdString();
        const auto errors = std::count_if(receiver.messages.begin(), receiver.messages.end(),
                                          [](const auto &m) { return m.name == u"ZipThread_Error"; });
        EXPECT_EQ(errors, c.errorText ? 1 : 0);
        if (c.errorText && errors == 1) {
            EXPECT_EQ(receiver.last(u"ZipThread_Error"_s)->value.toString(), *c.errorText);
        }
    }
}
