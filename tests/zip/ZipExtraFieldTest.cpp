/*
 * Feeds hand-made extra field bytes to ZipExtraField and checks which records it finds in them. A
 * field is a row of records, each with a 2-byte id, a 2-byte size and that many bytes, low byte
 * first. Each case goes through both readers, so a record meant for one must not satisfy the
 * other.
 */
#include "zip/entries/ZipExtraField.h"
#include "zip/archive/ZipArchiveData.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Size 17 is "ZPIT" (4), the name's length byte (1), "Name" (4), the type (4) and the creator (4).
const QByteArray kZipIt1 =
    bytes({ 0x05, 0x26, 17, 0, 'Z', 'P', 'I', 'T', 4, 'N', 'a', 'm', 'e', 'T', 'E', 'X', 'T', 't', 't', 'x', 't' });
const QByteArray kZipIt2 = bytes({ 0x05, 0x27, 12, 0, 'Z', 'P', 'I', 'T', 'A', 'P', 'P', 'L', 'p', 'g', 'L', 'k' });
// Two 4-byte times follow the size: access 1 and modification 0x2710, which is 10000.
const QByteArray kUX = bytes({ 0x55, 0x58, 8, 0, 1, 0, 0, 0, 0x10, 0x27, 0, 0 });

} // namespace

TEST(ZipExtraField, FindsZipItRecordsAndUnixTimes)
{
    auto d = std::make_shared<ZipArchiveData>();
    struct Case
    {
        const char *label;
        QByteArray field;
        bool hasTypeCreator;
        QByteArray type, creator, name;
        bool hasTimes;
    };
    QByteArray zipIt12 = kZipIt1;
    // The size agrees with the cut, 4 + 12 = 16 bytes, but the content now ends after "TEX", so
    // type and creator are no longer whole.
    zipIt12[2] = 12;
    zipIt12.truncate(16);
    QByteArray uxZeroAccess = kUX;
    uxZeroAccess[4] = 0;
    QByteArray uxLong = kUX;
    uxLong[2] = 12;
    const std::vector<Case> cases = {
        { "empty", {}, false, {}, {}, {}, false },
        { "long ZipIt record", kZipIt1, true, "TEXT", "ttxt", "Name", false },
        { "short ZipIt record", kZipIt2, true, "APPL", "pgLk", "", false },
        { "long record of size 12", zipIt12, false, {}, {}, {}, false },
        { "two records: the later wins", kZipIt1 + kZipIt2, true, "APPL", "pgLk", "", false },
        { "an empty record hides what follows", bytes({ 1, 0, 0, 0, 0 }) + kZipIt2, false, {}, {}, {}, false },
        { "UX alone", kUX, false, {}, {}, {}, true },
        // Present by its form: an access time of 0 still counts.
        { "UX with access time 0", uxZeroAccess, false, {}, {}, {}, true },
        { "UX beside another record", kUX + kZipIt2, true, "APPL", "pgLk", "", false },
        { "UX with ids", uxLong + QByteArray(4, '\0'), false, {}, {}, {}, false },
        { "name length past the field",
          bytes({ 0x05, 0x26, 13, 0, 'Z', 'P', 'I', 'T', 200, 1, 2, 3, 4, 5, 6, 7, 8 }),
          false,
          {},
          {},
          {},
          false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ZipExtraField field(d, c.field);
        EXPECT_EQ(field.AsData(), c.field);
        // The marks show whether a failed search leaves the caller's values alone.
        QByteArray type = "-", creator = "-", name = "-";
        EXPECT_EQ(field.GetTypeCreatorName(type, creator, name), c.hasTypeCreator);
        if (c.hasTypeCreator) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(creator, c.creator);
            EXPECT_EQ(name, c.name);
        } else {
            EXPECT_EQ(type, "-");
        }
        int32_t accessTime = -1, modificationTime = -1;
        EXPECT_EQ(field.GetUnixTimes(accessTime, modificationTime), c.hasTimes);
        if (c.hasTimes) {
            EXPECT_EQ(modificationTime, 10000);
        }
        EXPECT_FALSE(field.IsLocked());
        field.Lock();
        EXPECT_TRUE(field.IsLocked());
    }
}
