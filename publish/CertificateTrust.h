#pragma once

#include <QString>

#include <functional>

class QObject;

// What the user is asked when a server's certificate could not be verified: the same question, and
// the same pin, for every window that connects.
namespace CertificateTrust {

enum class Answer {
    Trusted, // the fingerprint is pinned and saved: log in again
    Declined, // the user did not trust it; nothing was pinned
    Changed, // another certificate than the one trusted: told, and the pin kept
};

// Asks whether to trust the certificate with `fingerprint` that `host` on `port` showed, refused for
// `reason`; when another one is trusted for that server, tells that it changed instead. `asking` runs
// just before the question shows. The alert is modal to `window`.
Answer Ask(const QString &host, int port, const QString &fingerprint, const QString &reason, QObject *window,
           const std::function<void()> &asking = {});

} // namespace CertificateTrust
