/*
 * Keeps the process-wide credential store in one shared pointer, which Current() fills on first
 * need and scoped installs swap out and back.
 */
#include "app/CredentialStore.h"

#include "app/KeychainCredentialStore.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<CredentialStore> &installed()
{
    static std::shared_ptr<CredentialStore> store;
    return store;
}

} // namespace

CredentialStore &CredentialStore::Current()
{
    if (!installed())
        installed() = std::make_shared<KeychainCredentialStore>();
    return *installed();
}

void CredentialStore::Install(std::shared_ptr<CredentialStore> store)
{
    installed() = std::move(store);
}

QString CredentialStore::AccountKey(const QString &accountId)
{
    return u"ftp-account:"_s + accountId;
}

QString CredentialStore::ServerLoginKey(const QString &server, const QString &login)
{
    return u"ftp://"_s + QString::fromLatin1(QUrl::toPercentEncoding(login)) + u'@' + server;
}

ScopedCredentialStore::ScopedCredentialStore(std::shared_ptr<CredentialStore> store)
    : m_previous(installed())
{
    CredentialStore::Install(std::move(store));
}

ScopedCredentialStore::~ScopedCredentialStore()
{
    // This may put back null; the next Current() then creates the default store.
    CredentialStore::Install(std::move(m_previous));
}
