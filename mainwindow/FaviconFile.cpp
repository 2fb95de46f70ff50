#include "mainwindow/FaviconFile.h"

#include "app/FileCommands.h"
#include "favicon/IconSet.h"
#include "favicon/iconObject.h"
#include "favicon/iconObjectExtensions.h"
#include "framework/FileReading.h"
#include "framework/FolderItem.h"
#include "framework/RuntimeException.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace FaviconFile {

namespace {

// Pictures larger than this are no favicon; refusing them keeps a hostile file from taking memory.
constexpr int kLargestEdge = 4096;
// The same for the file itself.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

} // namespace

QImage ReadChosenFavicon(const FolderItem &file)
{
    if (!FileCommands::FileIsOK(file) || file.IsFolder())
        return {};
    QImage picture;
    if (FileCommands::ExtractExtension(file).compare(u"ico"_s, Qt::CaseInsensitive) == 0) {
        try {
            IconSet icons(file);
            picture = icons.Favicon();
        } catch (const RuntimeException &) {
            return {};
        }
    } else {
        // Read through the bounded reader: a FIFO or a device must not hang the program or fill memory.
        FileReading::Result read = FileReading::ReadRegularFile(file.Path(), kLargestFile);
        if (!read)
            return {};
        QBuffer buffer(&read.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, FileCommands::ExtractExtension(file).toLatin1());
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kLargestEdge || size.height() > kLargestEdge))
            return {};
        picture = reader.read();
    }
    if (picture.isNull())
        return {};
    // Colour and transparency apart, as the icon writer expects them.
    return picture.convertToFormat(QImage::Format_ARGB32);
}

QByteArray ToPNG(const QImage &favicon)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    favicon.save(&buffer, "PNG");
    return png;
}

bool WriteFaviconIco(const QImage &favicon, const FolderItem &siteFolder, QString &error)
{
    error.clear();
    if (favicon.isNull() || siteFolder.IsNil()) {
        error = u"There is no favicon or no site folder."_s;
        return false;
    }
    if (!siteFolder.IsFolder()) {
        error = u"The site folder could not be found."_s;
        return false;
    }
    iconObject icon;
    icon.setSmall(iconObjectExtensions::MakeCorrectSize(favicon, 16));
    icon.FileFormat = iconObject::FormatICO;
    // Publishing writes the icon every time; an unchanged file keeps its date, so that publishing
    // only the changed files does not send it again.
    const FolderItem target = siteFolder.Child(u"favicon.ico"_s);
    QTemporaryDir scratch;
    if (scratch.isValid() && target.Exists() && !target.IsFolder()) {
        const FolderItem fresh(scratch.filePath(u"favicon.ico"_s));
        icon.SaveAsIcon(fresh, iconObject::FormatICO);
        QFile freshFile(fresh.Path());
        QFile oldFile(target.Path());
        if (!icon.Error && freshFile.size() == oldFile.size() && freshFile.open(QIODevice::ReadOnly) &&
            oldFile.open(QIODevice::ReadOnly) && freshFile.readAll() == oldFile.readAll())
            return true;
        icon.Error = false;
        icon.ErrorMessage.clear();
    }
    icon.SaveAsIcon(target, iconObject::FormatICO);
    if (icon.Error) {
        error = icon.ErrorMessage;
        return false;
    }
    return true;
}

} // namespace FaviconFile
