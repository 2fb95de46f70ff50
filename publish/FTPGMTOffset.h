#pragma once

#include "ftp/FTPQueue.h"

#include <QDateTime>
#include <QString>

class QRandomGenerator;

// Measures how far the dates in the server's listings are from the local clock: stores a one-byte
// marker file, lists the folder, reads the marker's date and deletes it again. Run as a queue on the
// publishing connection; TimeOffsetInHours holds the result when the queue has completed.
class FTPGMTOffset : public FTPQueue
{
public:
    static constexpr double kUnknown = -5000;
    // Time zones lie within this many hours of each other; a larger offset is a wrong clock or a wrong
    // listing date, and counts as unknown.
    static constexpr double kMaxOffsetHours = 26;

    // Queues the probe in the absolute remote folder `remotePath`, whose listing `before` (hidden
    // entries included) names what the marker must not be.
    void GetGMTOffset(const QString &remotePath, const FTPListingPtr &before = nullptr);
    // A marker name of this run alone: another run's marker, even one of the same second from another
    // copy of the program, or a file the user keeps, is never stored over or deleted. Never one that
    // `before` holds.
    static QString NewMarkerName(const FTPListing *before, QRandomGenerator &random);

    // Local time minus the marker's listed time, in hours, to the nearest quarter hour; kUnknown
    // when it could not be measured or lies beyond kMaxOffsetHours.
    double TimeOffsetInHours = kUnknown;
    const QString &MarkerName() const { return FileName; }
    // The marker's remote path, set as soon as its store is queued: a store cut off may already
    // have made the file.
    const QString &MarkerPath() const { return myMarker; }
    // The server took the whole marker; and it confirmed the marker's deletion.
    bool MarkerStored() const { return myStored; }
    bool MarkerDeleted() const { return myDeleted; }
    // The folder's listing taken after the marker was stored (it names the marker), or none.
    FTPListingPtr Listing;

    // Works out the offset from the listing taken after the marker was stored at `stored`; returns
    // the marker's entry or none. Public for tests of the arithmetic.
    FTPListItemPtr Measure(const FTPListing &listing, const QDateTime &stored);

protected:
    void FileComplete(const QString &remotePath, const FolderItem &file, const QByteArray &data, bool customMode,
                      bool isText, bool upload, bool resumed) override;
    void ListReceived(const FTPListingPtr &listing, bool allFiles) override;
    void DeleteSuccess(const QString &path, bool isDirectory) override;
    void ProtocolError(const FTPResponsePtr &response) override;

private:
    void DeleteMarker();

    QString FileName;
    QString myPath;
    QString myMarker;
    QDateTime CurrentDate;
    bool myMeasured = false;
    bool myStored = false;
    bool myDeleting = false;
    bool myDeleted = false;
};
