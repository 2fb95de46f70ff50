// Favicon reading: ICO and ICNS data as the icon readers get it from a chosen file.
#include "favicon/IconSet.h"
#include "favicon/iconObject.h"
#include "framework/RuntimeException.h"
#include "fuzz/FuzzSeeds.h"
#include "tests/favicon/IcoFixture.h"
#include "tests/favicon/ReadingIcon.h"

std::vector<QByteArray> FuzzSeeds()
{
    using namespace IcoFixture;
    Bitmap colour;
    // Half-transparent, with x in green and y in blue: x 2 and y 3 give 0x80002030.
    colour.pixel = [](int x, int y) { return 0x80000000u | quint32(x * 4096 + y * 16); };
    Bitmap palette;
    palette.bits = 4;
    palette.palette = { 0x112233, 0xFFEEDD, 0x00FF00 };
    // The remainder is 0 to 2, so it stays within the three palette entries.
    palette.pixel = [](int x, int y) { return quint32((x + y) % 3); };
    palette.transparent = [](int x, int) { return x < 4; };
    const QByteArray png = pngImage(16, 16, [](int x, int y) { return qRgba(x * 16, y * 16, 128, 200); });
    // The ICNS seed passes explicit lengths to keep its zero bytes. Its header declares 16 bytes
    // in total, and its one entry declares 8, which is its own header without a picture.
    return {
        icoFile(bitmapImage(colour)),
        icoFile(bitmapImage(palette)),
        icoFile(png),
        QByteArray("icns\0\0\0\x10", 8) + QByteArray("ic08\0\0\0\x08", 8),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadingIcon icon;
    icon.OpenAsIcon(FolderItem(), bytes);
    icon.readEverything();
    // A RuntimeException is an accepted way to refuse bad data; any other exception escapes and
    // ends the run as a finding.
    try {
        IconSet set(bytes);
        set.Favicon();
    } catch (const RuntimeException &) {
    }
    return 0;
}
