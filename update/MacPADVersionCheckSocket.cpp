/*
 * Fetches a version feed over https, picks its values out by plain text search rather than with an
 * XML parser, and decides whether the version it offers is newer than the one given. CheckVersion
 * vets its arguments and starts the request; the answer comes back through PageReceived, or a
 * failure through Error or TimedOut. Each of these ends in returnError, for good results as well,
 * which stores the message, closes the connection and passes a code to onFinished. The version,
 * notes and download lists stay in members, to be read once that callback has come.
 */
#include "update/MacPADVersionCheckSocket.h"

#include "update/CheckVersionStrings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int kNumber = 1;
constexpr int kText = 2;
constexpr int kPeriod = 3;

// Position of `find` at or after `from`, ignoring case; -1 when absent.
qsizetype Find(const QString &text, const QString &find, qsizetype from)
{
    // A negative `from` gives -1, so searches can be chained: when one tag is missing, each search
    // that starts from its position misses too.
    return from < 0 ? -1 : text.indexOf(find, from, Qt::CaseInsensitive);
}

// The text between `open` after `key` and the next `close`, or false when one of the three is missing.
bool ValueAfterKey(const QString &text, const QString &key, QString &value)
{
    const qsizetype keyAt = Find(text, key, 0);
    const qsizetype stringAt = Find(text, u"<string>"_s, keyAt);
    if (keyAt < 0 || stringAt < 0)
        return false;
    // 8 is the length of "<string>".
    const qsizetype start = stringAt + 8;
    const qsizetype end = Find(text, u"<"_s, start);
    if (end < 0)
        return false;
    // `value` is written only on success; on false the caller picks its own fallback.
    value = MacPADVersionCheckSocket::translateEntities(text.mid(start, end - start));
    return true;
}

// The strings of the array after `key`, in order.
QStringList ArrayAfterKey(const QString &text, const QString &key)
{
    QStringList values;
    const qsizetype keyAt = Find(text, key, 0);
    const qsizetype arrayAt = Find(text, u"<array>"_s, keyAt);
    const qsizetype arrayEnd = arrayAt < 0 ? -1 : Find(text, u"</array>"_s, arrayAt + 7);
    if (keyAt < 0 || arrayAt < 0 || arrayEnd < 0)
        return values;
    // Cutting the section out first keeps the loop from running into the strings of a later array.
    // 7 is the length of "<array>".
    const QString section = text.mid(arrayAt + 7, arrayEnd - arrayAt - 7);
    qsizetype open = Find(section, u"<string>"_s, 0);
    qsizetype close = open < 0 ? -1 : Find(section, u"</string>"_s, open + 8);
    while (open >= 0 && close >= 0) {
        // An empty element is kept as an empty string, so the positions of those after it do not
        // shift.
        values << MacPADVersionCheckSocket::translateEntities(section.mid(open + 8, close - open - 8));
        open = Find(section, u"<string>"_s, close);
        close = open < 0 ? -1 : Find(section, u"</string>"_s, open + 8);
    }
    return values;
}

// Compares two runs of digits by value, with no limit on their length.
int CompareNumbers(QString a, QString b)
{
    // One digit is always left, so "000" becomes "0" and still compares as a number.
    while (a.size() > 1 && a.startsWith(u'0'))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(u'0'))
        b.remove(0, 1);
    // Without leading zeros the longer run is the larger value: "010" against "9" becomes "10"
    // against "9" and gives 1. At equal length, text order is number order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

MacPADVersionCheckSocket::MacPADVersionCheckSocket(QObject *parent)
    : TimeOutSocket(parent)
{
    SetTransferTimeOut(kFeedTransferTimeOut);
    SetMaximumSize(kLargestFeed);
    SetDeadline(kFeedDeadline);
}

