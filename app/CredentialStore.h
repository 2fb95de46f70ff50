#pragma once

#include <QString>

#include <memory>

// The operating system's store of secrets, holding one password per FTP account under a key of the
// account's own. The application uses the Secret Service; tests install an in-memory store.
class CredentialStore
{
public:
    enum class Status {
        Ok, // done; for a read, the password was found
        NotFound, // nothing stored under that key (not an error for reads and removals)
        Unavailable, // the store could not be reached or refused the request
    };

    struct Result
    {
        Status status = Status::Unavailable;
        QString password; // for reads
        QString error; // why the store failed, for the user and the log (never the password)
        bool ok() const { return status != Status::Unavailable; }
    };

    virtual ~CredentialStore() = default;

    virtual Result ReadPassword(const QString &key) = 0;
    // Stores the password, replacing one stored under the same key.
    virtual Result WritePassword(const QString &key, const QString &password) = 0;
    virtual Result RemovePassword(const QString &key) = 0;

    // The installed store; the Secret Service store when none was installed.
    static CredentialStore &Current();
    static void Install(std::shared_ptr<CredentialStore> store);

    // The key of one account's password, from the account's own identifier.
    static QString AccountKey(const QString &accountId);
    // The key older versions filed a password under. Every account with the same server and login
    // shared it, so it is only read, to carry such a password over to the account's own key.
    static QString ServerLoginKey(const QString &server, const QString &login);
};

// Installs a store for the lifetime of the object and restores the previous one after.
class ScopedCredentialStore
{
public:
    explicit ScopedCredentialStore(std::shared_ptr<CredentialStore> store);
    ~ScopedCredentialStore();
    ScopedCredentialStore(const ScopedCredentialStore &) = delete;
    ScopedCredentialStore &operator=(const ScopedCredentialStore &) = delete;

private:
    std::shared_ptr<CredentialStore> m_previous;
};
