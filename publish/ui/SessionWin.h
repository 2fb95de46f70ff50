#pragma once

#include "ftp/FTPListItem.h"
#include "ftp/FTPListing.h"
#include "publish/ui/SessionSheets.h"

#include <QDialog>
#include <QPointer>

class FTPSocket;
class MegaListbox;
class MessageReceiver;
class QLabel;
class QLocale;
class QToolButton;

// The remote folder browser: logs in with a connection of its own, shows one remote folder at a
// time, and hands the absolute path of the folder row the user selects to the window that asked.
class SessionWin : public QDialog
{
    Q_OBJECT
public:
    static SessionWin *Instance();
    static SessionWin *Existing();
    ~SessionWin() override;

    // A receiver that is a QObject is watched: once it is destroyed the browser hands nothing back.
    void Start(const QString &server, int port, const QString &user, const QString &password, bool secure,
               MessageReceiver *receiver);
    // Whether the chosen folder goes to this receiver.
    bool SendsTo(const MessageReceiver *receiver) const;
    void AbortTransfer();

    void UpButton_Action();
    void RootButton_Action();
    void btnSelect_Action();
    void TakeAction(const FTPListItemPtr &item);

    QToolButton *UpButton = nullptr;
    QToolButton *RootButton = nullptr;
    QToolButton *btnSelect = nullptr;
    MegaListbox *FileList = nullptr;
    FTPSocket *mySocket = nullptr;
    const QString &CurrentPath() const { return myPath; }
    const QString &SelectedPath() const { return mySelectedPath; }
    ProgressWin *Progress() const { return myProgress; }
    ErrorWin *LastError() const { return myError; }
    FTPListItemPtr Entry(int row) const;
    // The "Modified" text of an entry: only as much of its date as the listing gave.
    static QString ModifiedText(const FTPListItem &entry, const QLocale &locale);

protected:
    // Escape closes the window the way its close box does.
    void reject() override { close(); }
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit SessionWin(QWidget *parent = nullptr);
    void ShowProgress();
    void CloseProgress();
    void ShowError(const QString &title, const QString &message);
    void LogIn();
    // The login `attempt` ended on a certificate that could not be verified, and `text` says why.
    void CertificateRefused(const QString &text, int attempt);
    void FillList(const FTPListingPtr &listing);
    void FileList_Change();

    QPointer<ProgressWin> myProgress;
    QPointer<ErrorWin> myError;
    QString myPath;
    QString mySelectedPath;
    // The receiver, while it lives.
    MessageReceiver *LiveReceiver() const;

    MessageReceiver *Receiver = nullptr;
    QPointer<QObject> m_receiverObject;
    bool m_receiverWatched = false;
    // What Start logged in with, to log in again once the user trusts the server's certificate.
    QString m_server;
    int m_port = 0;
    QString m_user;
    QString m_password;
    bool m_secure = false;
    // Counts the logins, so that an answer to an older one starts none.
    int m_attempt = 0;
};
