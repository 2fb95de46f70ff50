// Feed reading: a site's "feed.xml" read for the site's identity.
#include "framework/RuntimeException.h"
#include "fuzz/FuzzSeeds.h"
#include "site/SiteFinder.h"

#include <QFile>
#include <QTemporaryDir>

std::vector<QByteArray> FuzzSeeds()
{
    // An Atom feed with an iWeb comment, an RSS feed, and a document that declares UTF-16 although
    // its bytes are not.
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
        "  <!-- made by iWeb -->\n  <id>urn:iweb:AAA</id>\n  <title>Site</title>\n</feed>\n",
        "<rss version=\"2.0\"><channel><title>T</title><link>http://x/</link></channel></rss>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a><b>&lt;x&gt;<![CDATA[y]]></b></a>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One folder serves the whole process, so the file in it is truncated for each input.
    static QTemporaryDir scratch;
    const QString path = scratch.path() + QStringLiteral("/feed.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // Closing flushes the buffered bytes, so that the reader, which is given only the path, finds
    // the whole input there.
    file.close();
    try {
        SiteFinder::ReadSiteIdentity(FolderItem(path), FolderItem(scratch.path()));
    } catch (const RuntimeException &) {
    }
    return 0;
}
