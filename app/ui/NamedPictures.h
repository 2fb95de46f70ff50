#pragma once

#include <QImage>

// The application's fixed artwork, each picture read from its file in the resources folder on
// first use and then kept for the run. Every call returns the same picture (a caller that draws
// into it changes it for all later callers); null when the file is missing or unreadable, in which
// case the next call tries again. Scale-2 pictures have twice the pixels of their scale-1 kin.
QImage *PicAdd();
QImage *PicAddDisabled();
QImage *PicAddPressed();
QImage *PicRemove();
QImage *PicRemoveDisabled();
QImage *PicRemovePressed();
QImage *AppIcon();
QImage *AppIconMask();
QImage *rss_32();
QImage *twitter_32();
QImage *youtube_32();
QImage *facebook_32();
QImage *actionbardown();
QImage *ActionBarPic();
QImage *PicAdd2X();
QImage *PicAdddisabled2X();
QImage *PicAdddown2X();
QImage *PicRemove2x();
QImage *PicRemoveDisabled2x();
QImage *PicRemovedown2X();
QImage *ActionBarPic2x();
QImage *resizer2x();
QImage *idisk2x();
QImage *harddrive2x();
QImage *folder2x();
QImage *websitepublish();
QImage *questionmark2x();
QImage *html2x();
