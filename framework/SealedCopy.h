#pragma once

#include <QtGlobal>

// A copy of a file's bytes that no process can change afterwards, not even this one or another of
// the same user through /proc: a memory file (memfd) sealed against writing, growing and shrinking.
// What is checked on it is what is read from it later, whoever may write the original.
namespace SealedCopy {

// A descriptor of a sealed memory file holding the first `size` bytes of the regular file `fd`
// (from its start; `fd`'s offset is left as it is), copied inside the kernel so that no buffer of
// that size is taken; -1 with errno set on failure: ENODATA when `fd` holds fewer than `size`
// bytes, ENOSYS or EINVAL where the system has no memory files or no sealing, ENOMEM or ENOSPC when
// there is no room for the copy. The copy's pages are shared memory, held in RAM (or swap, where there is
// some) until the descriptor is closed: while mapped they count as the process's RssShmem, not RssAnon.
int Make(int fd, qint64 size);

// Whether `fd` is sealed as Make seals it.
bool IsSealed(int fd);

} // namespace SealedCopy
