/*
 * Tries to upload four kinds of path that cannot be read as a regular file and expects each to
 * fail without a STOR reaching the server. Every row of the table gets a new folder and a child
 * process in which server and client run together. The child reports through its exit code: 0 for
 * the expected failure, 2 for no login, 3 for no outcome in time and 4 for a wrong outcome.
 */
#include "ftp/UploadAction.h"

#include "ftp/FTPSocket.h"
#include "tests/ftp/ScriptedServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

struct Unsendable
{
    // Shown in the trace of a failing row, as all rows share one test.
    const char *what;
    // Makes `path` something that cannot be sent as a file.
    bool (*make)(const TempFolder &local, const QString &path);
    // Text that the failure message must contain, besides the path.
    const char *reason;
};

// The missing case creates nothing and just returns true. The looping link points to itself, so
// following it never reaches a file.
const Unsendable kUnsendable[] = {
    { "missing", [](const TempFolder &, const QString &) { return true; }, "No such file or directory" },
    { "FIFO",
      [](const TempFolder &, const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; },
      "it is not a regular file" },
    { "folder", [](const TempFolder &local, const QString &) { return !local.makeFolder(u"page.html"_s).isEmpty(); },
      "it is not a regular file" },
    { "looping link", [](const TempFolder &, const QString &path) { return QFile::link(path, path); },
      "Too many levels of symbolic links" },
};

} // namespace

// A local file that cannot be read must fail its upload before the STOR, which would replace the
// server's copy with nothing; opening a FIFO must not wait for a writer.
TEST(UploadAction, ALocalFileThatCannotBeReadFailsBeforeTheStore)
{
    for (const Unsendable &test : kUnsendable) {
        SCOPED_TRACE(test.what);
        TempFolder local;
        const QString path = local.file(u"page.html"_s);
        ASSERT_TRUE(test.make(local, path));
        // An open that blocks on the FIFO would keep the lambda from returning, so the time limit
        // is applied from outside, to the whole child.
        const std::optional<int> code = RunInBoundedChild(
            [&] {
                ScriptedServer server;
                FTPSocket socket;
                socket.SetTimeout(10);
                bool loggedIn = false;
                FTPResponsePtr failure;
                bool sent = false;
                socket.onLoggedIn = [&] { loggedIn = true; };
                socket.onProtocolError = [&](const FTPResponsePtr &reply) { failure = reply; };
                socket.onFileComplete = [&](const QString &, const FolderItem &, const QByteArray &, bool, bool, bool,
                                            bool) { sent = true; };
                socket.Login(u"127.0.0.1"_s, server.Port(), u"user"_s, u"pw"_s);
                if (!WaitFor([&] { return loggedIn; }))
                    return 2;
                socket.UploadFile(FolderItem(path), u"/page.html"_s, true, false);
                // Success ends the wait too, so a file sent by mistake gives code 4 rather than a
                // timeout.
                if (!WaitFor([&] { return failure || sent; }, 8000))
                    return 3;
                const bool named = failure && failure->Message().contains(path) &&
                    failure->Message().contains(QString::fromLatin1(test.reason));
                // Looks for STOR anywhere in the received lines, so even a store that was begun
                // and then failed counts.
                const bool stored = !server.received.filter(u"STOR"_s).isEmpty();
                return named && !stored && !sent ? 0 : 4;
            },
            std::chrono::seconds(30));
        // No value means the child gave no exit code, which is kept apart from a wrong result.
        ASSERT_TRUE(code.has_value()) << "the upload did not end";
        EXPECT_EQ(*code, 0);
    }
}
