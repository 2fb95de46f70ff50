#include "app/MemoryCredentialStore.h"

using namespace Qt::StringLiterals;

namespace {

CredentialStore::Result unavailable()
{
    return { CredentialStore::Status::Unavailable, {}, u"The credential store is not available."_s };
}

} // namespace

CredentialStore::Result MemoryCredentialStore::ReadPassword(const QString &server, const QString &login)
{
    if (!available)
        return unavailable();
    const auto it = passwords.constFind(AccountKey(server, login));
    if (it == passwords.cend())
        return { Status::NotFound, {}, {} };
    return { Status::Ok, *it, {} };
}

CredentialStore::Result MemoryCredentialStore::WritePassword(const QString &server, const QString &login,
                                                             const QString &password)
{
    if (!available)
        return unavailable();
    passwords.insert(AccountKey(server, login), password);
    ++writes;
    return { Status::Ok, {}, {} };
}

CredentialStore::Result MemoryCredentialStore::RemovePassword(const QString &server, const QString &login)
{
    if (!available)
        return unavailable();
    ++writes;
    return { passwords.remove(AccountKey(server, login)) ? Status::Ok : Status::NotFound, {}, {} };
}