void MacPADVersionCheckSocket::CheckVersion(const QString &url, const QString &currentVersion)
{
    // Both versions are lowered, this one here and the feed's in PageReceived, so "1.0B2" and
    // "1.0b2" count as equal.
    pCurrentVersion = currentVersion.toLower();
    pNewVersion.clear();
    pReleaseNotes.clear();
    pErrorMessage.clear();
    pSocketError = 0;
    if (url.isEmpty()) {
        // A refused argument calls onFinished before CheckVersion returns, so the callback has to
        // be set beforehand.
        returnError(1, u"URL was not given"_s);
        return;
    }
    if (currentVersion.isEmpty()) {
        returnError(1, u"Current version was not given"_s);
        return;
    }
    // The answer decides what gets installed: it must come from the maker's server as proven by TLS.
    const QUrl address(url);
    if (!address.isValid() || address.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 ||
        address.host().isEmpty()) {
        returnError(1, u"URL is not an https address"_s);
        return;
    }
    Get(url, FolderItem(), kConnectTimeOut);
}

void MacPADVersionCheckSocket::PageReceived(const QString &, int status, const InternetHeaders &,
                                            const QByteArray &content)
{
    if (status < 200 || status > 299) {
        returnError(3, QString::number(status) + u" error returned from server"_s);
        return;
    }
    const QString whole = QString::fromUtf8(content);
    const qsizetype xmlAt = Find(whole, u"<?xml"_s, 0);
    if (xmlAt < 0) {
        returnError(3, u"File was not valid XML"_s);
        return;
    }
    // Whatever precedes the XML declaration is dropped, and the positions below count from the
    // declaration.
    const QString text = whole.mid(xmlAt);

    // The brackets around the key make it match only as the whole content of an element, not as
    // part of a longer name.
    const qsizetype versionKey = Find(text, u">productVersion<"_s, 0);
    if (versionKey < 0) {
        returnError(4, u"productVersion tag was not found"_s);
        return;
    }
    const qsizetype stringAt = Find(text, u"<string>"_s, versionKey);
    if (stringAt < 0) {
        returnError(4, u"string key after productVersion tag was not found"_s);
        return;
    }
    const qsizetype end = Find(text, u"<"_s, stringAt + 8);
    if (end < 0) {
        returnError(4, u"The closing tag for the version string was not found"_s);
        return;
    }
    pNewVersion = translateEntities(text.mid(stringAt + 8, end - stringAt - 8)).toLower();

    // Notes, page and downloads may be missing without failing the check. They are filled in
    // before the comparison because returnError runs the callback at once, and its handler may
    // read them.
    if (!ValueAfterKey(text, u">productReleaseNotes<"_s, pReleaseNotes))
        pReleaseNotes = CheckVersionStrings::kReleaseNotesUnavailable();
    if (!ValueAfterKey(text, u">productPageURL<"_s, pProductPageURL))
        pProductPageURL.clear();
    pDownloadURLs = ArrayAfterKey(text, u">productDownloadURL<"_s);
    pDownloadSignatures = ArrayAfterKey(text, u">productDownloadSignature<"_s);

    if (compareVersion(pNewVersion, pCurrentVersion))
        returnError(5, u"New version found"_s);
    else
        returnError(0, u"No new version"_s);
}

void MacPADVersionCheckSocket::Error(int code)
{
    TimeOutSocket::Error(code);
    pSocketError = code;
    if (code == kAnswerTooLarge) {
        returnError(3, u"The answer is larger than a feed can be"_s);
        return;
    }
    // Our client raises no error after a complete answer, so a dropped connection (102) is a
    // failure like any other.
    returnError(2, u"Socket error "_s + QString::number(code));
}

void MacPADVersionCheckSocket::TimedOut()
{
    TimeOutSocket::TimedOut();
    returnError(2, u"Socket error: the connection timed out"_s);
}

// Codes: 0 no new version, 1 a bad argument, 2 a connection failure, 3 an unusable answer, 4 no
// version in the feed, 5 a new version. Closing comes before the callback, so a handler that
// starts another check does not have its new connection closed on return.
void MacPADVersionCheckSocket::returnError(int code, const QString &message)
{
    pErrorMessage = message;
    Close();
    Finished(code);
}

