#include "publish/FTPGMTOffset.h"

#include "app/RuntimeExceptionPlus.h"
#include "ftp/FTPModule.h"
#include "publish/PublishRules.h"

#include <QRandomGenerator>

#include <cmath>

using namespace Qt::StringLiterals;

QString FTPGMTOffset::NewMarkerName(const FTPListing *before, QRandomGenerator &random)
{
    const auto taken = [before](const QString &name) {
        if (!before)
            return false;
        // Compared as the measure finds the marker again: ignoring case.
        for (int i = 0; i < before->Count(); ++i)
            if (before->Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const QString seconds = QString::number(QDateTime::currentSecsSinceEpoch());
    QString name;
    do
        name = u".wd"_s + seconds + u'-' + u"%1"_s.arg(random.generate64(), 16, 16, QChar(u'0'));
    while (taken(name));
    return name;
}

void FTPGMTOffset::GetGMTOffset(const QString &remotePath, const FTPListingPtr &before)
{
    CurrentDate = QDateTime::currentDateTime();
    FileName = NewMarkerName(before.get(), *QRandomGenerator::global());
    myPath = remotePath;
    TimeOffsetInHours = kUnknown;
    myMeasured = false;
    myStored = false;
    myDeleting = false;
    myDeleted = false;
    Listing.reset();
    myMarker = myPath.isEmpty() ? FileName : FTPModule::RelativeToAbsolute(myPath, FileName);
    UploadFile(QByteArray(" "), myMarker, false, true);
}

void FTPGMTOffset::DeleteMarker()
{
    // The marker's own path, not a listed name: nothing else on the server is removed.
    if (myDeleting || myMarker.isEmpty())
        return;
    myDeleting = true;
    Delete(myMarker, false);
}

void FTPGMTOffset::FileComplete(const QString &, const FolderItem &, const QByteArray &, bool, bool, bool, bool)
{
    // The reference is the moment the store completed, so the transfer time does not count against the server.
    CurrentDate = QDateTime::currentDateTime();
    myStored = true;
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
        return entry;
    }
    return nullptr;
}

void FTPGMTOffset::ListReceived(const FTPListingPtr &listing, bool)
{
    if (listing) {
        Listing = listing;
        myMeasured = Measure(*listing, CurrentDate) != nullptr;
    }
    // Also when the listing leaves it out, as servers that hide dot files do.
    DeleteMarker();
}

void FTPGMTOffset::DeleteSuccess(const QString &path, bool isDirectory)
{
    FTPQueue::DeleteSuccess(path, isDirectory);
    if (path == myMarker)
        myDeleted = true;
}

void FTPGMTOffset::ProtocolError(const FTPResponsePtr &response)
{
    FTPQueue::ProtocolError(response);
    // A failed store, listing or delete: the measurement cannot be trusted (a marker left behind
    // would also be published over on the next run).
    TimeOffsetInHours = kUnknown;
    Listing.reset();
    // A store that failed may have made the file all the same, and a failed listing leaves it there.
    DeleteMarker();
}
