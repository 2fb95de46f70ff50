#pragma once

#include <QString>

// The certificates the user chose to trust, one SHA-256 fingerprint per server and port. Kept in
// the preferences under "FTP_Certificate_Pins", apart from the saved accounts, so the accounts'
// element keeps its shape.
namespace CertificatePins {

QString Pin(const QString &host, int port);
void SetPin(const QString &host, int port, const QString &fingerprint);

} // namespace CertificatePins
