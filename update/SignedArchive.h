#pragma once

#include "framework/FolderItem.h"

#include <QByteArray>
#include <QString>

// An update as its maker signed it: the Ed25519 signature over the whole file, checked on a sealed
// copy that nobody can change while it is checked and unpacked.
namespace SignedArchive {

// Updates are whole programs; a download far larger is not one of ours.
inline constexpr qint64 kLargestUpdate = qint64(1) << 30;

// The key that verifies updates: the built-in one, or the tests' own.
QByteArray PublicKey();
// Tests only: the key that verifies updates instead of the built-in one (empty: the built-in).
void SetPublicKeyForTests(const QByteArray &rawKey);
// A sealed copy of `file` in shared memory once its maker's signature is found over all of it, as a
// descriptor the caller closes; -1 with the reason otherwise. The copy is mapped, not read, so the
// program's private memory stays as it was whatever the size (up to kLargestUpdate).
int OpenSigned(const FolderItem &file, const QString &signatureBase64, QString &reason);
// Whether the maker signed `data`, held in memory.
bool Verify(const QByteArray &data, const QString &signatureBase64, QString &reason);

} // namespace SignedArchive
