#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class LinkText;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class RuntimeException;

// The window every unhandled error ends in: it tells the user, asks what they were doing and, on
// "E-mail Report", opens the user's mail program with a bug report addressed to the maker. The
// window sends nothing itself; the user reviews and sends the mail.
class WNDReportIssue : public QDialog
{
    Q_OBJECT
public:
    explicit WNDReportIssue(QWidget *parent = nullptr);
    Q_DISABLE_COPY(WNDReportIssue)

    // Runs the dialogue and, when the user agrees, hands the report to the mail program. Returns
    // when the window has closed.
    void askToSend(const RuntimeException &e, const QString &location);
    void askToSend(const RuntimeException &e);

    // Letters and digits as they are; every other character as its UTF-8 bytes in %XX form.
    static QString encodeURL(const QString &text);
    // The report's body. `callStack` is cut, at a marked line, so that the whole mail link stays
    // within kMaxMailLink characters; a report still too long is cut at a marker at its end.
    static QString ComposeBody(const RuntimeException &e, const QString &location, const QStringList &callStack,
                               const QString &description);
    // The "mailto:" link of a report.
    static QUrl MailLink(const QString &recipient, const QString &subject, const QString &body);
    // Masks the passwords that error texts can carry: in a URL's user part and after an FTP PASS.
    static QString RemoveSecrets(const QString &text);

    // Hands a mail link to the desktop; tests capture it instead.
    static void SetMailOpener(std::function<void(const QUrl &)> opener);

    // Beyond this, mail programs and desktop launchers start to drop or refuse a link.
    static constexpr int kMaxMailLink = 8000;

    void cancel_Action();
    void ok_Action();
    void PushButton1_Action();
    bool okayToSend() const { return m_okayToSend; }

    QLabel *iconCanvas = nullptr;
    QLabel *StaticText1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QPlainTextEdit *bodyFld = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *ok = nullptr;
    LinkText *StaticText3 = nullptr;
    QPushButton *PushButton1 = nullptr;

protected:
    void reject() override;

private:
    bool m_okayToSend = false;
};
