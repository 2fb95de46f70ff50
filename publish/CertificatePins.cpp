/*
 * Keeps one dictionary in the preferences that maps a server to its fingerprint; reading and
 * writing build the entry's name alike, so a stored pin is found again.
 */
#include "publish/CertificatePins.h"

#include "app/Preferences.h"
#include "app/TransportableDictionary.h"
#include "app/TransportableString.h"

using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"FTP_Certificate_Pins"_s;

QString Key(const QString &host, int port)
{
    // Case and outer spaces of the host don't matter: " FTP.Example.com " with port 21 gives
    // "ftp.example.com:21".
    return host.trimmed().toLower() + u':' + QString::number(port);
}

} // namespace

namespace CertificatePins {

QString Pin(const QString &host, int port)
{
    const auto pins = std::dynamic_pointer_cast<TransportableDictionary>(Preferences::ObjectValue(kKey));
    if (!pins)
        return {};
    // A missing entry, or one that isn't a string, reads as empty, meaning no pin.
    const auto value = std::dynamic_pointer_cast<TransportableString>(pins->Value(Key(host, port)));
    return value ? value->Value : QString();
}

void SetPin(const QString &host, int port, const QString &fingerprint)
{
    auto pins = std::dynamic_pointer_cast<TransportableDictionary>(Preferences::ObjectValue(kKey));
    if (!pins)
        pins = std::make_shared<TransportableDictionary>();
    pins->SetValue(Key(host, port), std::make_shared<TransportableString>(fingerprint));
    // Saving is left to the caller.
    Preferences::SetObjectValue(kKey, pins);
}

} // namespace CertificatePins
