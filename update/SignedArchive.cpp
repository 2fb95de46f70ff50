#include "update/SignedArchive.h"

#include "framework/SealedCopy.h"
#include "update/Ed25519.h"
#include "update/UpdateInstallerTexts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef PAGELARK_UPDATE_PUBLIC_KEY
#define PAGELARK_UPDATE_PUBLIC_KEY ""
#endif

namespace {

QByteArray &TestKey()
{
    static QByteArray key;
    return key;
}

// The feed's signature as bytes, or none with the reason.
std::optional<QByteArray> DecodedSignature(const QString &signatureBase64, QString &reason)
{
    if (signatureBase64.trimmed().isEmpty()) {
        reason = UpdateInstallerTexts::kSignatureMissing();
        return std::nullopt;
    }
    auto signature =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature) {
        reason = UpdateInstallerTexts::kSignatureWrong();
        return std::nullopt;
    }
    return *signature;
}

} // namespace

namespace SignedArchive {

QByteArray PublicKey()
{
    if (!TestKey().isEmpty())
        return TestKey();
    return QByteArray::fromBase64(QByteArrayLiteral(PAGELARK_UPDATE_PUBLIC_KEY));
}

void SetPublicKeyForTests(const QByteArray &rawKey)
{
    TestKey() = rawKey;
}

// The check and the unpacking both read the copy, which nobody can change: the download itself may
// be written over in place (its descriptor keeps only another file from taking its place). The copy
// is made inside the kernel and the check maps it, so no buffer of the update's size is taken; its
// pages are shared memory, in RAM (or in swap, where there is any) until the run ends.
int OpenSigned(const FolderItem &file, const QString &signatureBase64, QString &reason)
{
    const std::optional<QByteArray> signature = DecodedSignature(signatureBase64, reason);
    if (!signature)
        return -1;
    reason = UpdateInstallerTexts::kSignatureWrong();
    // Not blocking: a pipe in the download's place must not hold up the program.
    const int fd = ::open(QFile::encodeName(file.Path()).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestUpdate ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    const int copy = SealedCopy::Make(fd, st.st_size);
    const int copyError = errno;
    ::close(fd);
    if (copy < 0) {
        // Cut short while it was copied: not the file that was signed.
        if (copyError != ENODATA)
            reason = UpdateInstallerTexts::kNoSealedCopy().replace(u"^0"_s,
                                                                   QString::fromLocal8Bit(std::strerror(copyError)));
        return -1;
    }
    if (!Ed25519::VerifyFile(copy, st.st_size, *signature, PublicKey())) {
        ::close(copy);
        return -1;
    }
    reason.clear();
    return copy;
}

bool Verify(const QByteArray &data, const QString &signatureBase64, QString &reason)
{
    const std::optional<QByteArray> signature = DecodedSignature(signatureBase64, reason);
    if (!signature)
        return false;
    if (data.size() > kLargestUpdate || !Ed25519::Verify(data.constData(), data.size(), *signature, PublicKey())) {
        reason = UpdateInstallerTexts::kSignatureWrong();
        return false;
    }
    return true;
}

} // namespace SignedArchive
