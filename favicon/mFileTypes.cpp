/*
 * Builds the image type on first use and keeps it until exit; NameFilter and Admits both work from
 * its extension list.
 */
#include "favicon/mFileTypes.h"

#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace mFileTypes {

namespace {

std::unique_ptr<FileType> &imageType()
{
    static std::unique_ptr<FileType> type;
    return type;
}

} // namespace

QString FileType::NameFilter() const
{
    QStringList patterns;
    for (const QString &extension : Extensions)
        patterns << u"*."_s + extension;
    return Name + u" ("_s + patterns.join(u' ') + u")"_s;
}

bool FileType::Admits(const QString &fileName) const
{
    // suffix() takes what follows the last dot: "a.b.PNG" gives "PNG", which matches "png", while
    // "png" alone has none and is refused.
    const QString suffix = QFileInfo(fileName).suffix();
    return !suffix.isEmpty() && Extensions.contains(suffix, Qt::CaseInsensitive);
}

void Initialize()
{
    // A second build would destroy the object that references from Image() point to.
    if (imageType())
        return;
    auto type = std::make_unique<FileType>();
    type->Name = u"image"_s;
    type->Extensions = u"jpeg;jpg;png;gif;ico"_s.split(u';');
    imageType() = std::move(type);
}

const FileType &Image()
{
    Initialize();
    return *imageType();
}

} // namespace mFileTypes
