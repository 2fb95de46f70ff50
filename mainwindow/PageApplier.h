#pragma once

#include "framework/Localized.h"
#include "mainwindow/EditorValues.h"
#include "mainwindow/PageRecord.h"
#include "mainwindow/SiteValues.h"
#include "site/PageValues.h"

#include <QString>

class HTMLFileParser;
class iwebDb;

// Writes what the editor shows into a page file and the settings store.
namespace PageApplier {

PAGELARK_TEXT("WNDMain", kCannotOptimize,
              "This file cannot be optimized. Your changes will not be applied to this file.")
PAGELARK_TEXT("WNDMain", kCannotOptimizeExpl,
              "A filter has been set to not optimize files like these in the Preferences. You can modify these "
              "settings under Help > Preferences.")
PAGELARK_TEXT("WNDMain", kPageNotSaved, "Your changes could not be applied.")
PAGELARK_TEXT("WNDMain", kInvalidTagName, "This meta tag name cannot be used.")
PAGELARK_TEXT("WNDMain", kPageNotFound, "^0 could not be found at ^1.")
PAGELARK_TEXT("WNDMain", kPageNotReadable, "^0 could not be read at ^1.")
PAGELARK_TEXT("WNDMain", kCharsetCannotHold,
              "The page is written in ^0, which cannot hold \"^1\" of the site's ^2 code. Nothing was changed.")
PAGELARK_TEXT("WNDMain", kCharsetOnlyAscii,
              "The page is written in ^0, into which only ASCII characters can be added: \"^1\" of the site's ^2 "
              "code cannot. Nothing was changed.")
PAGELARK_TEXT("WNDMain", kCharsetUnsupported,
              "The page is written in ^0, which Pagelark can neither read nor write. Nothing was changed.")
PAGELARK_TEXT("WNDMain", kCharsetUnsupportedShown,
              "The page is written in ^0, which Pagelark can neither read nor write.")
PAGELARK_TEXT("WNDMain", kCharsetUnsupportedShownExpl,
              "Its own title, tags and alternate texts cannot be shown, and applying changes to it is refused. "
              "Save the page in UTF-8 to work on it.")
PAGELARK_TEXT("WNDMain", kEditsNotPlaced, "Nothing was changed: the page has ^0.")
PAGELARK_TEXT("WNDMain", kNoPlaceForTitle, "no title element for the title")
PAGELARK_TEXT("WNDMain", kNoPlaceForMetaTags, "no \"</head>\" for the meta tags")
PAGELARK_TEXT("WNDMain", kNoPlaceForFooterCode, "no \"</body>\" for the site's footer code")
PAGELARK_TEXT("WNDMain", kNoPlaceForHeadCode, "no \"</head>\" for the site's head code")
PAGELARK_TEXT("WNDMain", kUnwritableCharacter,
              "The ^0 holds a character that cannot stand in a web page (^1). Remove it and apply again. Nothing "
              "was changed.")
PAGELARK_TEXT("WNDMain", kTitleField, "title")
PAGELARK_TEXT("WNDMain", kDescriptionField, "description")
PAGELARK_TEXT("WNDMain", kKeywordsField, "keywords")
PAGELARK_TEXT("WNDMain", kLanguageField, "language")
PAGELARK_TEXT("WNDMain", kRevisitField, "number of days to revisit after")
PAGELARK_TEXT("WNDMain", kCustomTagNameField, "name of custom meta tag number ^0")
PAGELARK_TEXT("WNDMain", kCustomTagField, "custom meta tag \"^0\"")
PAGELARK_TEXT("WNDMain", kAltTextField, "alternate text of ^0")
PAGELARK_TEXT("WNDMain", kHeadCodeField, "site's head code")
PAGELARK_TEXT("WNDMain", kFooterCodeField, "site's footer code")
PAGELARK_TEXT("WNDMain", kHeadCode, "head")
PAGELARK_TEXT("WNDMain", kFooterCode, "footer")
PAGELARK_TEXT("WNDMain", kInvalidTagNameExpl,
              "A meta tag name must not be empty and must not hold spaces, quotes or angle brackets.")

// The line that points browsers at the site's favicon; added to the page's head code only.
inline const QString kFaviconLink = QStringLiteral("<link rel=\"shortcut icon\" href=\"/favicon.ico\" />");

struct ApplyResult
{
    enum Status {
        NotAPage, // no page file to write (missing, unreadable, a site or folder): site values only
        Excluded, // a do-not-optimise rule matched: site values only
        Saved,
        // The file is as it was; no page value was stored; `error` says why. Also for site code that
        // the page's character set cannot hold, and for a value or code holding a character that
        // cannot stand in a page: then nothing at all was stored. Also for the user's own values
        // that the page has no place for (a title without a title element, meta tags without a
        // "</head>"); the site's code and a robots value that says only what the page says go
        // only where the page has room for them.
        SaveFailed,
        // The page file is gone, unreadable or in a set this program cannot read: nothing was
        // stored; `error` says so
        PageMissing,
        InvalidTagName, // a custom tag name cannot be written: nothing was stored
    };
    Status status = NotAPage;
    QString error;
    // For Saved: the site's code that the page had no place for and goes without ("" for none),
    // as kNoPlaceForHeadCode and kNoPlaceForFooterCode say it. Not a failure.
    QString leftOut;
    // For Saved: the file was written; false when it already held what the apply makes.
    bool written = false;
    // For Saved: the site has code and the page had a place for none of it (`leftOut` names it all).
    bool noPlaceForCode = false;
    int invalidTag = -1; // for InvalidTagName: the index of the first refused custom tag
};

// True when the file is missing or a rule of the preference "FileFilters" matches it.
bool DontOptimizeFile(const FolderItem &file);

// Whether an apply to the record's page would put the site's code into its file: false for a
// site or folder row, a page that a rule excludes, one that cannot be read, and one without a
// place for the head code (`headCode`) or the footer code (`footerCode`) when they are asked about.
bool TakesSiteCode(const PageRecord &record, bool headCode, bool footerCode);

// The robots content: "follow" or "nofollow", a comma, "index" or "noindex".
QString RobotsValue(bool index, bool follow);

// A name that can stand in a meta tag's attribute as it is: not empty, no white space, quotes or
// angle brackets (nor "=", "/" or control characters, which would break the tag too).
bool IsValidCustomTagName(const QString &name);

// Refuses a page whose custom tag names cannot be written, whose file is gone or unreadable, whose
// character set cannot hold a character of the site code (which goes in as it is, never as a
// reference that would change what it does), or whose values or site code hold a control character
// (other than tab, line feed and carriage return) or half of a surrogate pair, before anything is
// stored. Site code is checked for those characters on every row, since it is stored for the site. Otherwise stores the
// site values under the record's site (when its id is 0 or more), then, for a page that no rule
// excludes, writes the page values into the file and, once it is written, into the store. Custom
// tags stored earlier but no longer listed are removed from the page too. Everything is stored in
// one transaction: a failure of the store rolls all of it back.
// Runtime errors gain "WNDMain.ApplyChanges" on their trail.
// A run over many pages of one site stores the site values once (StoreSiteValues) and skips them here.
enum class SiteStep { Store, Skip };
ApplyResult ApplyChanges(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                         SiteStep siteStep = SiteStep::Store);
// The same for a page the caller has just loaded from record.file into `loaded` (to read its
// values first, as a re-apply run does): the file is read and parsed once. The checks are the
// same; a fresh parser whose load failed (it holds no text) counts as an unreadable page. The
// page is saved through `loaded`, with its flush setting.
ApplyResult ApplyChanges(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                         HTMLFileParser &loaded, SiteStep siteStep = SiteStep::Store);

// What ApplyChanges writes into a loaded page, without the store and so on any thread:
// `storedCustomTags` are the names of the page's stored custom tags, as iwebDb::GetCustomTags
// gives them. Gives the values written, which ApplyEdited stores.
PageValues EditPage(HTMLFileParser &page, const SiteValues &site, const EditorValues &values,
                    const QStringList &storedCustomTags);
// ApplyChanges (skipping the site values) for a page that EditPage has edited already, with the
// custom tags that the caller's transaction group finds stored; the checks come first as there.
ApplyResult ApplyEdited(iwebDb &db, const PageRecord &record, const SiteValues &site, const EditorValues &page,
                        HTMLFileParser &edited, const PageValues &written);

// Why a page whose load failed was not read, when its set is the reason; "" otherwise.
QString WhyNotRead(const HTMLFileParser &page);

// The site values of ApplyChanges alone; nothing for a site id below 0.
void StoreSiteValues(iwebDb &db, qint64 siteId, const SiteValues &site);

} // namespace PageApplier
