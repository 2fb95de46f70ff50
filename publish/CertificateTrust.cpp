/*
 * Settles with the user what happens to a certificate that could not be verified. A server that
 * already has a pin only gets a notice and keeps that pin; otherwise a question is shown, and
 * agreeing stores the fingerprint and saves the preferences before the caller hears of it.
 */
#include "publish/CertificateTrust.h"

#include "app/Preferences.h"
#include "framework/Alerts.h"
#include "framework/Localized.h"
#include "publish/CertificatePins.h"

namespace {

PAGELARK_TEXT("CertificateTrust", kChanged, "The certificate of %1 has changed.")
PAGELARK_TEXT("CertificateTrust", kChangedExplanation,
              "The server showed a certificate with the SHA-256 fingerprint\n%1\nwhich is not the one you trusted. "
              "Ask your web host whether the certificate was replaced; until then nothing is sent to this server.")
PAGELARK_TEXT("CertificateTrust", kQuestion, "Trust this certificate for %1?")
PAGELARK_TEXT("CertificateTrust", kQuestionExplanation,
              "The server's certificate could not be verified. Its SHA-256 fingerprint is\n%1\n"
              "Trust it only if your web host confirms this fingerprint.")
PAGELARK_TEXT("CertificateTrust", kTrust, "Trust")

} // namespace

namespace CertificateTrust {

Answer Ask(const QString &host, int port, const QString &fingerprint, const QString &reason, QObject *window,
           const std::function<void()> &asking)
{
    // The fingerprint is not compared here: any stored pin counts as another certificate, so the
    // caller must have matched the two before asking.
    if (!CertificatePins::Pin(host, port).isEmpty()) {
        // A trusted certificate that changed is never replaced without the user starting over.
        Alerts::Inform(kChanged().arg(host), kChangedExplanation().arg(fingerprint), AlertIcon::Stop, window);
        return Answer::Changed;
    }
    AlertRequest question;
    question.message = kQuestion().arg(host);
    question.explanation = kQuestionExplanation().arg(fingerprint);
    // Why it was refused, in the words of the TLS library.
    question.details = reason;
    question.icon = AlertIcon::Caution;
    question.actionCaption = kTrust();
    question.showCancel = true;
    question.parent = window;
    // Not run for the notice above, which asks nothing.
    if (asking)
        asking();
    // Every answer but the Trust button declines and leaves the pins untouched.
    if (Alerts::Current().Show(question) != AlertButton::Action)
        return Answer::Declined;
    CertificatePins::SetPin(host, port, fingerprint);
    // SetPin only changes the preferences' value, so it is saved here.
    Preferences::Save();
    return Answer::Trusted;
}

} // namespace CertificateTrust
