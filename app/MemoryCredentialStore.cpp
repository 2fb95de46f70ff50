/*
 * Keeps passwords in a hash and imitates a store that can fail: requests test the failure switches
 * first, and a refused one changes neither the hash nor the counters.
 */
#include "app/MemoryCredentialStore.h"

using namespace Qt::StringLiterals;

namespace {

CredentialStore::Result unavailable()
{
    return { CredentialStore::Status::Unavailable, {}, u"The credential store is not available."_s };
}

} // namespace

CredentialStore::Result MemoryCredentialStore::ReadPassword(const QString &key)
{
    if (!available || readsLeft == 0)
        return unavailable();
    // A lookup that ends in NotFound uses up a read too.
    if (readsLeft > 0)
        --readsLeft;
    const auto it = passwords.constFind(key);
    if (it == passwords.cend())
        return { Status::NotFound, {}, {} };
    return { Status::Ok, *it, {} };
}

CredentialStore::Result MemoryCredentialStore::WritePassword(const QString &key, const QString &password)
{
    if (!available || writesFail)
        return unavailable();
    passwords.insert(key, password);
    ++writes;
    return { Status::Ok, {}, {} };
}

CredentialStore::Result MemoryCredentialStore::RemovePassword(const QString &key)
{
    if (!available || writesFail)
        return unavailable();
    // Counted before the lookup, so removing an absent key adds one as well.
    ++writes;
    return { passwords.remove(key) ? Status::Ok : Status::NotFound, {}, {} };
}
