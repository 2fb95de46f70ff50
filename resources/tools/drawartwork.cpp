// Draws every picture of Pagelark's resources folder. Each picture is drawn in points; the scale-2
// files are the same drawing at twice the pixels.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QTextDocument>

#include <cstdio>
#include <functional>

namespace {

// Absolute path of the output folder. main sets it before the first save, which puts it in front
// of the relative names it is given.
QString g_root;

using Drawing = std::function<void(QPainter &, QSizeF)>;

// Runs the drawing in point coordinates on a painter scaled to pixels, so one Drawing serves both
// resolutions: 32 by 32 points at scale 2 gives a 64 by 64 pixel file, while the drawing still
// sees a size of 32.
void save(const QString &name, QSize points, int scale, const Drawing &draw, const char *format = "PNG")
{
    QImage image(points * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before a drawing that leaves
    // parts uncovered.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is copied or written.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        draw(p, QSizeF(points));
    }
    const QString path = g_root + u'/' + name;
    // Names may contain subfolders, as the icons and banners do, and QImage::save does not create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // JPEG has no transparency, so the drawing is laid over white first. The temporary painter
    // ends with its statement, before flat is assigned to image.
    if (QByteArray(format) == "JPG") {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    // A failed write is reported and the run goes on to the next picture.
    if (!image.save(path, format, 95))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// A scale-1 file and its "@2x" variant.
void savePair(const QString &base, QSize points, const Drawing &draw)
{
    save(base + QStringLiteral(".png"), points, 1, draw);
    save(base + QStringLiteral("@2x.png"), points, 2, draw);
}

// The gradient runs from y = 0 to height in painter coordinates, not from the top of the shape it
// fills. A shape that begins lower picks up the colours part-way; between() takes both ends
// instead.
QLinearGradient vertical(qreal height, QColor top, QColor bottom)
{
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// The strip under the lists.
void barBackground(QPainter &p, QSizeF s, bool down)
{
    p.fillRect(QRectF(QPointF(0, 0), s),
               down ? vertical(s.height(), QColor(0xB9, 0xC1, 0xCA), QColor(0xA4, 0xAD, 0xB8))
                    : vertical(s.height(), QColor(0xF4, 0xF6, 0xF8), QColor(0xD6, 0xDB, 0xE1)));
    p.fillRect(QRectF(0, 0, s.width(), 1), QColor(0xA8, 0xAF, 0xB7));
}

// Pressed changes the background behind the sign, Disabled only the colour of the sign.
enum class Face { Normal, Disabled, Pressed };

void segment(QPainter &p, QSizeF s, bool plus, Face face)
{
    barBackground(p, s, face == Face::Pressed);
    p.setPen(QPen(QColor(0xB4, 0xBA, 0xC2), 1));
    // A line one point wide centred on a half coordinate fills exactly one pixel column at scale
    // 1: for a width of 23 it lies at 22.5 and covers column 22. On a whole coordinate
    // antialiasing would smear it over two columns.
    p.drawLine(QPointF(s.width() - 0.5, 0), QPointF(s.width() - 0.5, s.height()));
    // Only the plus gets a left border. A minus placed to its right is already divided from it by
    // the plus's own right border.
    if (plus)
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, s.height()));
    const QColor ink = face == Face::Disabled ? QColor(0xB8, 0xBD, 0xC4) : QColor(0x3C, 0x42, 0x4A);
    const QPointF c(s.width() / 2, s.height() / 2);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // The stroke is 9 points long, and the round caps of the 2-point pen add one more at either
    // end.
    p.drawLine(c - QPointF(4.5, 0), c + QPointF(4.5, 0));
    if (plus)
        p.drawLine(c - QPointF(0, 4.5), c + QPointF(0, 4.5));
}

// Three grooves, each a dark line with a white one just right of it: dark at 5.5, 8.5 and 11.5,
// white at 6.5, 9.5 and 12.5. In a 22-point bar they run from y = 7 to 15.
void grip(QPainter &p, QSizeF s)
{
    barBackground(p, s, false);
    p.setPen(QPen(QColor(0xB4, 0xBA, 0xC2), 1));
    p.drawLine(QPointF(0.5, 0), QPointF(0.5, s.height()));
    for (int i = 0; i < 3; ++i) {
        const qreal x = 5.5 + i * 3;
        p.setPen(QPen(QColor(0x8A, 0x92, 0x9C), 1));
        p.drawLine(QPointF(x, 7), QPointF(x, s.height() - 7));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(x + 1, 7), QPointF(x + 1, s.height() - 7));
    }
}

// A globe: the site.
void globe(QPainter &p, QRectF r)
{
    // Moving the centre of the gradient up and to the left puts the light spot there and makes the
    // ball look round.
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    g.setColorAt(0, QColor(0x8F, 0xD3, 0xFF));
    g.setColorAt(1, QColor(0x1E, 0x6F, 0xC8));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x14, 0x4F, 0x93), r.width() / 32));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 170), r.width() / 28));
    // Taking 30 percent off both sides leaves an ellipse 40 percent as wide as the globe, which
    // reads as a pair of curved meridians.
    p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    // The two parallels lie a quarter of the height from the middle. On a circle of diameter 1 the
    // half chord there is about 0.433, so the line ends about 0.067 inside the square; the 7
    // percent inset below stops it at the rim.
    const qreal dy = r.height() * 0.25;
    p.drawLine(QPointF(r.left() + r.width() * 0.07, r.center().y() - dy),
               QPointF(r.right() - r.width() * 0.07, r.center().y() - dy));
    p.drawLine(QPointF(r.left() + r.width() * 0.07, r.center().y() + dy),
               QPointF(r.right() - r.width() * 0.07, r.center().y() + dy));
}

