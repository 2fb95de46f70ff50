#pragma once

#include <cstdint>

// Library-wide switches and the layout of the Zip records (all fields little-endian).
namespace ZipConfig {

// How "/" inside a name is replaced: ":" when true, "-" (and "\" too) when false. Set once at start.
inline bool EmulateOSXRenaming = false;
// Whether the entry writer marks UTF-8 names with external attributes 1.
inline bool EnableZipIt2_2_2_UnicodeSupport = true;

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

constexpr int kShortFileHeaderSize = 30;
constexpr int kLongFileHeaderSize = 46;
constexpr int kEndRecordSize = 22;
constexpr int kHighestVersionNeeded = 20;

// Offsets in the 46-byte central header (LongFileHeader).
namespace Long {
constexpr int signature = 0, versionMadeBy = 4, versionNeeded = 6, flags = 8, method = 10, modTime = 12, modDate = 14,
              crc32 = 16, compressedSize = 20, uncompressedSize = 24, nameLength = 28, extraLength = 30,
              commentLength = 32, diskNumberStart = 34, internalAttributes = 36, externalAttributes = 38,
              localHeaderOffset = 42;
}

// Offsets in the 30-byte local header (ShortFileHeader).
namespace Short {
constexpr int signature = 0, versionNeeded = 4, flags = 6, method = 8, modTime = 10, modDate = 12, crc32 = 14,
              compressedSize = 18, uncompressedSize = 22, nameLength = 26, extraLength = 28;
}

// Offsets in the 22-byte end of central directory record.
namespace End {
constexpr int signature = 0, diskNumber = 4, directoryDisk = 6, diskEntries = 8, totalEntries = 10, directorySize = 12,
              directoryOffset = 16, commentLength = 20;
}

} // namespace ZipConfig
