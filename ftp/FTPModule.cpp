/*
 * Joins, splits and compares remote paths as plain strings, reads a folder out of a server reply
 * and formats sizes. Nothing here contacts a server: ChangeDirectories only builds the command for
 * its caller. Segments such as ".." are not resolved.
 */
#include "ftp/FTPModule.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString DropTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace

namespace FTPModule {

QString GetBefore(const QString &source, const QString &separator)
{
    const qsizetype at = source.indexOf(separator, 0, Qt::CaseInsensitive);
    // A match at 0 is treated like no match, as nothing stands before it. "a=b" with "=" gives
    // "a".
    return at <= 0 ? QString() : source.left(at);
}

QString GetAfter(const QString &source, const QString &separator)
{
    const qsizetype at = source.indexOf(separator, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : source.mid(at + separator.size());
}

QString Quote(const QString &text)
{
    return u'"' + text + u'"';
}

bool MatchDirectory(const QString &a, const QString &b)
{
    // Exact: on a case-sensitive server "Blog" and "blog" are two folders.
    return DropTrailingSlash(a) == DropTrailingSlash(b);
}

QString FormatBytes(double bytes)
{
    const QLocale locale;
    if (bytes < 1024)
        return locale.toString(qint64(std::llround(bytes))) + u"B"_s;
    // The unit is chosen before rounding, so 1048575 bytes still lands here and shows as "1024K".
    if (bytes < 1048576)
        return QString::number(qint64(std::llround(bytes / 1024))) + u"K"_s;
    if (bytes < 1073741824)
        return locale.toString(bytes / 1048576, 'f', 1).remove(locale.groupSeparator()) + u"MB"_s;
    return locale.toString(bytes / 1073741824, 'f', 1).remove(locale.groupSeparator()) + u"GB"_s;
}

QString ParentDirectory(const QString &path, const QString &current)
{
    const QString trimmed = DropTrailingSlash(path);
    const QStringList parts = trimmed.split(u'/');
    if (parts.size() == 2 && trimmed.startsWith(u'/'))
        return u"/"_s;
    if (parts.size() < 2 || trimmed.isEmpty())
        return current;
    // "/a/b/" is trimmed to "/a/b" and gives "/a"; "b/c" with current "/x" gives "/x/b".
    return RelativeToAbsolute(current, trimmed.left(trimmed.lastIndexOf(u'/')));
}

QString NameFromPath(const QString &path)
{
    const QString trimmed = DropTrailingSlash(path);
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString RelativeToAbsolute(const QString &base, const QString &path)
{
    if (path.startsWith(u'/'))
        return path;
    // An empty base still gets the slash, so "a" becomes "/a".
    return base.endsWith(u'/') ? base + path : base + u'/' + path;
}

QString DirectoryFromResponse(const QString &message)
{
    const qsizetype quote = message.indexOf(u'"');
    if (quote >= 0) {
        const qsizetype end = message.indexOf(u'"', quote + 1);
        // An opening quote without a closing one gives an empty string, not the rest of the
        // message.
        return end < 0 ? QString() : message.mid(quote + 1, end - quote - 1);
    }
    const qsizetype space = message.indexOf(u' ');
    return space < 0 ? message : message.left(space);
}

const QStringList &TextExtensions()
{
    static const QStringList extensions =
        u"txt cgi htm html shtml xml xsl php php3 js css asp java c cp cpp m h pl py rb sh"_s.split(u' ');
    return extensions;
}

bool IsTextFile(const QString &path)
{
    const QString name = NameFromPath(path);
    if (name.isEmpty())
        return false;
    const QString extension = name.mid(name.lastIndexOf(u'.') + 1);
    if (extension.isEmpty())
        return false;
    return TextExtensions().contains(extension, Qt::CaseInsensitive);
}

bool ChangeDirectories(const QString &target, const QString &current, FTPCommandPtr &command)
{
    // On this path `command` keeps its old value. The comparison is exact, so "/a/" against "/a"
    // still makes a CWD.
    if (target.isEmpty() || target == current)
        return false;
    command = std::make_shared<FTPCommand>(u"CWD"_s, target);
    return true;
}

} // namespace FTPModule
