/*
 * Checks line-end conversion in TransferSocket and the timing of uploads through FTPSocket. The
 * conversion tests feed text in chunks, since a line end can be split between two reads. The
 * upload test holds back the server's 1xx reply, looks for activity on the data connection, then
 * releases the reply and compares what was stored.
 */
#include "ftp/TransferSocket.h"

#include "ftp/FTPSocket.h"
#include "tests/ftp/ScriptedServer.h"
#include "tests/ftp/WaitFor.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The flag is carried from chunk to chunk, so "\r" at the end of one and "\n" at the start of the
// next count as a single line end.
QByteArray Upload(const QList<QByteArray> &chunks)
{
    bool trailer = false;
    QByteArray sent;
    for (const QByteArray &chunk : chunks)
        sent += TransferSocket::ToNetwork(chunk, trailer);
    return sent;
}

QByteArray Download(const QList<QByteArray> &chunks)
{
    bool pending = false;
    QByteArray stored;
    for (const QByteArray &chunk : chunks)
        stored += TransferSocket::FromNetwork(chunk, pending);
    // A "\r" that ends a chunk is held back until the next byte shows whether it belongs to a
    // "\r\n"; at the end of the data the caller has to add it.
    if (pending)
        stored += '\r';
    return stored;
}

} // namespace

TEST(TransferSocket, TextUploadSendsNetworkLineEnds)
{
    EXPECT_EQ(Upload({ "a\r\nb" }), QByteArray("a\r\nb"));
    EXPECT_EQ(Upload({ "a\r", "\nb" }), QByteArray("a\r\nb"));
    // A bare "\n" and a bare "\r" each become "\r\n" on upload.
    EXPECT_EQ(Upload({ "a\nb\rc" }), QByteArray("a\r\nb\r\nc"));
    EXPECT_EQ(Upload({ "x\r", "\n", "y" }), QByteArray("x\r\ny"));
    EXPECT_EQ(Upload({ "\n\n" }), QByteArray("\r\n\r\n"));
}

TEST(TransferSocket, TextDownloadStoresLocalLineEnds)
{
    EXPECT_EQ(Download({ "a\r\nb" }), QByteArray("a\nb"));
    EXPECT_EQ(Download({ "a\r", "\nb" }), QByteArray("a\nb"));
    // Only the second "\r" pairs with the "\n"; the first is kept as data.
    EXPECT_EQ(Download({ "a\r", "\r", "\nb" }), QByteArray("a\r\nb"));
    EXPECT_EQ(Download({ "lone\rcr\nlf" }), QByteArray("lone\rcr\nlf"));
    EXPECT_EQ(Download({ "ends\r" }), QByteArray("ends\r"));
}

namespace {

struct UploadCase
{
    const char *what;
    QByteArray content;
};

void PrintTo(const UploadCase &upload, std::ostream *out)
{
    *out << upload.what;
}

class TransferSocketUpload : public testing::TestWithParam<UploadCase>
{
};

} // namespace

// The server may take the data connection for the transfer only when it answers the STOR: bytes
// sent, or a close, before its 1xx reply would be lost or leave it waiting for another connection.
TEST_P(TransferSocketUpload, NothingHappensOnTheDataConnectionBeforeThe1xxReply)
{
    TempFolder local;
    const FolderItem file(local.write(u"page.html"_s, GetParam().content));
    ScriptedServer server;
    // Has to be set before the STOR arrives, which is when the server decides whether to hold its
    // reply.
    server.holdPreliminary = true;
    FTPSocket socket;
    socket.SetTimeout(10);
    bool loggedIn = false;
    // Collects every outcome, so a transfer that reported both success and failure, or success
    // twice, would not match the single entry expected below.
    QStringList ends;
    socket.onLoggedIn = [&] { loggedIn = true; };
    socket.onFileComplete = [&](const QString &path, const FolderItem &, const QByteArray &, bool, bool, bool, bool) {
        ends << u"sent "_s + path;
    };
    socket.onProtocolError = [&](const FTPResponsePtr &reply) { ends << u"failed "_s + reply->Text(); };
    socket.Login(u"127.0.0.1"_s, server.Port(), u"user"_s, u"pw"_s);
    ASSERT_TRUE(WaitFor([&] { return loggedIn; }));
    socket.UploadFile(file, u"/page.html"_s, true, false);
    ASSERT_TRUE(WaitFor([&] { return server.received.contains(u"STOR page.html"_s); }));
    // Time for a client that does not wait to send or close.
    WaitFor([&] { return !server.earlyData.isEmpty(); }, 500);
    // Neither bytes nor a close may have been seen; for the empty file the early close is the
    // likelier slip.
    EXPECT_EQ(server.earlyData, QStringList());
    server.SendPreliminary();
    ASSERT_TRUE(WaitFor([&] { return !ends.isEmpty(); }, 8000));
    EXPECT_EQ(ends, QStringList { u"sent /page.html"_s });
    EXPECT_TRUE(server.storeFinished);
    EXPECT_EQ(server.dataReceived, GetParam().content);
}

// The large file is 3 << 20, or 3145728 bytes.
INSTANTIATE_TEST_SUITE_P(Files, TransferSocketUpload,
                         testing::Values(UploadCase { "empty", QByteArray() }, UploadCase { "small", "<p>page</p>\n" },
                                         UploadCase { "large", QByteArray(3 << 20, 'x') }),
                         [](const testing::TestParamInfo<UploadCase> &info) { return std::string(info.param.what); });
