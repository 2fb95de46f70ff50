/*
 * Captures the current call stack with the backtrace functions and turns each raw frame line into
 * readable text.
 */
#include "windows/CallStack.h"

#include <QFileInfo>

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>

using namespace Qt::StringLiterals;

namespace CallStack {

namespace {

// "module(symbol+0x1f) [0x4005d4]" → "symbol+0x1f (module)", with the symbol demangled.
QString describe(const char *raw)
{
    const QString frame = QString::fromLocal8Bit(raw);
    const qsizetype open = frame.indexOf(u'(');
    const qsizetype close = frame.indexOf(u')', open);
    if (open < 0 || close < 0)
        return frame;
    const QString module = QFileInfo(frame.left(open)).fileName();
    QString symbol = frame.mid(open + 1, close - open - 1);
    QString offset;
    const qsizetype plus = symbol.lastIndexOf(u'+');
    if (plus >= 0) {
        offset = symbol.mid(plus);
        symbol.truncate(plus);
    }
    // A frame without a symbol name, such as "module(+0x1f)", keeps only its offset: mid(1) drops
    // the plus, giving "0x1f (module)".
    if (symbol.isEmpty())
        return offset.mid(1) + u" ("_s + module + u')';
    int status = 0;
    // Names that are not mangled, such as those of C functions, give a non-zero status and stay as
    // they are.
    char *demangled = abi::__cxa_demangle(symbol.toLocal8Bit().constData(), nullptr, nullptr, &status);
    if (status == 0 && demangled)
        symbol = QString::fromLocal8Bit(demangled);
    std::free(demangled);
    return symbol + offset + u" ("_s + module + u')';
}

} // namespace

QStringList Current(int skip)
{
    constexpr int kMaxFrames = 128;
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // One malloc block holds the array and its strings, so a single free releases both.
    char **symbols = ::backtrace_symbols(frames, count);
    QStringList lines;
    if (!symbols)
        return lines;
    // The numbers count the kept lines: with a skip of 2 the loop starts at index 3, yet the first
    // line is "#0".
    for (int i = 1 + skip; i < count; ++i)
        lines.append(u"#%1 "_s.arg(lines.size()) + describe(symbols[i]));
    std::free(symbols);
    return lines;
}

} // namespace CallStack
