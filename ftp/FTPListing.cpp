#include "ftp/FTPListing.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"

#include <QStringList>

using namespace Qt::StringLiterals;

FTPListing::FTPListing(const QString &path, const QString &text, const QDateTime &now)
    : myPath(path)
{
    Parse(text, now);
}

FTPListing::FTPListing(const QString &path)
    : myPath(path)
{
}

FTPListing::FTPListing(const FTPListing &listing, bool visible)
    : myPath(listing.myPath)
    , myText(listing.myText)
    , myValid(listing.myValid)
{
    for (const auto &item : listing.myItems)
        if (item->Visible() == visible)
            myItems.push_back(item);
}

void FTPListing::Parse(const QString &text, const QDateTime &now)
{
    myItems.clear();
    myText = text;
    // A line ends at LF or CR LF only: a CR may be part of a name, and a name must not make a line.
    QString normalized = text;
    normalized.replace(u"\r\n"_s, u"\n"_s);
    const QStringList lines = normalized.split(u'\n');
    const QString base = myPath.startsWith(u'/') ? myPath : QString();
    // A listing in a format we cannot read would otherwise put every remote name in the log.
    constexpr int kLoggedLines = 3;
    int rejected = 0;
    for (const QString &line : lines) {
        auto item = std::make_shared<FTPListItem>(line, base, now);
        if (item->IsValid()) {
            myItems.push_back(item);
            myValid = true;
        } else if (!line.isEmpty() && ++rejected <= kLoggedLines) {
            RuntimeExceptionPlus::DebugLog(u"FTPListing.Parse: newItem is not valid: "_s + line);
        }
    }
    if (rejected > kLoggedLines)
        RuntimeExceptionPlus::DebugLog(u"FTPListing.Parse: "_s + QString::number(rejected - kLoggedLines) +
                                       u" more lines not valid"_s);
}

FTPListItemPtr FTPListing::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(u"FTPListing.Item: "_s + QString::number(index));
    return myItems[size_t(index)];
}

std::shared_ptr<FTPListing> FTPListing::VisibleFiles() const
{
    return std::make_shared<FTPListing>(*this, true);
}

std::shared_ptr<FTPListing> FTPListing::InvisibleFiles() const
{
    return std::make_shared<FTPListing>(*this, false);
}
