#include "update/Ed25519.h"

#include <openssl/evp.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// A context ready to verify with the key, or none when the key or signature cannot be one.
Context MakeContext(const QByteArray &signature, const QByteArray &publicKey)
{
    Context none(nullptr, &EVP_MD_CTX_free);
    if (publicKey.size() != 32 || signature.size() != 64)
        return none;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                              size_t(publicKey.size())),
                  &EVP_PKEY_free);
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The context holds its own reference to the key.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return none;
    return context;
}

// A file that shrinks under its mapping raises SIGBUS on the pages it lost. While a mapped file is
// checked, such a fault on its pages on the checking thread puts zeros in their place, which the
// check reads on to its end, and fails it: OpenSSL is never left half-way.
thread_local const char *volatile t_from = nullptr;
thread_local const char *volatile t_to = nullptr;
thread_local volatile sig_atomic_t t_shrank = 0;
// The handler is the process's: one guarded check at a time, and the one before is put back after.
std::mutex g_guarding;
struct sigaction g_before = {};
uintptr_t g_pageMask = 0;

extern "C" void OnBusError(int signal, siginfo_t *info, void *)
{
    const auto *at = static_cast<const char *>(info->si_addr);
    if (t_to && info->si_code > 0 && at >= t_from && at < t_to) {
        const uintptr_t page = reinterpret_cast<uintptr_t>(at) & g_pageMask;
        const size_t rest = size_t(reinterpret_cast<uintptr_t>(t_to) - page);
        if (::mmap(reinterpret_cast<void *>(page), rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            t_shrank = 1;
            return;
        }
    }
    // Not a page of the check: handled as it would have been. A fault happens again on return.
    ::sigaction(SIGBUS, &g_before, nullptr);
    if (info->si_code <= 0)
        ::raise(signal);
}

} // namespace

namespace Ed25519 {

bool Verify(const char *message, qint64 size, const QByteArray &signature, const QByteArray &publicKey)
{
    static const unsigned char empty = 0;
    const Context context = MakeContext(signature, publicKey);
    if (!context || size < 0)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                            size ? reinterpret_cast<const unsigned char *>(message) : &empty, size_t(size)) == 1;
}

bool VerifyFile(int fd, qint64 size, const QByteArray &signature, const QByteArray &publicKey)
{
    if (size <= 0 || quint64(size) > SIZE_MAX)
        return size == 0 && Verify(nullptr, 0, signature, publicKey);
    const Context context = MakeContext(signature, publicKey);
    if (!context)
        return false;
    void *mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    // Read once, front to back: the kernel may read ahead and drop what was read.
    ::madvise(mapped, size_t(size), MADV_SEQUENTIAL);
    if (const auto &hook = FileMappedForTests())
        hook(fd, size);
    bool verified = false;
    {
        const std::lock_guard<std::mutex> lock(g_guarding);
        g_pageMask = ~(uintptr_t(::sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction guard = {};
        guard.sa_sigaction = &OnBusError;
        guard.sa_flags = SA_SIGINFO;
        sigemptyset(&guard.sa_mask);
        ::sigaction(SIGBUS, &guard, &g_before);
        t_shrank = 0;
        t_from = static_cast<const char *>(mapped);
        t_to = t_from + size;
        verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                                    static_cast<const unsigned char *>(mapped), size_t(size)) == 1 &&
            !t_shrank;
        t_from = nullptr;
        t_to = nullptr;
        ::sigaction(SIGBUS, &g_before, nullptr);
    }
    ::munmap(mapped, size_t(size));
    return verified;
}

std::function<void(int, qint64)> &FileMappedForTests()
{
    static std::function<void(int, qint64)> hook;
    return hook;
}

} // namespace Ed25519