// The back with its tab is drawn first and the front panel over it. The panel starts at 36 percent
// of the height and is 56 percent high, so it ends at 92 percent, level with the bottom edge of
// the back.
void folderShape(QPainter &p, QRectF r)
{
    const qreal w = r.width(), h = r.height();
    QPainterPath back;
    back.moveTo(r.left(), r.top() + h * 0.18);
    back.lineTo(r.left() + w * 0.38, r.top() + h * 0.18);
    back.lineTo(r.left() + w * 0.46, r.top() + h * 0.28);
    back.lineTo(r.right(), r.top() + h * 0.28);
    back.lineTo(r.right(), r.bottom() - h * 0.08);
    back.lineTo(r.left(), r.bottom() - h * 0.08);
    back.closeSubpath();
    p.setPen(QPen(QColor(0x3D, 0x7E, 0xC0), w / 40));
    p.setBrush(QColor(0x74, 0xB2, 0xEE));
    p.drawPath(back);
    p.setBrush(vertical(h, QColor(0xA8, 0xD4, 0xFB), QColor(0x5E, 0xA4, 0xEA)));
    p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.36, w, h * 0.56), w / 24, w / 24);
}

// The sheet leaves 12 percent free at both sides and so takes 76 percent of the width. Its upper
// right corner is cut by fold, and the small triangle drawn afterwards fills the inner half of
// that cut as the turned-down corner.
void pageShape(QPainter &p, QRectF r, bool markup)
{
    const qreal w = r.width(), fold = w * 0.28;
    QPainterPath page;
    page.moveTo(r.left() + w * 0.12, r.top());
    page.lineTo(r.right() - w * 0.12 - fold, r.top());
    page.lineTo(r.right() - w * 0.12, r.top() + fold);
    page.lineTo(r.right() - w * 0.12, r.bottom());
    page.lineTo(r.left() + w * 0.12, r.bottom());
    page.closeSubpath();
    p.setPen(QPen(QColor(0x8C, 0x96, 0xA3), w / 36));
    p.setBrush(vertical(r.height(), Qt::white, QColor(0xEC, 0xF0, 0xF4)));
    p.drawPath(page);
    p.setBrush(QColor(0xD5, 0xDC, 0xE4));
    QPainterPath corner;
    corner.moveTo(r.right() - w * 0.12 - fold, r.top());
    corner.lineTo(r.right() - w * 0.12 - fold, r.top() + fold);
    corner.lineTo(r.right() - w * 0.12, r.top() + fold);
    corner.closeSubpath();
    p.drawPath(corner);
    if (markup) {
        p.setPen(QPen(QColor(0xE0, 0x6A, 0x1B), w / 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The angle brackets are placed around a point below the middle, at 62 percent of the
        // height, to stay clear of the folded corner.
        const QPointF c(r.center().x(), r.top() + r.height() * 0.62);
        const qreal a = w * 0.12;
        p.drawPolyline(QPolygonF({ c + QPointF(-a * 0.6, -a), c + QPointF(-a * 1.6, 0), c + QPointF(-a * 0.6, a) }));
        p.drawPolyline(QPolygonF({ c + QPointF(a * 0.6, -a), c + QPointF(a * 1.6, 0), c + QPointF(a * 0.6, a) }));
    } else {
        p.setPen(QPen(QColor(0xA5, 0xAE, 0xB9), w / 24));
        // The text lines fall at 42, 55, 68 and 81 percent of the height.
        for (int i = 0; i < 4; ++i) {
            const qreal y = r.top() + r.height() * (0.42 + i * 0.13);
            p.drawLine(QPointF(r.left() + w * 0.25, y), QPointF(r.right() - w * 0.25, y));
        }
    }
}

// The head is half as tall as the arrow is wide and the shaft is 40 percent of the width; the rest
// of the height goes to the shaft. In a box of 24 by 28 the head takes 12 points and the shaft 16.
void arrowUp(QPainter &p, QRectF r, QColor colour)
{
    const qreal w = r.width();
    QPainterPath a;
    a.moveTo(r.center().x(), r.top());
    a.lineTo(r.right(), r.top() + w * 0.5);
    a.lineTo(r.center().x() + w * 0.2, r.top() + w * 0.5);
    a.lineTo(r.center().x() + w * 0.2, r.bottom());
    a.lineTo(r.center().x() - w * 0.2, r.bottom());
    a.lineTo(r.center().x() - w * 0.2, r.top() + w * 0.5);
    a.lineTo(r.left(), r.top() + w * 0.5);
    a.closeSubpath();
    p.setPen(QPen(colour.darker(140), w / 20));
    p.setBrush(colour);
    p.drawPath(a);
}

// Like vertical(), but with both ends given in painter coordinates, so the full colour range falls
// within a shape that does not start at 0.
QLinearGradient between(qreal top, qreal bottom, QColor upper, QColor lower)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, upper);
    g.setColorAt(1, lower);
    return g;
}

