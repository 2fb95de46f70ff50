/*
 * Turns a link and the address of the page holding it into one address by working on the text
 * alone, and for local pages into a FolderItem. The string form of ResolveRelativeURL cuts the
 * base back to its folder, then uses GoUpDirectory and GoToRoot to consume the leading steps of
 * the link. The FolderItem form calls it, decodes the result through GetFolderItemFromURL and
 * tests the final path against the site folder.
 */
#include "site/mURLs.h"

#include "app/FileCommands.h"
#include "framework/Text.h"

#include <QDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace mURLs {

namespace {

bool startsWith(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool remoteStart(const QString &url)
{
    const int scheme = Text::InStr(url, u"://"_s);
    return (scheme > 0 && scheme <= 8) || startsWith(url, u"www."_s);
}

bool isInside(const QString &path, const QString &folder)
{
    // The root is a case of its own because adding a slash to it would give "//". For other
    // folders that slash keeps siblings out: "/sites/ab" is not inside "/sites/a".
    if (folder == u"/")
        return path.startsWith(u'/');
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

int GetURLTypeID(const QString &url)
{
    struct Scheme
    {
        const char16_t *prefix;
        int type;
    };
    static const Scheme schemes[] = {
        { u"http:", 1 }, { u"https:", 1 },  { u"mailto:", 2 }, { u"javascript:", 3 },
        { u"news:", 4 }, { u"gopher:", 5 }, { u"ftp:", 6 },    { u"file:", 7 },
        { u"fax:", 0 },  { u"tel:", 0 },    { u"skype:", 0 },  { u"sip:", 0 },
    };
    for (const Scheme &scheme : schemes) {
        if (startsWith(url, QString::fromUtf16(scheme.prefix)))
            return scheme.type;
    }
    // A colon counts only before the query, so "a.html?t=10:30" is type 1 like a plain relative
    // path, while an unlisted scheme gives 0.
    return StripAllVariables(url).contains(u':') ? 0 : 1;
}

bool isFullURL(const QString &url)
{
    // Type 1 covers both web addresses and relative paths, so only that type needs the second
    // test.
    if (GetURLTypeID(url) != 1)
        return true;
    return remoteStart(url);
}

bool IsRemoteAddress(const QString &url)
{
    return remoteStart(url) && !startsWith(url, u"file://"_s);
}

QString StripAllVariables(const QString &url)
{
    const qsizetype question = url.indexOf(u'?');
    return question < 0 ? url : url.left(question);
}

QString StripURLPrefix(const QString &url)
{
    QString rest = url;
    const int scheme = Text::InStr(rest, u"://"_s);
    if (scheme > 0)
        rest = rest.mid(scheme + 2);
    if (startsWith(rest, u"www."_s))
        rest = rest.mid(4);
    return rest;
}

QString GetCurrentDirectoryName(const QString &url)
{
    if (url.endsWith(u'/'))
        return {};
    const qsizetype slash = url.lastIndexOf(u'/');
    return slash < 0 ? url : url.mid(slash + 1);
}

QString GoUpDirectory(const QString &url, bool keepRoot)
{
    if (StripAllVariables(url).endsWith(u"://"_s))
        return url;
    QString up = url.left(url.size() - 1);
    up.chop(GetCurrentDirectoryName(up).size());
    if (keepRoot && up.endsWith(u"://"_s))
        return url;
    return up;
}

QString GoToRoot(const QString &url)
{
    if (!IsRemoteAddress(url))
        return {};
    // The last URL on the way up whose next step leaves no "." behind.
    QString current = StripAllVariables(url);
    for (;;) {
        const QString up = GoUpDirectory(current, false);
        if (!up.contains(u'.') || up == current)
            return current;
        current = up;
    }
}

QString ReplaceWholeBase(const QString &url)
{
    QString current = url;
    do {
        const QString up = GoUpDirectory(current, false);
        if (up == current)
            break;
        current = up;
    } while (current.contains(u'.'));
    return current;
}

QString ResolveRelativeURL(const QString &relativeURL, const QString &baseURL)
{
    QString base = StripAllVariables(baseURL);
    QString relative = relativeURL;
    if (isFullURL(relative))
        return relative;

    QString separator;
    if (!base.endsWith(u'/')) {
        if (!base.isEmpty() && Text::EqualsIgnoringCase(base, GoToRoot(base)))
            separator = u"/"_s;
        else if (!base.contains(u'/'))
            base.clear();
        else
            base.chop(GetCurrentDirectoryName(base).size());
    }

    while (!relative.isEmpty() && (relative.startsWith(u'.') || relative.startsWith(u'/'))) {
        const QString head = relative.left(3);
        if (head == u"../") {
            const QString up = GoUpDirectory(base, false);
            const QString root = GoToRoot(base);
            if (root.toUtf8().size() <= up.toUtf8().size()) {
                base = up;
                relative = relative.mid(3);
                continue;
            }
            relative.remove(u"../"_s);
            break;
        }
        if (head.startsWith(u".."))
            break;
        // Tested before "./", which would leave a leading slash and send the link to the root.
        if (head == u".//") {
            relative = relative.mid(3);
            continue;
        }
        if (head.startsWith(u"./")) {
            relative = relative.mid(2);
            continue;
        }
        if (head.startsWith(u'.'))
            break;
        if (head.startsWith(u"//")) {
            base = ReplaceWholeBase(base);
            relative = relative.mid(2);
            break;
        }
        base = GoToRoot(base);
        relative = relative.mid(1);
        break;
    }

    relative.replace(u"/./"_s, u"/"_s);
    QStringList parts;
    for (const QString &part : relative.split(u'/')) {
        if (part == u".")
            continue;
        // Folds inner steps: "a/../b" gives "b", while a ".." with nothing before it to cancel is
        // kept.
        if (part == u"..") {
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    return base + separator + parts.join(u'/');
}

FolderItem ResolveRelativeURL(const QString &relative, const FolderItem &baseFile, const FolderItem &siteFolder)
{
    if (!FileCommands::FileIsOK(baseFile))
        return {};
    // Only addresses inside the site are followed: a page must not lead the program to other files.
    if (isFullURL(relative) || relative.startsWith(u'/'))
        return {};
    const FolderItem confine = siteFolder.IsNil() ? (baseFile.IsFolder() ? baseFile : baseFile.Parent()) : siteFolder;
    const QString base = FileCommands::GetLongAbsolutePath(baseFile);
    const QString resolved = ResolveRelativeURL(relative, base);
    // Too many ".." steps use up a local base and leave a path without its leading slash, which is
    // refused here.
    if (!resolved.startsWith(u'/') || !base.startsWith(u'/'))
        return {};
    const FolderItem item = GetFolderItemFromURL(resolved);
    // Tested on the finished path because percent escapes are decoded only in
    // GetFolderItemFromURL, where "%2e%2e" can still turn into a step upwards.
    if (item.IsNil() || !isInside(item.Path(), confine.Path()))
        return {};
    return item;
}

FolderItem GetFolderItemFromURL(const QString &url)
{
    if (IsRemoteAddress(url))
        return {};
    QString path = url;
    if (startsWith(path, u"file://"_s))
        path = path.mid(7);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    return FolderItem(QDir::cleanPath(path));
}

QString GetParentDirectory(const QString &path)
{
    const QStringList parts = path.split(u'/');
    return parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
}

QString GetURLFileName(const QString &url)
{
    const QString rest = StripURLPrefix(url);
    if (rest.endsWith(u'/'))
        return {};
    const QString last = rest.mid(rest.lastIndexOf(u'/') + 1);
    return startsWith(last, u"www."_s) ? QString() : last;
}

} // namespace mURLs
