#pragma once

#include <QCoreApplication>
#include <QString>

// A localized text constant: looked up under its full name's context in the user's language,
// with the English text as the fallback.
//   PAGELARK_TEXT("FileCommands", kUnknownError, "Unknown error: ")
// defines `QString kUnknownError()` in the current namespace.
#define PAGELARK_TEXT(context, name, english)                                                                          \
    inline QString name()                                                                                              \
    {                                                                                                                  \
        return QCoreApplication::translate(context, english);                                                          \
    }