// A disk drive seen from above its front: the top face going back over the front face with its light.
// It fills the square like the other icons, so that at small sizes it still reads as a drive.
void harddrive(QPainter &p, QRectF r)
{
    // Positions and pen widths are fractions of the box, so the drive keeps its proportions at any
    // size. The top face spans 10 to 56 percent of the height and the front face goes on from
    // there to 90 percent.
    const qreal w = r.width(), h = r.height();
    const qreal back = r.top() + h * 0.1;
    const qreal edge = r.top() + h * 0.56;
    const qreal bottom = r.bottom() - h * 0.1;
    const QColor outline(0x55, 0x5D, 0x66);
    p.setPen(QPen(outline, w / 32, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    QPainterPath top;
    // The front edge is inset by 3 percent and the back edge by 17, and this narrowing gives the
    // impression of depth.
    top.moveTo(r.left() + w * 0.03, edge);
    top.lineTo(r.left() + w * 0.17, back);
    top.lineTo(r.right() - w * 0.17, back);
    top.lineTo(r.right() - w * 0.03, edge);
    top.closeSubpath();
    p.setBrush(between(back, edge, QColor(0xF7, 0xF8, 0xFA), QColor(0xC9, 0xCF, 0xD6)));
    p.drawPath(top);
    // The maker's label on the top face.
    p.setBrush(between(back, edge, QColor(0x6F, 0xAE, 0xEE), QColor(0x2F, 0x74, 0xC4)));
    p.setPen(QPen(QColor(0x24, 0x5E, 0xA3), w / 48));
    QPainterPath label;
    label.moveTo(r.left() + w * 0.36, back + h * 0.1);
    label.lineTo(r.right() - w * 0.36, back + h * 0.1);
    label.lineTo(r.right() - w * 0.33, edge - h * 0.1);
    label.lineTo(r.left() + w * 0.33, edge - h * 0.1);
    label.closeSubpath();
    p.drawPath(label);
    const QRectF front(r.left() + w * 0.03, edge, w * 0.94, bottom - edge);
    p.setPen(QPen(outline, w / 32));
    p.setBrush(between(edge, bottom, QColor(0xB4, 0xBC, 0xC5), QColor(0x74, 0x7D, 0x88)));
    p.drawRoundedRect(front, w / 24, w / 24);
    // A groove along the front, and the light at its right end.
    p.setPen(QPen(QColor(0x4A, 0x51, 0x59), w / 32, Qt::SolidLine, Qt::RoundCap));
    const qreal groove = front.center().y();
    p.drawLine(QPointF(front.left() + w * 0.1, groove), QPointF(front.right() - w * 0.3, groove));
    p.setPen(QPen(QColor(0xE4, 0xE8, 0xEC, 200), w / 48, Qt::SolidLine, Qt::RoundCap));
    // A pale line just under the dark one makes the groove look cut into the front.
    p.drawLine(QPointF(front.left() + w * 0.1, groove + w / 28), QPointF(front.right() - w * 0.3, groove + w / 28));
    p.setPen(QPen(QColor(0x1E, 0x8A, 0x2C), w / 64));
    p.setBrush(QColor(0x5A, 0xE0, 0x6A));
    p.drawEllipse(QPointF(front.right() - w * 0.14, groove), w / 20, w / 20);
}

void questionMark(QPainter &p, QRectF r)
{
    p.setPen(QPen(QColor(0x2B, 0x6C, 0xB0), r.width() / 28));
    p.setBrush(vertical(r.height(), QColor(0x7F, 0xC0, 0xFF), QColor(0x2F, 0x7C, 0xD6)));
    p.drawEllipse(r);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // A pixel size follows the box, where a point size would depend on the resolution of the paint
    // device. The painter's scale then enlarges the glyph along with the rest.
    f.setPixelSize(int(r.height() * 0.66));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
}

// Heights too are taken from the width: the glass is 64 percent of it and the base ends at 96
// percent. The box must therefore be at least about as tall as it is wide.
void lightBulb(QPainter &p, QRectF r)
{
    const qreal w = r.width();
    p.setPen(QPen(QColor(0xC8, 0x9B, 0x12), w / 20));
    QRadialGradient g(r.center() - QPointF(0, w * 0.15), w * 0.4);
    g.setColorAt(0, QColor(0xFF, 0xF7, 0xC2));
    g.setColorAt(1, QColor(0xFF, 0xD2, 0x3A));
    p.setBrush(g);
    p.drawEllipse(QRectF(r.left() + w * 0.18, r.top(), w * 0.64, w * 0.64));
    p.setBrush(QColor(0x9A, 0xA2, 0xAB));
    p.setPen(QPen(QColor(0x6B, 0x73, 0x7C), w / 24));
    p.drawRoundedRect(QRectF(r.left() + w * 0.34, r.top() + w * 0.66, w * 0.32, w * 0.3), w / 16, w / 16);
}

// The glyph is painted last, on top of the tile. It inherits no pen and the gradient brush, so it
// has to set whichever of them it needs.
void badge(QPainter &p, QRectF r, QColor colour, const std::function<void(QPainter &, QRectF)> &glyph)
{
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(r.height(), colour.lighter(125), colour));
    p.drawRoundedRect(r, r.width() / 5, r.width() / 5);
    glyph(p, r);
}

void letter(QPainter &p, QRectF r, const QString &text)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(r.height() * 0.72));
    p.setFont(f);
    p.setPen(Qt::white);
    // Lowering only the top of the box by 6 percent moves the centred letter down by 3 percent.
    p.drawText(r.adjusted(0, r.height() * 0.06, 0, 0), Qt::AlignCenter, text);
}

