#include "framework/RuntimeException.h"
#include "tests/support/TempFolder.h"
#include "zip/archive/BinaryStream.h"
#include "zip/archive/ZipTextEncoding.h"
#include "zip/entries/FileWriter.h"
#include "zip/entries/StringReader.h"
#include "zip/entries/StringWriter.h"
#include "zip/entries/SymlinkReader.h"
#include "zip/entries/UnixFolderItem.h"
#include "zip/entries/ZipBinaryStreamReader.h"
#include "zip/entries/ZipBinaryStreamWriter.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

TEST(StringWriter, CollectsTrimsAndRefusesWhenClosed)
{
    StringWriter writer;
    EXPECT_TRUE(writer.WrittenData().isEmpty());
    EXPECT_THROW(writer.Write("x"), RuntimeException);
    EXPECT_THROW(writer.Skip(1), RuntimeException);
    writer.PreAllocate(1000);
    EXPECT_EQ(writer.WrittenData().size(), 1000);
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Write(QByteArray(100, 'a')));
    EXPECT_TRUE(writer.Skip(4));
    EXPECT_TRUE(writer.Write("zz"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(writer.WrittenData().size(), 106);
    EXPECT_EQ(writer.WrittenData().right(2), "zz");
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Write(QByteArray(100000, 'b')));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(writer.WrittenData(), QByteArray(100000, 'b'));
}

TEST(StringReader, ReadsItsBytes)
{
    StringReader reader("abc");
    EXPECT_TRUE(reader.Open());
    EXPECT_EQ(reader.Read(2), "ab");
    EXPECT_EQ(reader.Read(5), "c");
    EXPECT_TRUE(reader.EndOfFile());
    EXPECT_FALSE(reader.Skip(1));
}

TEST(ZipBinaryStreamReader, ServesPrefixStreamAndSuffix)
{
    auto stream = BinaryStream::OverBytes("12345");
    ZipBinaryStreamReader reader(stream, 5, "PPPPPPPPPP", "SSSSSSSS");
    EXPECT_EQ(reader.Remaining(), 23);
    EXPECT_EQ(reader.Read(0), QByteArray());
    EXPECT_EQ(reader.LastError(), 0);
    EXPECT_EQ(reader.Read(16), "PPPPPPPPPP12345S");
    EXPECT_EQ(reader.Read(100), "SSSSSSS");
    EXPECT_TRUE(reader.EndOfFile());
    EXPECT_EQ(reader.Read(1), QByteArray());
    EXPECT_EQ(reader.LastError(), -39);
}

TEST(ZipBinaryStreamWriter, DropsLeadingBytesAndKeepsTheCrc)
{
    auto stream = BinaryStream::OverBytes({});
    ZipBinaryStreamWriter writer(stream, 10);
    writer.EnableCRCCalculation();
    writer.Write("abcd");
    writer.Write("efgh");
    writer.Write("ijklmnop");
    EXPECT_EQ(writer.BytesWritten(), 6);
    stream->SetPosition(0);
    EXPECT_EQ(stream->Read(100), "klmnop");
    const QByteArray all = "abcdefghijklmnop";
    EXPECT_EQ(uint32_t(writer.CRC()), uint32_t(crc32(0, reinterpret_cast<const Bytef *>(all.constData()), 16)));

    ZipBinaryStreamWriter zlibHeader(BinaryStream::OverBytes({}), 2);
    EXPECT_THROW(zlibHeader.WriteFromZLib("\x78\x01xx", 4), UnsupportedFormatException);
    EXPECT_TRUE(zlibHeader.WriteFromZLib("\x78\x9Cxx", 4));
    EXPECT_EQ(zlibHeader.BytesWritten(), 2);
}

