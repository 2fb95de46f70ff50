#pragma once

#include <QStringList>

// The call stack of the running program, one line per frame, innermost first: the frame's number,
// its function (demangled when the program exports its names) and the module it lies in.
namespace CallStack {

// `skip` frames above the caller are left out (the caller's own frame is always left out).
QStringList Current(int skip = 0);

} // namespace CallStack