// The lark over a page: the application's icon.
void appIcon(QPainter &p, QSizeF s, bool maskOnly)
{
    const QRectF r(QPointF(0, 0), s);
    const QRectF tile = r.adjusted(s.width() * 0.06, s.width() * 0.06, -s.width() * 0.06, -s.width() * 0.06);
    if (maskOnly) {
        p.fillRect(r, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(tile, s.width() * 0.2, s.width() * 0.2);
        return;
    }
    p.fillRect(r, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(s.height(), QColor(0x2F, 0xB5, 0xA8), QColor(0x15, 0x62, 0x8C)));
    p.drawRoundedRect(tile, s.width() * 0.2, s.width() * 0.2);
    pageShape(p,
              QRectF(tile.left() + tile.width() * 0.16, tile.top() + tile.height() * 0.3, tile.width() * 0.5,
                     tile.height() * 0.6),
              false);
    // The lark: a body, a raised wing and a short beak, in white.
    const qreal u = tile.width() / 100;
    const QPointF o(tile.left(), tile.top());
    QPainterPath bird;
    bird.moveTo(o + QPointF(40 * u, 42 * u));
    bird.cubicTo(o + QPointF(52 * u, 30 * u), o + QPointF(70 * u, 28 * u), o + QPointF(82 * u, 20 * u));
    bird.lineTo(o + QPointF(90 * u, 22 * u));
    bird.lineTo(o + QPointF(82 * u, 26 * u));
    bird.cubicTo(o + QPointF(80 * u, 38 * u), o + QPointF(66 * u, 46 * u), o + QPointF(50 * u, 46 * u));
    bird.closeSubpath();
    QPainterPath wing;
    wing.moveTo(o + QPointF(56 * u, 36 * u));
    wing.cubicTo(o + QPointF(50 * u, 20 * u), o + QPointF(56 * u, 10 * u), o + QPointF(70 * u, 6 * u));
    wing.cubicTo(o + QPointF(66 * u, 16 * u), o + QPointF(68 * u, 26 * u), o + QPointF(66 * u, 34 * u));
    wing.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x10, 0x4A, 0x6B), 1.2 * u));
    // Uniting body and wing gives one outline; drawn separately, the strokes would cross where the
    // two overlap.
    p.drawPath(bird.united(wing));
}

