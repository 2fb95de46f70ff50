#include "site/PageCodec.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PageCodec, ValidUtf8IsReadAsUtf8AndWrittenBackExactly)
{
    const QByteArray bytes = "\xEF\xBB\xBF<p>caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x98\x80\xE2\x80\x9D</p>\r\n";
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    EXPECT_EQ(decoded.encoding, PageCodec::Encoding::Utf8);
    EXPECT_TRUE(decoded.text.contains(u"café “😀”"_s));
    EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), bytes);
}

TEST(PageCodec, EveryWindows1252ByteSurvives)
{
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    EXPECT_EQ(decoded.encoding, PageCodec::Encoding::Windows1252);
    EXPECT_EQ(decoded.text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(decoded.text.at(0x93), QChar(0x201C));
    EXPECT_EQ(decoded.text.at(0xE9), QChar(0xE9));
    EXPECT_EQ(PageCodec::Encode(decoded.text, decoded.encoding), bytes);
}

TEST(PageCodec, CharactersWithoutAWindows1252ByteBecomeReferences)
{
    EXPECT_EQ(PageCodec::EncodeWindows1252(u"€ é ω 😀"_s), QByteArray("\x80 \xE9 &#969; &#128512;"));
}