void MacPADVersionCheckSocket::callFinishedSuccess()
{
    Finished(5);
}

void MacPADVersionCheckSocket::Finished(int code)
{
    if (onFinished)
        onFinished(code);
}

QString MacPADVersionCheckSocket::DownloadURL(int index) const
{
    return index < 0 || index >= pDownloadURLs.size() ? QString() : pDownloadURLs[index];
}

// An index past the end gives an empty string, as when the feed lists fewer signatures than URLs.
QString MacPADVersionCheckSocket::DownloadSignature(int index) const
{
    return index < 0 || index >= pDownloadSignatures.size() ? QString() : pDownloadSignatures[index].trimmed();
}

QString MacPADVersionCheckSocket::translateEntities(const QString &text)
{
    QString result = text;
    result.replace(u"&lt;"_s, u"<"_s, Qt::CaseInsensitive);
    result.replace(u"&gt;"_s, u">"_s, Qt::CaseInsensitive);
    result.replace(u"&quot;"_s, u"\""_s, Qt::CaseInsensitive);
    // The ampersand goes last: "&amp;lt;" must become the text "&lt;", and replacing it first
    // would turn that into "<".
    result.replace(u"&amp;"_s, u"&"_s, Qt::CaseInsensitive);
    return result;
}

int MacPADVersionCheckSocket::getCharType(const QString &text)
{
    if (text == u"."_s)
        return kPeriod;
    if (text == u"0"_s)
        return kNumber;
    // A leading run of digits with a value other than zero.
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    for (qsizetype i = 0; i < digits; ++i) {
        if (text[i] != u'0')
            return kNumber;
    }
    return kText;
}

// Cuts a version where the kind of character changes: "1.10b2" gives "1", ".", "10", "b", "2".
// Each period stands alone, even next to another. An empty version gives one empty part, so the
// list always has a first part to compare.
void MacPADVersionCheckSocket::splitVersion(const QString &version, QStringList &parts)
{
    parts.clear();
    QString current = version.left(1);
    int previous = getCharType(current);
    for (qsizetype i = 1; i < version.size(); ++i) {
        const QString character = version.mid(i, 1);
        const int type = getCharType(character);
        if (type != previous || previous == kPeriod) {
            parts << current;
            current = character;
        } else {
            current += character;
        }
        previous = type;
    }
    parts << current;
}

bool MacPADVersionCheckSocket::compareVersion(const QString &newVersion, const QString &currentVersion)
{
    QStringList n;
    QStringList c;
    splitVersion(newVersion, n);
    splitVersion(currentVersion, c);
    const qsizetype k = qMin(n.size(), c.size()) - 1;
    for (qsizetype i = 0; i <= k; ++i) {
        const int ct = getCharType(c[i]);
        const int nt = getCharType(n[i]);
        // Where kinds differ, text ranks lowest, then a period, then a number: "1.b" is older than
        // "1.0".
        if (ct != nt) {
            if (nt == kText)
                return false;
            if (ct == kText)
                return true;
            return ct == kPeriod;
        }
        if (nt == kNumber) {
            const int order = CompareNumbers(n[i], c[i]);
            if (order != 0)
                return order > 0;
        } else if (nt == kText) {
            const int order = n[i].compare(c[i]);
            if (order != 0)
                return order > 0;
        }
    }
    // All shared parts are equal here, so the first extra part decides. Text marks a pre-release:
    // "1.0" is newer than "1.0b1". With a number or period the longer one is newer: "1.0.1" beats
    // "1.0".
    if (n.size() == c.size())
        return false;
    const QStringList &longer = n.size() > c.size() ? n : c;
    const int next = getCharType(longer[k + 1]);
    if (next == kText)
        return c.size() > n.size();
    return n.size() > c.size();
}
