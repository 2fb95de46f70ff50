#pragma once

#include <QByteArray>

#include <functional>

// Ed25519 signatures (RFC 8032, the pure form) over a whole message, as the maker signs updates.
namespace Ed25519 {

// Whether `signature` (64 bytes) was made over `message` with the key whose public half is
// `publicKey` (32 raw bytes).
bool Verify(const char *message, qint64 size, const QByteArray &signature, const QByteArray &publicKey);

// The same over the first `size` bytes of the open regular file `fd`. The pure form needs the
// whole message at once; the file is mapped read-only rather than read, so its pages are the page
// cache's and not the program's, however large it is. A file that shrinks under the check fails it.
bool VerifyFile(int fd, qint64 size, const QByteArray &signature, const QByteArray &publicKey);

// Tests only: called once `fd` is mapped, just before its bytes are checked.
std::function<void(int fd, qint64 size)> &FileMappedForTests();

} // namespace Ed25519
