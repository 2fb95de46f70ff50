/*
 * Loads pictures from the resources folder on demand and hands out pointers to the kept copies. A
 * macro generates one accessor per picture, each with its own static slot, and all of them pass
 * that slot and a file name to cached(), which reads the file only while the slot is empty. The
 * slots own the images, so callers must not delete what they get.
 */
#include "app/ui/NamedPictures.h"

#include "app/ui/Resources.h"

#include <QImageReader>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One slot per picture, filled by the first successful read and kept from then on.
QImage *cached(std::unique_ptr<QImage> &slot, const QString &fileName)
{
    if (slot)
        return slot.get();
    // The folder is looked up only while the slot is empty; a picture already loaded no longer
    // depends on it.
    const FolderItem folder = Resources::GetResourceFolder();
    if (folder.IsNil() || !folder.Exists())
        return nullptr;
    QImage picture;
    // Reads into a local image first, so a failed read leaves the slot empty and the next call
    // starts afresh.
    if (!QImageReader(folder.Child(fileName).Path()).read(&picture))
        return nullptr;
    // Once set, the slot is not replaced, so the pointer returned stays the same for later
    // callers.
    slot = std::make_unique<QImage>(picture);
    return slot.get();
}

} // namespace

// The static slot sits inside the generated function, which gives each accessor its own picture.
// The file argument must be a string literal, as QStringLiteral requires. A new picture needs a
// line below and a declaration in the header.
#define PAGELARK_NAMED_PICTURE(function, file)                                                                         \
    QImage *function()                                                                                                 \
    {                                                                                                                  \
        static std::unique_ptr<QImage> slot;                                                                           \
        return cached(slot, QStringLiteral(file));                                                                     \
    }

// The PICT, JPEG and TIFF artwork of old is drawn as PNG here under the same base names.
PAGELARK_NAMED_PICTURE(PicAdd, "PicAdd.png")
PAGELARK_NAMED_PICTURE(PicAddDisabled, "PicAddDisabled.png")
PAGELARK_NAMED_PICTURE(PicAddPressed, "PicAddPressed.png")
PAGELARK_NAMED_PICTURE(PicRemove, "PicRemove.png")
PAGELARK_NAMED_PICTURE(PicRemoveDisabled, "PicRemoveDisabled.png")
PAGELARK_NAMED_PICTURE(PicRemovePressed, "PicRemovePressed.png")
PAGELARK_NAMED_PICTURE(AppIcon, "AppIcon.png")
PAGELARK_NAMED_PICTURE(AppIconMask, "AppIconMask.png")
PAGELARK_NAMED_PICTURE(rss_32, "rss_32.png")
PAGELARK_NAMED_PICTURE(twitter_32, "twitter_32.png")
PAGELARK_NAMED_PICTURE(youtube_32, "youtube_32.png")
PAGELARK_NAMED_PICTURE(facebook_32, "facebook_32.png")
PAGELARK_NAMED_PICTURE(actionbardown, "actionbar-down.png")
PAGELARK_NAMED_PICTURE(ActionBarPic, "ActionBar.png")
PAGELARK_NAMED_PICTURE(PicAdd2X, "PicAdd-@2X.png")
PAGELARK_NAMED_PICTURE(PicAdddisabled2X, "PicAdd-disabled-@2X.png")
PAGELARK_NAMED_PICTURE(PicAdddown2X, "PicAdd-down-@2X.png")
PAGELARK_NAMED_PICTURE(PicRemove2x, "PicRemove-@2x.png")
PAGELARK_NAMED_PICTURE(PicRemoveDisabled2x, "PicRemove-Disabled-@2x.png")
PAGELARK_NAMED_PICTURE(PicRemovedown2X, "PicRemove-down-@2X.png")
PAGELARK_NAMED_PICTURE(ActionBarPic2x, "background-@2x.png")
PAGELARK_NAMED_PICTURE(resizer2x, "resizer@2x.png")
PAGELARK_NAMED_PICTURE(idisk2x, "idisk64.png")
PAGELARK_NAMED_PICTURE(harddrive2x, "harddrive.png")
PAGELARK_NAMED_PICTURE(folder2x, "folder.png")
PAGELARK_NAMED_PICTURE(websitepublish, "website publish.png")
PAGELARK_NAMED_PICTURE(questionmark2x, "questionmark2x.png")
PAGELARK_NAMED_PICTURE(html2x, "html@2x.png")