TEST(FileWriter, ReportsEveryWriteThatDoesNotLand)
{
    TempFolder folder;
    QFile file(folder.file(u"f"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    FileWriter writer(&file);
    EXPECT_THROW(writer.Write("x"), RuntimeException);
    ASSERT_TRUE(writer.Open());
    writer.PreAllocate(100);
    EXPECT_TRUE(writer.Skip(4));
    EXPECT_TRUE(writer.Write("ab"));
    EXPECT_TRUE(writer.Close());
    file.close();
    EXPECT_EQ(folder.read(u"f"_s), QByteArray(4, '\0') + "ab");

    QFile readOnly(folder.file(u"f"_s));
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    FileWriter refused(&readOnly);
    EXPECT_FALSE(refused.Open());
    int code = 0;
    QString text;
    refused.GetErrorDescription(code, text);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, u"open or write error"_s);
}

TEST(UnixFolderItem, SeesLinksAsLinks)
{
    TempFolder folder;
    const QString file = folder.write(u"file"_s, "x");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    UnixFolderItem item { FolderItem(file) };
    EXPECT_FALSE(item.IsSymlink());
    EXPECT_EQ(item.UnixStatMode(), 0x81A4);
    EXPECT_EQ(item.UnixPermissions(), 0x1A4);
    item.SetUnixPermissions(0x81ED | 04000);
    EXPECT_EQ(item.LastErrorCode(), 0);
    EXPECT_EQ(item.UnixPermissions(), 0755); // never set-uid

    UnixFolderItem link { FolderItem(folder.file(u"link"_s)) };
    EXPECT_FALSE(link.IsSymlink());
    EXPECT_EQ(link.UnixPath(), folder.file(u"link"_s));
    link.CreateSymlink("file");
    EXPECT_EQ(link.LastErrorCode(), 0);
    EXPECT_TRUE(link.IsSymlink());
    SymlinkReader reader(link);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.Read(100), "file");
    link.CreateSymlink("other");
    EXPECT_EQ(link.LastErrorCode(), EEXIST);
    EXPECT_TRUE(link.Delete());
    EXPECT_FALSE(link.Exists());
    EXPECT_EQ(folder.read(u"file"_s), "x");

    EXPECT_TRUE(UnixFolderItem::SameFolderItem(FolderItem(file), FolderItem(folder.file(u"FILE"_s))));
    EXPECT_FALSE(UnixFolderItem::SameFolderItem(FolderItem(file), FolderItem()));
    EXPECT_EQ(UnixFolderItem::NativePath(FolderItem()), QString());
}

// An item whose parent path could not be made is nil: every operation on it fails instead of
// landing on the root folder.
TEST(UnixFolderItem, ANilItemNeverActsAtTheRoot)
{
    struct stat before = {};
    ASSERT_EQ(::lstat("/", &before), 0);

    UnixFolderItem nil { FolderItem() };
    EXPECT_FALSE(nil.Present());
    EXPECT_TRUE(nil.UnixPath().isEmpty());
    nil.CreateSymlink("anywhere");
    EXPECT_EQ(nil.LastErrorCode(), ENOENT);
    nil.SetUnixPermissions(0777);
    EXPECT_FALSE(nil.Delete());

    struct stat after = {};
    ASSERT_EQ(::lstat("/", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST(ZipTextEncoding, ConvertsTheArchiveEncodings)
{
    EXPECT_EQ(ZipTextEncodings::Decode("caf\x82", ZipTextEncoding::DOSLatinUS), u"café"_s);
    EXPECT_EQ(ZipTextEncodings::Decode("caf\x8E", ZipTextEncoding::MacRoman), u"café"_s);
    EXPECT_EQ(ZipTextEncodings::Decode("caf\xE9", ZipTextEncoding::WinLatin1), u"café"_s);
    EXPECT_EQ(ZipTextEncodings::Encode(u"café"_s, ZipTextEncoding::DOSLatinUS), "caf\x82");
    // Undefined bytes decode as replacement characters; characters without a code are dropped.
    EXPECT_EQ(ZipTextEncodings::Decode("a\x81z", ZipTextEncoding::WinLatin1), u"a\uFFFDz"_s);
    EXPECT_EQ(ZipTextEncodings::Encode(u"a€z"_s, ZipTextEncoding::DOSLatinUS), "az");
}
