#pragma once

#include "controls/SmoothWindow.h"
#include "framework/FolderItem.h"
#include "publish/ui/MessageReceiver.h"

#include <QSet>
#include <QString>

#include <memory>

class AddRemoveButtons;
class FTPAccountItem;
class FTPSync;
class MegaListbox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The FTP upload window: saved server accounts, the server, login and remote folder of a publish,
// and the publishing run with its status line and progress.
class WNDFTPUpload : public SmoothWindow, public MessageReceiver
{
    Q_OBJECT
public:
    // The open window, or a new one (which loads the saved accounts again).
    static WNDFTPUpload *Instance();
    static WNDFTPUpload *Existing();
    ~WNDFTPUpload() override;

    void ShowMe(const FolderItem &siteFolder, QWidget *parent);
    // Brings forward the alert that waits for an answer over this window; false when there is none.
    bool BringAlertForward();
    void ShowStatus(const QString &text);
    // Writes the five account fields into the selected account.
    void UpdateFTPItem();
    QVariant ReceiveMessage(const QString &name, const QVariant &value) override;

    // The buttons' actions.
    void BTNUpload_Action();
    void BTNStop_Action();
    void BevelButton1_Action();
    void AddRemoveButtons1_Add();
    void AddRemoveButtons1_Remove();

    // The controls, by name.
    MegaListbox *LSTAccounts = nullptr;
    QLineEdit *TXTServer = nullptr;
    QLineEdit *TXTName = nullptr;
    QLineEdit *TXTPass = nullptr;
    QLineEdit *TXTDir = nullptr;
    QCheckBox *chkSecure = nullptr;
    QLabel *LBLUnencrypted = nullptr;
    QCheckBox *chkUploadAllFiles = nullptr;
    QPushButton *BTNUpload = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *BTNStop = nullptr;
    QToolButton *BevelButton1 = nullptr;
    QProgressBar *PBBytesSent = nullptr;
    QLabel *TXTResponse = nullptr;
    AddRemoveButtons *AddRemoveButtons1 = nullptr;
    FTPSync *mySocket = nullptr;

    const FolderItem &SiteFolder() const { return m_siteFolder; }
    // The account in a row, or none.
    std::shared_ptr<FTPAccountItem> Account(int row) const;
    qint64 BytesSent() const { return m_sent; }
    qint64 BytesTotal() const { return m_total; }

protected:
    // Escape closes the window the way its close box does.
    void reject() override { close(); }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit WNDFTPUpload(QWidget *parent = nullptr);
    void Event_Open();
    void Event_Close();
    void EnableControls(bool enabled);
    void LSTAccounts_Change();
    // Says that the chosen account's password could not be read, once for each time it is chosen.
    void TellPasswordUnread(const std::shared_ptr<FTPAccountItem> &account);
    void LSTAccounts_CellLostFocus(int row, int column);
    void FieldLostFocus(QLineEdit *field);
    // Hands the text of the field that has the focus to the selected account.
    void takeFocusedField();
    // A key pressed while the plus and minus pair has the focus; true when it pressed one of them.
    bool AddRemoveButtonsKey(int key);
    void mySocket_UpdateStatus(const QString &text);
    // The connection started a step: a new file being sent is named in the status line.
    void mySocket_ProgressChange();
    void AddProgress(qint64 bytes);
    void ResetProgress();
    void LoginRefused();
    QString CurrentServer() const;

    FolderItem m_siteFolder;
    qint64 m_sent = 0;
    qint64 m_total = 0;
    bool m_closing = false;
    // The remote path of the file being sent, empty between files.
    QString m_sending;
    // Credential keys of older versions whose passwords the accounts carried over to keys of their own.
    QSet<QString> m_sharedKeys;
    // The account whose unread password was told since it was chosen.
    std::weak_ptr<FTPAccountItem> m_toldUnread;
};
