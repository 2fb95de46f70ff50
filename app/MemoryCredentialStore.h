#pragma once

#include "app/CredentialStore.h"

#include <QHash>

// A credential store in memory, for tests; `available` false makes every request fail as an
// unreachable store would, `readsLeft` only the reads, `writesFail` only the writes and removals.
class MemoryCredentialStore : public CredentialStore
{
public:
    Result ReadPassword(const QString &key) override;
    Result WritePassword(const QString &key, const QString &password) override;
    Result RemovePassword(const QString &key) override;

    bool available = true;
    // Reads that still succeed before every further read fails as an unreachable store's would;
    // negative: no limit. Writes and removals are not counted.
    int readsLeft = -1;
    bool writesFail = false;
    QHash<QString, QString> passwords; // by key
    int writes = 0; // successful writes and removals
};
