/*
 * Builds the path of a resource below one folder and decodes the file there into a QImage. Each
 * picture function asks GetFile first, which reports a missing file and still returns the item, so
 * the picture function tests it again and hands out a blank picture instead. Decoding failures are
 * kept apart from missing files, and each picture function answers them in its own way. The test
 * folder and the set of reported names are the only state kept between calls.
 */
#include "app/ui/Resources.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/ui/AppQuit.h"
#include "app/ui/MakerSite.h"
#include "framework/Alerts.h"
#include "framework/Text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

using namespace Qt::StringLiterals;

namespace Resources {

namespace {

// Built on first use, so it does not depend on the order in which other static objects are made.
QString &testFolder()
{
    static QString folder;
    return folder;
}

QSet<QString> &reported()
{
    static QSet<QString> names;
    return names;
}

bool isPresent(const FolderItem &item)
{
    return FileCommands::FileIsOK(item);
}

void reportMissing(const QString &name)
{
    // Once per file and run: several controls may ask for the same picture before the quit lands.
    if (reported().contains(name))
        return;
    // Noted before the alert, so that a request for the same name while the alert is open returns
    // at once.
    reported().insert(name);
    const QString site = MakerSite::WebSite();
    Alerts::Inform(QCoreApplication::applicationName() + u" could not locate some important resource files."_s,
                   u"The file '"_s + name +
                       u"' could not be found within the application bundle. This may be the case if you made "
                       "changes to the application bundle or did not download from "_s +
                       site + u". Try downloading the application again from "_s + site +
                       u"/products.php. The application will now quit."_s,
                   AlertIcon::Stop);
    // The request returns here, so callers still need a usable result.
    AppQuit::Request();
}

QImage readImage(const FolderItem &item, const QByteArray &format = {})
{
    QImageReader reader(item.Path(), format);
    if (!format.isEmpty())
        reader.setDecideFormatFromContent(false);
    QImage image;
    // A failed read could leave part of a picture behind; the null image lets callers test with
    // isNull().
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

QImage BlankPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds whatever was in its memory, so it must be filled before use.
    image.fill(Qt::transparent);
    return image;
}

FolderItem GetResourceFolder()
{
    try {
        // The test folder wins without a check that it exists, so tests can also try a missing
        // one.
        if (!testFolder().isEmpty())
            return FolderItem(testFolder());
        // Installed: <prefix>/bin/pagelark and <prefix>/share/pagelark/resources; the build tree has the
        // same layout. The source folder is the last resort of a build tree moved away from its link.
        const FolderItem program = FileCommands::getAppFile();
        if (program.IsNil())
            throw NilObjectException(u"No program folder"_s);
        const FolderItem installed = program.Child(u"share"_s).Child(u"pagelark"_s).Child(u"resources"_s);
#ifdef PAGELARK_SOURCE_RESOURCES
        if (!installed.Exists()) {
            const FolderItem source(QStringLiteral(PAGELARK_SOURCE_RESOURCES));
            if (source.Exists())
                return source;
        }
#endif
        // Also reached when neither folder exists: the later look for a file then fails and is
        // reported by name.
        return installed;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"Resources.GetResourceFolder"_s);
    }
}

FolderItem GetFile(const QString &name, bool warn)
{
    try {
        const FolderItem item = GetResourceFolder().Child(name);
        if (warn && !isPresent(item))
            reportMissing(name);
        return item;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"Resources.GetFile: Name: "_s + name);
    }
}

FolderItem GetFile(const QString &name, const QString &subPath, bool useRetina, bool warn)
{
    try {
        FolderItem item = GetResourceFolder();
        if (isPresent(item)) {
            // Empty parts are skipped: "a//b/" leads to "a", then "b".
            for (const QString &piece : subPath.split(u'/', Qt::SkipEmptyParts)) {
                if (item.IsNil())
                    throw NilObjectException(u"Resources.GetFile"_s);
                item = item.Child(piece);
            }
        }
        // Without the folder the name is not appended: the item returned is the missing folder,
        // and the warning below still names the file.
        if (isPresent(item)) {
            QString useName = name;
            if (useRetina) {
                const QString retina = FileCommands::GetRetinaName(name);
                // A missing variant falls back to the plain name, so it is never reported itself.
                if (isPresent(item.Child(retina)))
                    useName = retina;
            }
            item = item.Child(useName);
        }
        if (warn && !isPresent(item))
            reportMissing(name);
        return item;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"Resources.GetFile: Name: "_s + name);
    }
}

QImage GetPicture(const QString &name, const QString &maskName)
{
    const FolderItem file = GetFile(name, true);
    if (!isPresent(file))
        return BlankPicture(32, 32);
    QImage picture = readImage(file);
    if (!maskName.isEmpty()) {
        const FolderItem maskFile = GetFile(maskName, true);
        if (isPresent(maskFile)) {
            // An unreadable picture throws only when its mask file is present; otherwise the null
            // image is returned.
            if (picture.isNull())
                throw NilObjectException(u"Resources.GetPicture"_s);
            const QImage mask = readImage(maskFile);
            if (!mask.isNull()) {
                // setPixel can store the alpha only in a format that has it.
                picture = picture.convertToFormat(QImage::Format_ARGB32);
                // Only the area both pictures cover is masked; pixels beyond a smaller mask keep
                // their own alpha.
                for (int y = 0; y < std::min(picture.height(), mask.height()); ++y)
                    for (int x = 0; x < std::min(picture.width(), mask.width()); ++x) {
                        const QRgb p = picture.pixel(x, y);
                        // Black in the mask is opaque, white transparent: a grey of 200 gives
                        // alpha 255 - 200 = 55. The picture's earlier alpha is replaced, not
                        // combined.
                        picture.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), 255 - qGray(mask.pixel(x, y))));
                    }
            }
        }
    }
    return picture;
}

QImage GetPNGPicture(const QString &name)
{
    try {
        const FolderItem file = GetFile(name, true);
        if (!isPresent(file))
            return BlankPicture(32, 32);
        // The named format picks the decoder, so a file of another kind ends as the small blank
        // picture below.
        const QImage picture = readImage(file, "png");
        if (picture.isNull())
            return BlankPicture(10, 10);
        return picture;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"Resources.GetPNGPicture: Name: "_s + name);
    }
}

QImage GetTiffPicture(const QString &name)
{
    const FolderItem file = GetFile(name, true);
    if (!isPresent(file))
        return BlankPicture(32, 32);
    const QImage picture = readImage(file);
    if (picture.isNull())
        throw NilObjectException(u"Resources.GetTiffPicture: "_s + name);
    return picture;
}

QImage GetPictureInSubFolder(const QString &name, const QString &subPath, bool useRetina)
{
    const FolderItem file = GetFile(name, subPath, useRetina, true);
    if (!isPresent(file))
        return BlankPicture(32, 32);
    // An unreadable file comes back as a null image here, without an exception, so the caller has
    // to test for it.
    return readImage(file);
}

void SetResourceFolderForTesting(const QString &path)
{
    testFolder() = path;
    // Otherwise a name missing in one test would stay unreported in the next.
    reported().clear();
}

} // namespace Resources
