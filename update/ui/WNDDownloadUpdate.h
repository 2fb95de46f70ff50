#pragma once

#include "controls/WindowMenuWindow.h"
#include "framework/FolderItem.h"
#include "update/TimeOutSocket.h"
#include "update/UpdateRunFolder.h"

#include <QPointer>
#include <QProcess>

class QLabel;
class QProgressBar;
class QPushButton;
class QUrl;
class UpdateInstaller;
class cAppIconAnySize;

// Downloads the update into the private temporary folder with progress, follows redirects (https
// only) and then installs a ".zip" in place; any other file is revealed in the file manager.
// Whenever it cannot go on it offers the product page instead, and closes.
class WNDDownloadUpdate : public WindowMenuWindow
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeOut = 5000;
    static constexpr int kMostRedirects = 10;

    // The one instance, made and shown when none is open.
    static WNDDownloadUpdate *Instance();
    static WNDDownloadUpdate *Existing();
    // The window's title from its text with "^0" for the application's name, naming the
    // application once in the title bar.
    static QString TitleNamingTheAppOnce(QString title);
    ~WNDDownloadUpdate() override;

    // Starts the download of `url`; `moreInfoURL` is the product page offered when it fails.
    void GetFile(const QString &url, const QString &moreInfoURL, const QString &signature, const QString &version);
    // The folder in the cache that downloads go into, made when missing; nil, with the reason for
    // the user, when it cannot be made or written.
    static FolderItem DownloadFolder(QString &reason);
    // The question whether to fetch the update by hand; opens the page when the user agrees.
    static void AskDownloadOnline(const QString &productPage, const QString &reason);
    // True when an update is being downloaded or unpacked; then, when `tell`, says so and brings
    // its window to the front instead of starting it again.
    static bool TellUnderWay(bool tell, QWidget *parent = nullptr);

    void PBMainButton_Action();
    // The handlers of ShellExtract, which nothing starts: the unpacking runs in-process, on the
    // archive worker (see UnZip).
    void ShellExtract_DataAvailable();
    void ShellExtract_Completed();

    TimeOutSocket HTTPGetFile;
    cAppIconAnySize *cAppIcon1 = nullptr;
    QProgressBar *PBTransfer = nullptr;
    QLabel *TXTLabel = nullptr;
    QPushButton *PBMainButton = nullptr;
    QLabel *txtTransfer = nullptr;
    QProcess ShellExtract;
    FolderItem DownloadedFile;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape: Cancel while downloading; nothing once the update is in place.
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit WNDDownloadUpdate(QWidget *parent = nullptr);
    void stop();
    void discardDownload();
    void request(const QUrl &url, bool toFile);
    // True when the answer is a redirect, which is then followed or, when it may not be, failed.
    bool followRedirect(const QString &url, int status, const InternetHeaders &headers, bool toFile);

    void HTTPGetFile_ReceiveProgress(qint64 received, qint64 total);
    // The bar and the count, of the download and then of the unpacking.
    void showProgress(qint64 done, qint64 total);
    void startUnpacking();
    void HTTPGetFile_DownloadComplete(const QString &url, int status, const InternetHeaders &headers,
                                      const FolderItem &file);
    void HTTPGetFile_TimedOut();
    void HTTPGetFile_Error(int code);
    // The answer of a request without a target file, which this window never makes itself: the
    // archive arrives in memory and is installed from there.
    void HTTPGetFile_PageReceived(const QString &url, int status, const InternetHeaders &headers,
                                  const QByteArray &content);
    void UnZip(const QByteArray &data);
    void UnZip(const FolderItem &file);
    UpdateInstaller *newInstaller();
    void installFinished(bool ok, const QString &reason, const FolderItem &program);
    void fail(const QString &reason);
    void showReady();

    QString downloadURL;
    FolderItem m_folder;
    // This download's own folder in the temporary folder, until the installer takes it.
    UpdateRunFolder m_run;
    QString m_signature;
    QString m_version;
    int m_redirects = 0;
    bool m_closed = false;
    bool m_keepDownload = false;
    bool m_installed = false;
    bool m_started = false;
    bool m_unpacking = false;
    QPointer<UpdateInstaller> m_installer;
};
