/*
 * Builds the maker's page and mail addresses from the web site setting. Addresses to open go
 * through MakerSite::Page, while the short ones for display join the bare host and a path. Links
 * made by campaign also carry a query that names their source.
 */
#include "windows/MakerLinks.h"

#include "app/ui/MakerSite.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace MakerLinks {

namespace {

QString host()
{
    // The setting needs its scheme: QUrl reads a bare name as a path and then gives an empty host.
    return QUrl(MakerSite::WebSite()).host();
}

// The site's address as a row shows it: host and path, no scheme.
QString shown(const QString &path)
{
    return host() + path;
}

QString campaign(const QString &path, const QString &name)
{
    return MakerSite::Page(path, u"utm_source=Pagelark&utm_medium=software&utm_campaign="_s + name);
}

} // namespace

QString WebSite()
{
    return MakerSite::WebSite();
}

QString PrivacyPage()
{
    return MakerSite::Page(u"/privacy.php"_s);
}

QString TechSupportPage()
{
    return MakerSite::Page(u"/techsupport.php"_s);
}

QString NewsletterPage()
{
    return MakerSite::Page(u"/newsletter.php"_s);
}

QString SignUpEndpoint()
{
    return MakerSite::Page(u"/order/inApp_AddToMailingList.php"_s);
}

QString SupportAddress()
{
    QString domain = host();
    if (domain.startsWith(u"www."_s))
        domain.remove(0, 4);
    return u"support@"_s + domain;
}

QString TwitterAddress()
{
    return shown(u"/twitter"_s);
}

QString FacebookAddress()
{
    return shown(u"/facebook"_s);
}

QString BlogAddress()
{
    return shown(u"/blog"_s);
}

QString YouTubeAddress()
{
    return shown(u"/videos"_s);
}

QString TwitterLink()
{
    return campaign(u"/twitter/index.php"_s, u"twitter"_s);
}

QString FacebookLink()
{
    return campaign(u"/facebook/index.php"_s, u"facebook"_s);
}

QString BlogLink()
{
    return campaign(u"/blog/index.php"_s, u"blog"_s);
}

QString ForumsLink()
{
    return campaign(u"/forums/"_s, u"forums"_s);
}

} // namespace MakerLinks
