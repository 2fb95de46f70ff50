/*
 * Supplies the list's disclosure triangles from picture files, or paints them when a file cannot
 * be loaded. The folder search runs once and its result is kept, even when empty. Each finished
 * pixmap, loaded or painted, is cached by file name, so later calls skip the disk.
 */
#include "framework/ui/ListboxArtwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace ListboxArtwork {

namespace {

// Until the application's resource lookup serves the list, the pictures are found next to the program
// (installed data folder) or in the source tree the program was built from.
QString findFolder()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        appDir + u"/../share/pagelark/resources/list"_s,
        appDir + u"/resources/list"_s,
        QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../../resources/list"_s,
    };
    // The first candidate holding disclosure-open.png wins; the other pictures are not checked
    // here, so one may still fail to load later.
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate + u"/disclosure-open.png"_s))
            return QDir(candidate).canonicalPath();
    }
    return QString();
}

QPixmap drawn(bool expanded, bool selected, qreal ratio)
{
    QPixmap pixmap(int(12 * ratio), int(12 * ratio));
    // Set before the painter opens, so the path below stays in 12 by 12 points: ratio 2 gives 24
    // pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (expanded) {
        path.moveTo(2.2, 3.6);
        path.lineTo(9.8, 3.6);
        path.lineTo(6.0, 9.6);
    } else {
        path.moveTo(3.6, 2.2);
        path.lineTo(9.6, 6.0);
        path.lineTo(3.6, 9.8);
    }
    path.closeSubpath();
    painter.fillPath(path, selected ? QColor(0xFFFFFF) : QColor(0x6E747C));
    return pixmap;
}

} // namespace

QString Folder()
{
    static const QString folder = findFolder();
    return folder;
}

QPixmap Disclosure(bool expanded, bool selected, qreal devicePixelRatio)
{
    const bool retina = devicePixelRatio > 1.0;
    const QString name = u"disclosure-%1%2%3.png"_s.arg(
        expanded ? u"open"_s : u"closed"_s, selected ? u"-selected"_s : QString(), retina ? u"@2x"_s : QString());
    static QHash<QString, QPixmap> cache;
    const auto it = cache.constFind(name);
    if (it != cache.cend())
        return *it;
    QPixmap pixmap;
    // The fallback is decided per picture, so one unreadable file leaves the others loading
    // normally.
    if (!Folder().isEmpty() && pixmap.load(Folder() + u'/' + name))
        pixmap.setDevicePixelRatio(retina ? 2.0 : 1.0);
    else
        pixmap = drawn(expanded, selected, retina ? 2.0 : 1.0);
    cache.insert(name, pixmap);
    return pixmap;
}

} // namespace ListboxArtwork
