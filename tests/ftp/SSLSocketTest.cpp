/*
 * Sends payloads of three sizes through an SSLSocket to a separate Python process that ends the
 * TLS connection and reports what it got. The sink first prints its port, the client then
 * connects, and after the close the sink prints one result line that is compared with the payload.
 * Sender drives itself from the socket's callbacks and leaves two flags for the test to wait on.
 */
#include "ftp/SSLSocket.h"

#include "tests/ftp/WaitFor.h"
#include "tests/support/FtpPeer.h"
#include "tests/support/TempFolder.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Starts TLS as soon as it is connected, sends its payload and closes gracefully.
class Sender : public SSLSocket
{
public:
    // Must be set before Connect, because Encrypted sends it without further prompting.
    QByteArray payload;
    bool closed = false;
    bool failed = false;

protected:
    void Connected() override { SetSecure(true); }
    void Encrypted() override
    {
        // The close is requested straight after the write, while a large payload can still be
        // queued, which is the case the test is after.
        Write(payload);
        CloseGracefully();
    }
    void Closed() override { closed = true; }
    void Error() override { failed = true; }
};

struct Payload
{
    const char *what;
    qsizetype size;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Payload &payload, std::ostream *out)
{
    *out << payload.what;
}

class SSLSocketClose : public testing::TestWithParam<Payload>
{
};

} // namespace

// A server that is strict about TLS takes a connection ended without close_notify for a cut one,
// and a close with bytes still queued loses them.
TEST_P(SSLSocketClose, DeliversEveryByteAndEndsTLSWithCloseNotify)
{
    TempFolder folder;
    FtpPeer::Certificate certificate;
    const QString error = FtpPeer::MakeCertificate(folder.path(), certificate);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QProcess sink;
    sink.start(
        u"/usr/bin/python3"_s,
        { QStringLiteral(PAGELARK_TEST_SUPPORT_DIR "/tls_sink.py"), certificate.certificateFile, certificate.keyFile });
    ASSERT_TRUE(sink.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return sink.canReadLine(); }, 15000));
    const QByteArray portLine = sink.readLine().trimmed();
    ASSERT_TRUE(portLine.startsWith("PORT ")) << portLine.toStdString();

    // The loop below fills every byte; for size 0 it does not run and the payload stays empty.
    QByteArray payload(GetParam().size, Qt::Uninitialized);
    // Gives a varying pattern, 0, 16, 32, 49 for the first four bytes, so shifted or damaged data
    // changes the hash.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 131) >> 3);
    Sender sender;
    sender.payload = payload;
    sender.SetPinnedFingerprint(certificate.fingerprint);
    sender.SetAddress(u"127.0.0.1"_s);
    sender.SetPort(portLine.mid(5).toInt());
    sender.Connect();
    // Waiting for either flag lets a failed connection end the test at once instead of after the
    // full minute.
    ASSERT_TRUE(WaitFor([&] { return sender.closed || sender.failed; }, 60000));
    EXPECT_TRUE(sender.closed);
    EXPECT_FALSE(sender.failed) << sender.LastErrorText().toStdString();

    // A sink that exits without a result also ends the wait; the line read is then empty, splits
    // into one field and fails the size check below.
    ASSERT_TRUE(WaitFor([&] { return sink.canReadLine() || sink.state() == QProcess::NotRunning; }, 30000));
    const QList<QByteArray> result = sink.readLine().trimmed().split(' ');
    sink.waitForFinished(5000);
    ASSERT_EQ(result.size(), 4) << result.join(' ').toStdString();
    EXPECT_EQ(result[1].toLongLong(), payload.size());
    EXPECT_EQ(result[2], QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(result[3], QByteArray("close_notify"));
}

// The large case is 20 << 20, or 20971520 bytes. The names become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Sizes, SSLSocketClose,
                         testing::Values(Payload { "empty", 0 }, Payload { "small", 100 },
                                         Payload { "large", 20 << 20 }),
                         [](const testing::TestParamInfo<Payload> &info) { return std::string(info.param.what); });
