// The update version feed: the server's answer as the version check reads it, then its version
// compared both ways and its download addresses chosen from, as the check's result handler does.
#include "fuzz/FuzzSeeds.h"
#include "update/OnOpenVersionCheck.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// Hands an answer to the check as its socket would, with no network.
class FeedReader : public MacPADVersionCheckSocket
{
public:
    int Read(const QByteArray &content, int status)
    {
        int code = -1;
        onFinished = [&code](int result) { code = result; };
        pCurrentVersion = u"1.0"_s;
        PageReceived(u"https://127.0.0.1/pads/pagelark.plist"_s, status, InternetHeaders(), content);
        onFinished = nullptr;
        return code;
    }
};

} // namespace

std::vector<QByteArray> FuzzSeeds()
{
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
        "<key>productName</key><string>Pagelark</string>\n"
        "<key>productVersion</key><string>2.0b10</string>\n"
        "<key>productReleaseNotes</key><string>Faster &amp; safer.\nFixes &lt;b&gt;.</string>\n"
        "<key>productPageURL</key><string>https://example.com/p?a=1&amp;b=2</string>\n"
        "<key>productDownloadURL</key><array><string>https://example.com/u.dmg</string>\n"
        "<string>https://example.com/u.ZIP</string></array>\n"
        "<key>productDownloadSignature</key><array><string>c2lnMQ==</string><string>c2lnMg==</string></array>\n"
        "</dict></plist>\n",
        "<?xml?><key>productVersion</key><string>1.0.0-beta.007</string>",
        "junk before <?xml version=\"1.0\"?><key>productVersion</key><string></string>"
        "<key>productDownloadURL</key><array><string>a</string><string></array>",
        "<?xml version=\"1.0\"?><key>productVersion</key><string> 1..00a&amp;lt;9",
        "not a feed",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_versionfeed";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);

    FeedReader reader;
    const int code = reader.Read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), 200);
    if (code != 0 && code != 5)
        return 0;
    const QString version = reader.NewVersion();
    // The comparison must be a strict order: never newer both ways.
    if (MacPADVersionCheckSocket::compareVersion(version, u"1.0"_s) &&
        MacPADVersionCheckSocket::compareVersion(u"1.0"_s, version))
        __builtin_trap();
    QStringList urls;
    for (int i = 0; i < reader.DownloadURLCount(); ++i)
        urls << reader.DownloadURL(i);
    const int chosen = OnOpenVersionCheck::ChooseDownload(urls);
    reader.DownloadSignature(chosen);
    return 0;
}
