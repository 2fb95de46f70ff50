#pragma once

#include "app/CredentialStore.h"

// The Secret Service (GNOME Keyring, KWallet) through QtKeychain. There is no plain-text fallback:
// a store that cannot be reached reports Unavailable.
class KeychainCredentialStore : public CredentialStore
{
public:
    // The service under which the passwords are filed.
    explicit KeychainCredentialStore(QString service = QStringLiteral("Pagelark FTP"));

    Result ReadPassword(const QString &key) override;
    Result WritePassword(const QString &key, const QString &password) override;
    Result RemovePassword(const QString &key) override;

private:
    QString m_service;
};
