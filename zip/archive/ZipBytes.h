#pragma once

#include <QByteArray>

#include <cstdint>

// Little- and big-endian access to the fixed-layout records of Zip, AppleDouble and MacBinary.
// Readers return 0 for bytes beyond the end of the block, so a short block never reads outside it.
namespace ZipBytes {

inline uint8_t u8(const QByteArray &b, qsizetype at)
{
    return (at >= 0 && at < b.size()) ? uint8_t(b[at]) : 0;
}

inline uint16_t le16(const QByteArray &b, qsizetype at)
{
    return uint16_t(u8(b, at) | (u8(b, at + 1) << 8));
}

inline uint32_t le32(const QByteArray &b, qsizetype at)
{
    return uint32_t(le16(b, at)) | (uint32_t(le16(b, at + 2)) << 16);
}

inline uint16_t be16(const QByteArray &b, qsizetype at)
{
    return uint16_t((u8(b, at) << 8) | u8(b, at + 1));
}

inline uint32_t be32(const QByteArray &b, qsizetype at)
{
    return (uint32_t(be16(b, at)) << 16) | be16(b, at + 2);
}

inline void putLe16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void putLe32(QByteArray &b, qsizetype at, uint32_t v)
{
    putLe16(b, at, uint16_t(v & 0xFFFF));
    putLe16(b, at + 2, uint16_t(v >> 16));
}

inline void putBe16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

inline void putBe32(QByteArray &b, qsizetype at, uint32_t v)
{
    putBe16(b, at, uint16_t(v >> 16));
    putBe16(b, at + 2, uint16_t(v & 0xFFFF));
}

} // namespace ZipBytes
