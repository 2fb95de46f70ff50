#pragma once

#include "sitedb/iwebDb.h"

#include <memory>

namespace DBGlobals {

// The program's one settings store. The application object makes it at start-up and resets it at
// quit (before Alerts go away), which writes the options table and closes the file.
extern std::unique_ptr<iwebDb> MyDB;

} // namespace DBGlobals
