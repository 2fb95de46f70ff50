/*
 * Builds web addresses from a base that is looked up again on each call, a path and an optional
 * query.
 */
#include "app/ui/MakerSite.h"

#ifndef PAGELARK_MAKER_SITE
#define PAGELARK_MAKER_SITE "https://www.kestrane.example"
#endif

using namespace Qt::StringLiterals;

namespace MakerSite {

QString WebSite()
{
    QString site = qEnvironmentVariable("PAGELARK_MAKER_SITE");
    if (site.isEmpty())
        site = QStringLiteral(PAGELARK_MAKER_SITE);
    // All trailing slashes go: a base ending in "//" joined to "/support/" keeps one slash.
    while (site.endsWith(u'/'))
        site.chop(1);
    return site;
}

QString SupportPage()
{
    return Page(u"/support/"_s);
}

QString Page(const QString &path, const QString &query)
{
    QString address = WebSite() + path;
    if (!query.isEmpty())
        address += u'?' + query;
    return address;
}

} // namespace MakerSite
