#pragma once

#include <QString>

// The maker's web server. Its address is a setting of the build (PAGELARK_MAKER_SITE), overridden at
// run time by the environment variable of the same name.
namespace MakerSite {

// The web site's address without a trailing "/".
QString WebSite();
// The support page.
QString SupportPage();
// A page of the web site: `path` begins with "/"; `query` is appended after "?" when not empty.
QString Page(const QString &path, const QString &query = {});

} // namespace MakerSite
