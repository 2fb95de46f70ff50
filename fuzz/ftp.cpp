// FTP reply and listing parsing: the first byte picks which; the rest is the server's text.
#include "ftp/FTPListing.h"
#include "ftp/FTPModule.h"
#include "ftp/FTPResponse.h"
#include "fuzz/FuzzSeeds.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

std::vector<QByteArray> FuzzSeeds()
{
    return {
        "R220-Welcome\r\n to the server\r\n220 Ready\r\n257 \"/a \"\"quoted\"\" dir\" is current\r\n"
        "227 Entering Passive Mode (127,0,0,1,200,10)\r\n",
        "L-rw-r--r-- 1 user group 1234 Jan 5 12:34 index.html\r\n"
        "drwxr-xr-x 2 user group 4096 Dec 31 2019 Site\r\n"
        "lrwxrwxrwx 1 user group 9 Feb 29 00:00 link -> index.html\r\n"
        "total 12\r\n",
        "L01-05-20  12:34PM       <DIR>          Site\r\n01-05-20  12:34PM                 1234 index.html\r\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte there is nothing to select by, and size - 1 would wrap round.
    if (size == 0)
        return 0;
    // Latin-1 maps each byte to one character, so any input decodes.
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    // Any byte other than L leads to the reply branch; the seed for it uses R.
    if (data[0] == 'L') {
        // A fixed clock keeps runs repeatable for dates without a year; 2024 is a leap year, so
        // the seed's Feb 29 exists in it.
        static const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
        FTPListing listing(u"/dir"_s, text, now);
        for (int i = 0; i < listing.Count(); ++i)
            listing.Item(i)->Path();
        FTPListing visible(listing, true);
        return 0;
    }
    // A text ending in CRLF leaves an empty last piece, so the reply parser meets an empty line as
    // well.
    for (const QString &line : text.split(u"\r\n"_s)) {
        FTPResponse reply(line);
        reply.Text();
        FTPModule::DirectoryFromResponse(reply.Message());
    }
    return 0;
}