// The icon is a square 12 points less than the height, in the top left corner, and the text begins
// one full height from the left. In a banner of 468 by 60 the icon is 48 wide and the text box
// runs from 60 to 460.
void banner(QPainter &p, QSizeF s, const QString &headline, const QString &line, QColor colour)
{
    p.fillRect(QRectF(QPointF(0, 0), s), vertical(s.height(), colour.lighter(130), colour));
    appIcon(p, QSizeF(s.height() - 12, s.height() - 12), false);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(s.height(), 8, s.width() - s.height() - 8, 24), Qt::AlignLeft | Qt::AlignVCenter, headline);
    f.setBold(false);
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRectF(s.height(), 32, s.width() - s.height() - 8, 20), Qt::AlignLeft | Qt::AlignVCenter, line);
}

void userGuide(const QString &path)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setTitle(QStringLiteral("Kestrane Pagelark User Guide"));
    QTextDocument doc;
    doc.setHtml(QStringLiteral(
        "<h1>Pagelark User Guide</h1>"
        "<p>Pagelark helps search engines find the pages of a web site that was published as a folder of "
        "HTML pages.</p>"
        "<h2>Opening a site</h2>"
        "<p>Choose <b>File &gt; Open...</b>, the toolbar's Open Website or the + button under the site list, and "
        "pick the folder the site was published to. You can also drop the folder on the site list. The site "
        "appears under LOCAL SITES; open it to see its folders and pages.</p>"
        "<h2>Editing a page</h2>"
        "<p>Select a page to see its title, description, keywords, robots directives, language and the "
        "alternate texts of its images. Change what you like and click <b>Apply</b> to write it into the page, "
        "or <b>Revert</b> to read the page again.</p>"
        "<h2>Publishing again</h2>"
        "<p>When your site editor publishes the site anew it overwrites the pages. Use <b>Re-apply Saved "
        "Tags</b> to write every saved value back into every page of the site at once, then publish the folder "
        "to your server with <b>Publish</b>.</p>"
        "<h2>Files that must not change</h2>"
        "<p>In <b>Preferences</b> you can list rules (by file name, folder name or path) for files that "
        "Pagelark must never rewrite.</p>"));
    // The painter is declared after the writer, so it is destroyed first and finishes the PDF
    // while the writer still exists.
    QPainter painter(&pdf);
    // The text is laid out to the writer's own page measurements, so lines wrap at the width of
    // the PDF page.
    doc.setPageSize(QSizeF(pdf.width(), pdf.height()));
    doc.drawContents(&painter);
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text needs Qt's font system, which exists only once there is a QGuiApplication;
    // plain image painting would manage without one.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: drawartwork <resources folder>\n");
        return 1;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    // The add/remove pair: plus fits columns 0 to 22, minus starts at 23.
    const QSize plusSize(23, 22), minusSize(22, 22), faceSize2(23, 22);
    const struct
    {
        const char *one;
        const char *two;
        bool plus;
        Face face;
    } faces[] = {
        { "PicAdd.png", "PicAdd-@2X.png", true, Face::Normal },
        { "PicAddDisabled.png", "PicAdd-disabled-@2X.png", true, Face::Disabled },
        { "PicAddPressed.png", "PicAdd-down-@2X.png", true, Face::Pressed },
        { "PicRemove.png", "PicRemove-@2x.png", false, Face::Normal },
        { "PicRemoveDisabled.png", "PicRemove-Disabled-@2x.png", false, Face::Disabled },
        { "PicRemovePressed.png", "PicRemove-down-@2X.png", false, Face::Pressed },
    };
    for (const auto &f : faces) {
        // The same drawing serves both widths because segment places its sign and borders from the
        // size it is handed.
        const Drawing d = [f](QPainter &p, QSizeF s) { segment(p, s, f.plus, f.face); };
        save(QString::fromLatin1(f.one), f.plus ? plusSize : minusSize, 1, d);
        save(QString::fromLatin1(f.two), faceSize2, 2, d);
    }

    // The action bar, its pressed strip, its thumb and the main window's two bar buttons.
    const Drawing bar = [](QPainter &p, QSizeF s) { barBackground(p, s, false); };
    save(QStringLiteral("ActionBar.png"), QSize(4, 22), 1, bar);
    save(QStringLiteral("background-@2x.png"), QSize(4, 22), 2, bar);
    const Drawing down = [](QPainter &p, QSizeF s) { barBackground(p, s, true); };
    save(QStringLiteral("actionbar-down.png"), QSize(4, 22), 1, down);
    save(QStringLiteral("actionbar-down@2x.png"), QSize(4, 22), 2, down);
    savePair(QStringLiteral("SplitterHandle"), QSize(16, 22), grip);
    save(QStringLiteral("resizer@2x.png"), QSize(16, 22), 2, grip);
    savePair(QStringLiteral("AddNew"), plusSize, [](QPainter &p, QSizeF s) { segment(p, s, true, Face::Normal); });
    savePair(QStringLiteral("AddNewPressed"), plusSize,
             [](QPainter &p, QSizeF s) { segment(p, s, true, Face::Pressed); });
    // This minus uses the plus's width of 23, unlike PicRemove.png, which is 22 wide.
    savePair(QStringLiteral("Delete"), plusSize, [](QPainter &p, QSizeF s) { segment(p, s, false, Face::Normal); });
    savePair(QStringLiteral("Delete_Pressed"), plusSize,
             [](QPainter &p, QSizeF s) { segment(p, s, false, Face::Pressed); });

    // Site list and toolbar icons: the scale-1 file at 32 points, the scale-2 named picture.
    const Drawing site = [](QPainter &p, QSizeF s) { globe(p, QRectF(QPointF(0, 0), s).adjusted(2, 2, -2, -2)); };
    const Drawing folder = [](QPainter &p, QSizeF s) {
        folderShape(p, QRectF(QPointF(0, 0), s).adjusted(1, 2, -1, -1));
    };
    const Drawing html = [](QPainter &p, QSizeF s) { pageShape(p, QRectF(QPointF(0, 0), s), true); };
    const Drawing page = [](QPainter &p, QSizeF s) { pageShape(p, QRectF(QPointF(0, 0), s), false); };
    // The arrow is drawn after the globe so that it lies on top where the two overlap at the upper
    // right.
    const Drawing publish = [](QPainter &p, QSizeF s) {
        globe(p, QRectF(0, s.height() * 0.2, s.width() * 0.8, s.height() * 0.8));
        arrowUp(p, QRectF(s.width() * 0.55, 0, s.width() * 0.45, s.height() * 0.6), QColor(0x4C, 0xC2, 0x5A));
    };
    const Drawing help = [](QPainter &p, QSizeF s) {
        questionMark(p, QRectF(QPointF(0, 0), s).adjusted(2, 2, -2, -2));
    };
    // The scale cannot be told from the file name: folder.png and idisk64.png are 64 pixels wide,
    // while document.png is 32. Take it from the third argument.
    save(QStringLiteral("site@1x.png"), QSize(32, 32), 1, site);
    save(QStringLiteral("idisk64.png"), QSize(32, 32), 2, site);
    save(QStringLiteral("folder@1x.png"), QSize(32, 32), 1, folder);
    save(QStringLiteral("folder.png"), QSize(32, 32), 2, folder);
    save(QStringLiteral("document.png"), QSize(32, 32), 1, html);
    save(QStringLiteral("html@2x.png"), QSize(32, 32), 2, html);
    save(QStringLiteral("open-iweb-website@1x.png"), QSize(32, 32), 1, folder);
    save(QStringLiteral("publish@1x.png"), QSize(32, 32), 1, publish);
    save(QStringLiteral("website publish.png"), QSize(32, 32), 2, publish);
    save(QStringLiteral("help@1x.png"), QSize(32, 32), 1, help);
    save(QStringLiteral("questionmark2x.png"), QSize(32, 32), 2, help);
    save(QStringLiteral("harddrive.png"), QSize(32, 32), 2,
         [](QPainter &p, QSizeF s) { harddrive(p, QRectF(QPointF(0, 0), s)); });
    savePair(QStringLiteral("webpage-list"), QSize(16, 16), page);
    savePair(QStringLiteral("upload32"), QSize(32, 32), [](QPainter &p, QSizeF s) {
        arrowUp(p, QRectF(QPointF(0, 0), s).adjusted(4, 2, -4, -2), QColor(0x3C, 0x8D, 0xE0));
    });
    savePair(QStringLiteral("light-bulb"), QSize(32, 32),
             [](QPainter &p, QSizeF s) { lightBulb(p, QRectF(QPointF(0, 0), s).adjusted(2, 1, -2, -1)); });
    // The folder's insets are fixed in points, so at 16 points they weigh twice as much as at 32:
    // the shape is 14 of 16 points wide instead of 30 of 32.
    savePair(QStringLiteral("small-folder"), QSize(16, 16), folder);
    savePair(QStringLiteral("file-small"), QSize(16, 16), page);

    // Link pictures of the first-launch window.
    const auto social = [](const char *name, QColor colour, std::function<void(QPainter &, QRectF)> glyph) {
        savePair(QString::fromLatin1(name), QSize(32, 32), [=](QPainter &p, QSizeF s) {
            badge(p, QRectF(QPointF(0, 0), s).adjusted(1, 1, -1, -1), colour, glyph);
        });
    };
    social("rss_32", QColor(0xF2, 0x8A, 0x1E), [](QPainter &p, QRectF r) {
        // The dot's centre is also the centre of both arcs, which keeps the waves concentric
        // around it.
        const QPointF o(r.left() + r.width() * 0.25, r.bottom() - r.height() * 0.25);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(o, r.width() * 0.08, r.width() * 0.08);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, r.width() * 0.1, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From 0
        // over 90 * 16 = 1440 is therefore the upper right quarter.
        for (qreal radius : { r.width() * 0.3, r.width() * 0.52 })
            p.drawArc(QRectF(o.x() - radius, o.y() - radius, 2 * radius, 2 * radius), 0, 90 * 16);
    });
    social("twitter_32", QColor(0x1D, 0x9B, 0xD8), [](QPainter &p, QRectF r) { letter(p, r, QStringLiteral("t")); });
    social("facebook_32", QColor(0x3B, 0x5A, 0x99), [](QPainter &p, QRectF r) { letter(p, r, QStringLiteral("f")); });
    social("youtube_32", QColor(0xD8, 0x2A, 0x25), [](QPainter &p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QPointF c = r.center();
        const qreal a = r.width() * 0.2;
        p.drawPolygon(QPolygonF({ c + QPointF(-a * 0.8, -a), c + QPointF(a, 0), c + QPointF(-a * 0.8, a) }));
    });

    // The application icon, its mask, and the desktop's icon sizes.
    savePair(QStringLiteral("AppIcon"), QSize(128, 128), [](QPainter &p, QSizeF s) { appIcon(p, s, false); });
    savePair(QStringLiteral("AppIconMask"), QSize(128, 128), [](QPainter &p, QSizeF s) { appIcon(p, s, true); });
    for (int size : { 16, 32, 48, 64, 128, 256 }) {
        // arg() replaces both places marked %1, so 48 gives a folder named 48x48.
        save(QStringLiteral("icons/hicolor/%1x%1/apps/pagelark.png").arg(size), QSize(size, size), 1,
             [](QPainter &p, QSizeF s) {
                 // The mask repeats appIcon's tile, with the same 6 percent inset and 20 percent
                 // radius; change one and the other must follow. Its size in pixels equals the
                 // size in points, which fits because these icons are saved at scale 1.
                 QImage mask(s.toSize(), QImage::Format_ARGB32_Premultiplied);
                 mask.fill(Qt::transparent);
                 {
                     QPainter m(&mask);
                     m.setRenderHint(QPainter::Antialiasing);
                     m.setPen(Qt::NoPen);
                     m.setBrush(Qt::black);
                     m.drawRoundedRect(
                         QRectF(QPointF(0, 0), s)
                             .adjusted(s.width() * 0.06, s.width() * 0.06, -s.width() * 0.06, -s.width() * 0.06),
                         s.width() * 0.2, s.width() * 0.2);
                 }
                 // The icon is composed in an image of its own, so that the masking step below
                 // works on the icon alone.
                 QImage icon(s.toSize(), QImage::Format_ARGB32_Premultiplied);
                 icon.fill(Qt::transparent);
                 {
                     QPainter i(&icon);
                     i.setRenderHint(QPainter::Antialiasing);
                     appIcon(i, s, false);
                     // DestinationIn keeps what is already painted only as far as the mask is
                     // opaque. The white corners that appIcon leaves around its tile become
                     // transparent, with smooth edges.
                     i.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                     i.drawImage(0, 0, mask);
                 }
                 p.drawImage(0, 0, icon);
             });
    }

    // The main window's banners.
    const QSize bannerSize(468, 60);
    // The headline and colours are captured by value and drawn at two scales, giving files of 468
    // by 60 and 936 by 120 pixels.
    const auto bannerPair = [&](int n, const QString &headline, const QString &line, QColor colour) {
        const Drawing d = [=](QPainter &p, QSizeF s) { banner(p, s, headline, line, colour); };
        save(QStringLiteral("Banners/Loomstead Banner %1.jpg").arg(n), bannerSize, 1, d, "JPG");
        save(QStringLiteral("Banners/Loomstead Banner %1@2x.jpg").arg(n), bannerSize, 2, d, "JPG");
    };
    bannerPair(1, QStringLiteral("Give every page a title"), QStringLiteral("Search engines show it first."),
               QColor(0x1C, 0x6E, 0x9E));
    bannerPair(2, QStringLiteral("Describe your pages"), QStringLiteral("A good description brings visitors."),
               QColor(0x2A, 0x8A, 0x5E));

    // The PDF comes last: the saves before it have created the resources folder if it was absent,
    // which userGuide does not do itself.
    userGuide(g_root + QStringLiteral("/Kestrane Pagelark User Guide.pdf"));
    return 0;
}
