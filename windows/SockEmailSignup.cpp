/*
 * Checks a name and an e-mail address, posts them as a form and reports one outcome to the user.
 * SignUp takes its values from FormFields, marks the request busy and starts the timer. An answer,
 * a connection error or the time-out then leads to finish, which lets only the first through by
 * clearing m_busy, shows the message and raises Finished. CloseSafely clears the same flag, so a
 * later outcome is dropped silently.
 */
#include "windows/SockEmailSignup.h"

#include "framework/EventGuard.h"
#include "ftp/mServer.h"
#include "windows/MakerLinks.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

SockEmailSignup::SockEmailSignup(QObject *parent)
    : ClosableHTTPSocket(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { EventGuard::Run([this] { timedOut(); }); });
}

QString SockEmailSignup::kUnableToSignUp()
{
    return tr("Your email could not be added to our mailing list.");
}

// Ends in a colon and a blank because the failure handlers append the reason to it.
QString SockEmailSignup::kErrorConnected()
{
    return tr("An error occurred while trying to connect to our website: ");
}

QString SockEmailSignup::kThankyou()
{
    return tr("Thank you for signing up to our mailing list.");
}

QString SockEmailSignup::kThankyouExplanation()
{
    return tr("We can now send you periodic updates, discounts and special offers. You can unsubscribe at anytime by "
              "visiting ") +
        MakerLinks::NewsletterPage() + u'.';
}

QString SockEmailSignup::kCheckHeadline()
{
    return tr("Could not sign you up to our mailing list.");
}

QString SockEmailSignup::kMissingName()
{
    return tr("Please enter your name into the name field.");
}

QString SockEmailSignup::kMissingEmail()
{
    return tr("Please enter your email into the email field.");
}

QString SockEmailSignup::kInvalidEmail()
{
    return tr("Please enter a valid email address.");
}

QString SockEmailSignup::kTimedOut()
{
    return tr("The server did not answer in time.");
}

// The domain needs at least one dot, and its last label 2 to 63 letters. The caller must trim the
// text first, as a blank at either end fails.
bool SockEmailSignup::IsEmailAddress(const QString &email)
{
    // The whole text, not an address somewhere inside it; top-level labels may be long (".photography").
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"[A-Z0-9._%+-]+@(?:[A-Z0-9-]+\\.)+[A-Z]{2,63}"_s),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(email).hasMatch();
}

Dictionary<QString> SockEmailSignup::FormFields(const QString &name, const QString &lastName, const QString &email,
                                                const QString &product)
{
    QString first = name.trimmed();
    QString last = lastName.trimmed();
    // With no last name given, "First Middle Last" is cut at index 5 into "First" and "Middle
    // Last". With one given, whatever follows the blank is left out of the form.
    const qsizetype blank = first.indexOf(u' ');
    if (last.isEmpty() && blank >= 0)
        last = first.mid(blank).trimmed();
    if (blank >= 0)
        first.truncate(blank);
    Dictionary<QString> form;
    form.SetValue(u"fname"_s, first);
    form.SetValue(u"lname"_s, last);
    form.SetValue(u"email"_s, email.trimmed());
    form.SetValue(u"p"_s, product);
    return form;
}

bool SockEmailSignup::SignUp(const QString &name, const QString &lastName, const QString &email, const QString &product)
{
    // The checks below read the tidied form, so the values tested are exactly the values posted.
    const Dictionary<QString> form = FormFields(name, lastName, email, product);
    const QString address = form.Value(u"email"_s);
    const auto refuse = [](const QString &reason) {
        Alerts::Inform(kCheckHeadline(), reason);
        return false;
    };
    if (form.Value(u"fname"_s).isEmpty())
        return refuse(kMissingName());
    if (address.isEmpty())
        return refuse(kMissingEmail());
    if (!IsEmailAddress(address))
        return refuse(kInvalidEmail());
    // A second call during a request sends nothing and shows no message.
    if (m_busy)
        return false;

    // Set before Post, because finish ignores an outcome that arrives while the flag is false.
    m_busy = true;
    SetFormData(form);
    Post(Endpoint.isEmpty() ? MakerLinks::SignUpEndpoint() : Endpoint);
    // With zero or less, this class sets no time limit.
    if (TimeOutMilliseconds > 0)
        m_timer.start(TimeOutMilliseconds);
    return true;
}

void SockEmailSignup::PageReceived(const QString &url, int status, const InternetHeaders &headers,
                                   const QByteArray &content)
{
    ClosableHTTPSocket::PageReceived(url, status, headers, content);
    if (status >= 200 && status < 300)
        finish(kThankyou(), kThankyouExplanation(), AlertIcon::Note);
    else
        finish(kUnableToSignUp(), kErrorConnected() + mServer::ReturnSocketError(status), AlertIcon::Caution);
}

void SockEmailSignup::Error(int code)
{
    ClosableHTTPSocket::Error(code);
    finish(kUnableToSignUp(), kErrorConnected() + mServer::ReturnSocketError(code), AlertIcon::Caution);
}

void SockEmailSignup::timedOut()
{
    if (!m_busy || WillBeDestroyed())
        return;
    Disconnect();
    finish(kUnableToSignUp(), kErrorConnected() + kTimedOut(), AlertIcon::Caution);
}

void SockEmailSignup::finish(const QString &message, const QString &explanation, AlertIcon icon)
{
    m_timer.stop();
    if (!m_busy)
        return;
    // Cleared before the message, so that a second outcome arriving while it shows cannot bring up
    // another message or another Finished.
    m_busy = false;
    Alerts::Inform(message, explanation, icon);
    // The user may have closed the window while the message showed.
    if (!WillBeDestroyed())
        Finished();
}

// An override that does not call this version silences onFinished.
void SockEmailSignup::Finished()
{
    if (onFinished)
        onFinished();
}

void SockEmailSignup::CloseSafely()
{
    m_timer.stop();
    // The flag goes before the base class closes, so an outcome raised during the closing shows no
    // message.
    m_busy = false;
    ClosableHTTPSocket::CloseSafely();
}
