#include "sitedb/DBGlobals.h"

namespace DBGlobals {

std::unique_ptr<iwebDb> MyDB;

} // namespace DBGlobals
