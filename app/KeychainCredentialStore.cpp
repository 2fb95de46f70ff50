#include "app/KeychainCredentialStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// Long enough for the user to answer an unlock prompt of the keyring.
constexpr int kTimeoutMs = 120000;

// QtKeychain answers asynchronously; callers need the answer now. The wait runs a local event loop
// that leaves user input alone, so no click can reach a window while the store answers.
template<typename JobType> CredentialStore::Result run(JobType *job)
{
    std::unique_ptr<JobType> owned(job);
    if (!QCoreApplication::instance())
        return { CredentialStore::Status::Unavailable, {}, u"The credential store needs a running application."_s };
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // QtKeychain runs one job at a time: the job must finish (and then delete itself) rather
        // than vanish while it is running, or later jobs would never start.
        owned.release()->setAutoDelete(true);
        return { CredentialStore::Status::Unavailable, {}, u"The credential store did not answer in time."_s };
    }
    switch (job->error()) {
    case QKeychain::NoError:
        if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>)
            return { CredentialStore::Status::Ok, job->textData(), {} };
        else
            return { CredentialStore::Status::Ok, {}, {} };
    case QKeychain::EntryNotFound:
        return { CredentialStore::Status::NotFound, {}, {} };
    default:
        return { CredentialStore::Status::Unavailable, {}, job->errorString() };
    }
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{
}

CredentialStore::Result KeychainCredentialStore::ReadPassword(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    return run(job);
}

CredentialStore::Result KeychainCredentialStore::WritePassword(const QString &key, const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(password);
    return run(job);
}

CredentialStore::Result KeychainCredentialStore::RemovePassword(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return run(job);
}
