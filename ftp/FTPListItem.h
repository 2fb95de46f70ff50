#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// One entry of a directory listing, read from one Unix long-listing or DOS line.
class FTPListItem
{
public:
    FTPListItem();
    // `now` is the local time the listing is read at; the year of recent Unix entries depends on it.
    FTPListItem(const QString &line, const QString &base, const QDateTime &now = QDateTime::currentDateTime());

    const QString &Name() const { return myName; }
    const QString &Path() const { return myPath; }
    int Count() const { return myCount; }
    const QString &Owner() const { return myOwner; }
    const QString &Group() const { return myGroup; }
    const QString &Permissions() const { return myPermissions; }
    double Size() const { return mySize; }
    // The entry's own date; a change made through it stays in the entry.
    QDateTime &LastModified() { return myDate; }
    const QDateTime &LastModified() const { return myDate; }
    // Whether the line gave a time of day: a Unix line of an older file gives the day only, and its
    // date then holds midnight.
    bool HasTime() const { return myHasTime; }
    void Parse(const QString &line, const QString &base, const QDateTime &now = QDateTime::currentDateTime());
    bool IsValid() const { return myValid; }
    bool IsDirectory() const;
    bool IsFile() const;
    bool IsLink() const;
    const QString &Type() const { return myType; }
    const QString &Text() const { return myText; }
    bool IsAbsolute() const { return myPath.startsWith(u'/'); }
    bool Visible() const { return !myName.startsWith(u'.'); }
    const QString &LinksTo() const { return myLink; }
    void SetBase(const QString &base) { myBase = base; }
    void SetPath(const QString &path) { myPath = path; }
    void SetName(const QString &name) { myName = name; }
    const QString &base() const { return myBase; }

private:
    void UnixListing(const QString &line, const QDateTime &now);
    void DOSListing(const QString &line, const QDateTime &now);
    void Finish();
    void ClearProperties();

    QString myPath;
    QString myName;
    QString myOwner;
    QString myGroup;
    double mySize = 0;
    QString myPermissions;
    QDateTime myDate;
    bool myHasTime = true;
    int myCount = 0;
    bool myValid = false;
    QString myType;
    QString myText;
    QString myBase;
    QString myLink;
};

using FTPListItemPtr = std::shared_ptr<FTPListItem>;
