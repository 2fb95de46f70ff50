#pragma once

#include <QString>

// The maker's addresses that the secondary windows use, all derived from the maker's web site
// setting (MakerSite), so that pointing that setting elsewhere moves every one of them.
namespace MakerLinks {

QString WebSite();
QString PrivacyPage();
QString TechSupportPage();
QString NewsletterPage();
// Where the mailing-list form is posted.
QString SignUpEndpoint();
// Where bug reports are mailed: "support@" and the site's host without "www.".
QString SupportAddress();

// The four pages of the first-launch window: the address each row shows, and where it leads.
QString TwitterAddress();
QString FacebookAddress();
QString BlogAddress();
QString YouTubeAddress();
QString TwitterLink();
QString FacebookLink();
QString BlogLink();
QString ForumsLink();

} // namespace MakerLinks
