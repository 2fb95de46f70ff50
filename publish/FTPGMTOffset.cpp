#include "publish/FTPGMTOffset.h"

#include "app/RuntimeExceptionPlus.h"
#include "ftp/FTPModule.h"
#include "publish/PublishRules.h"

#include <cmath>

using namespace Qt::StringLiterals;

void FTPGMTOffset::GetGMTOffset(const QString &remotePath)
{
    CurrentDate = QDateTime::currentDateTime();
    FileName = u".wd"_s + QString::number(CurrentDate.toSecsSinceEpoch());
    myPath = remotePath;
    TimeOffsetInHours = kUnknown;
    myMeasured = false;
    Listing.reset();
    const QString marker = myPath.isEmpty() ? FileName : FTPModule::RelativeToAbsolute(myPath, FileName);
    UploadFile(QByteArray(" "), marker, false, true);
}

void FTPGMTOffset::FileComplete(const QString &, const FolderItem &, const QByteArray &, bool, bool, bool, bool)
{
    // The reference is the moment the store completed, so the transfer time does not count against the server.
    CurrentDate = QDateTime::currentDateTime();
    ListFiles(myPath, true);
}

FTPListItemPtr FTPGMTOffset::Measure(const FTPListing &listing, const QDateTime &stored)
{
    for (int i = 0; i < listing.Count(); ++i) {
        const FTPListItemPtr entry = listing.Item(i);
        if (entry->Name().compare(FileName, Qt::CaseInsensitive) != 0)
            continue;
        if (!entry->LastModified().isValid()) {
            TimeOffsetInHours = kUnknown;
            RuntimeExceptionPlus::DebugLog(u"Server Time Offset Can't be Determined"_s);
            return nullptr;
        }
        const double difference = double(entry->LastModified().secsTo(stored));
        RuntimeExceptionPlus::DebugLog(u"Server Time Offset "_s + QString::number(difference));
        TimeOffsetInHours = PublishRules::OffsetInHours(difference);
        if (std::abs(TimeOffsetInHours) > kMaxOffsetHours) {
            RuntimeExceptionPlus::DebugLog(u"Server Time Offset beyond any time zone, taken as unknown"_s);
            TimeOffsetInHours = kUnknown;
        }
        return entry; // the marker is deleted either way
    }
    return nullptr;
}

void FTPGMTOffset::ListReceived(const FTPListingPtr &listing, bool)
{
    if (!listing)
        return;
    Listing = listing;
    if (const FTPListItemPtr marker = Measure(*listing, CurrentDate)) {
        myMeasured = true;
        Delete(marker->Path(), false);
    }
}

void FTPGMTOffset::ProtocolError(const FTPResponsePtr &)
{
    // A failed store, listing or delete: the measurement cannot be trusted (a marker left behind
    // would also be published over on the next run).
    TimeOffsetInHours = kUnknown;
    Listing.reset();
}
