#include "ftp/TransferSocket.h"

#include <gtest/gtest.h>

namespace {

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
    if (pending)
        stored += '\r';
    return stored;
}

} // namespace

TEST(TransferSocket, TextUploadSendsNetworkLineEnds)
{
    EXPECT_EQ(Upload({ "a\r\nb" }), QByteArray("a\r\nb"));
    EXPECT_EQ(Upload({ "a\r", "\nb" }), QByteArray("a\r\nb"));
    EXPECT_EQ(Upload({ "a\nb\rc" }), QByteArray("a\r\nb\r\nc"));
    EXPECT_EQ(Upload({ "x\r", "\n", "y" }), QByteArray("x\r\ny"));
    EXPECT_EQ(Upload({ "\n\n" }), QByteArray("\r\n\r\n"));
}

TEST(TransferSocket, TextDownloadStoresLocalLineEnds)
{
    EXPECT_EQ(Download({ "a\r\nb" }), QByteArray("a\nb"));
    EXPECT_EQ(Download({ "a\r", "\nb" }), QByteArray("a\nb"));
    EXPECT_EQ(Download({ "a\r", "\r", "\nb" }), QByteArray("a\r\nb"));
    EXPECT_EQ(Download({ "lone\rcr\nlf" }), QByteArray("lone\rcr\nlf"));
    EXPECT_EQ(Download({ "ends\r" }), QByteArray("ends\r"));
}
