#pragma once

#include "ftp/FTPListItem.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// The entries of one remote folder, parsed from the text a LIST returned.
class FTPListing
{
public:
    FTPListing() = default;
    FTPListing(const QString &path, const QString &text, const QDateTime &now = QDateTime::currentDateTime());
    explicit FTPListing(const QString &path);
    // Copies the listing, keeping only the items whose Visible equals `visible`.
    FTPListing(const FTPListing &listing, bool visible);

    const QString &Path() const { return myPath; }
    void SetPath(const QString &path) { myPath = path; }
    void Parse(const QString &text, const QDateTime &now = QDateTime::currentDateTime());
    const QString &Text() const { return myText; }
    int Count() const { return int(myItems.size()); }
    // Raises OutOfBoundsException outside 0 to Count() - 1.
    FTPListItemPtr Item(int index) const;
    std::shared_ptr<FTPListing> VisibleFiles() const;
    std::shared_ptr<FTPListing> InvisibleFiles() const;
    bool IsValid() const { return myValid; }

private:
    std::vector<FTPListItemPtr> myItems;
    QString myPath;
    QString myText;
    bool myValid = false;
};

using FTPListingPtr = std::shared_ptr<FTPListing>;
Q_DECLARE_METATYPE(FTPListingPtr)
