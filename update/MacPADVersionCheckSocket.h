#pragma once

#include "update/TimeOutSocket.h"

#include <QStringList>

// Finds out from the maker's version feed (an XML property list read by plain text searches)
// whether a newer version exists, and reports the outcome as a result code through Finished:
// 0 not newer, 1 missing argument, 2 socket error or time-out, 3 not a feed, 4 no version, 5 newer.
class MacPADVersionCheckSocket : public TimeOutSocket
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeOut = 3000;
    static constexpr int kFeedTransferTimeOut = 15000;
    // A feed is a few kilobytes: a larger or endless answer, or one that takes longer than the
    // deadline however it trickles, is no feed (the socket's SetMaximumSize and SetDeadline change them).
    static constexpr qint64 kLargestFeed = 1 << 20;
    static constexpr int kFeedDeadline = 30000;

    explicit MacPADVersionCheckSocket(QObject *parent = nullptr);

    // Starts a check of the feed at `url` (https only) against the running version.
    virtual void CheckVersion(const QString &url, const QString &currentVersion);

    QString ErrorMessage() const { return pErrorMessage; }
    // The socket's error number when the check failed on the network (code 2) or the answer was too
    // large for a feed (code 3), else 0.
    int SocketError() const { return pSocketError; }
    QString ReleaseNotes() const { return pReleaseNotes; }
    QString NewVersion() const { return pNewVersion; }
    QString ProductPageURL() const { return pProductPageURL; }
    QString DownloadURL(int index) const;
    int DownloadURLCount() const { return int(pDownloadURLs.size()); }
    // The Ed25519 signature (base64) of the download at that index, "" when the feed has none.
    QString DownloadSignature(int index) const;

    static bool compareVersion(const QString &newVersion, const QString &currentVersion);
    static void splitVersion(const QString &version, QStringList &parts);
    static QString translateEntities(const QString &text);
    static int getCharType(const QString &text);

    // Event.
    virtual void Finished(int code);
    std::function<void(int)> onFinished;

protected:
    void returnError(int code, const QString &message);
    void callFinishedSuccess();

    void PageReceived(const QString &url, int status, const InternetHeaders &headers,
                      const QByteArray &content) override;
    void Error(int code) override;
    void TimedOut() override;

    QString pNewVersion;
    QString pCurrentVersion;
    QString pReleaseNotes;
    QString pErrorMessage;
    int pSocketError = 0;
    QString pProductPageURL;
    QStringList pDownloadURLs;
    QStringList pDownloadSignatures;
};
