#pragma once

#include "framework/Alerts.h"
#include "update/ClosableHTTPSocket.h"

#include <QTimer>

// The request that adds a name and an e-mail address to the maker's mailing list: SignUp checks the
// input and posts a small form; the outcome is shown to the user, then Finished is raised. Only a 2xx
// answer counts as done; other answers, a failed connection and a time-out are shown as failures.
// After CloseSafely no message and no Finished come any more.
class SockEmailSignup : public ClosableHTTPSocket
{
    Q_OBJECT
public:
    explicit SockEmailSignup(QObject *parent = nullptr);
    Q_DISABLE_COPY(SockEmailSignup)

    // True when the form is on its way (exactly one Finished follows unless CloseSafely runs first);
    // false when a message told the user why nothing was sent.
    bool SignUp(const QString &name, const QString &lastName, const QString &email, const QString &product);

    virtual void Finished();
    std::function<void()> onFinished;

    // A request is under way, from SignUp to its outcome.
    bool Busy() const { return m_busy; }
    void CloseSafely() override;

    // Where the form goes; empty means the maker's sign-up address.
    QString Endpoint;
    // How long the whole request may take before it counts as failed.
    int TimeOutMilliseconds = 30000;

    // The four fields SignUp posts, after tidying the name (fname, lname, email, p).
    static Dictionary<QString> FormFields(const QString &name, const QString &lastName, const QString &email,
                                          const QString &product);
    // Whether the whole text is one e-mail address.
    static bool IsEmailAddress(const QString &email);

    static QString kUnableToSignUp();
    static QString kErrorConnected();
    static QString kThankyou();
    static QString kThankyouExplanation();
    static QString kCheckHeadline();
    static QString kMissingName();
    static QString kMissingEmail();
    static QString kInvalidEmail();
    static QString kTimedOut();

    void Error(int code) override;
    void PageReceived(const QString &url, int status, const InternetHeaders &headers,
                      const QByteArray &content) override;

private:
    void timedOut();
    void finish(const QString &message, const QString &explanation, AlertIcon icon);

    QTimer m_timer;
    bool m_busy = false;
};
