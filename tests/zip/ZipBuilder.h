#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// Writes Zip archives byte by byte, so that tests can make any archive, sound or damaged.
class ZipBuilder
{
public:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        bool deflate = false;
        uint16_t flags = 0;
        uint16_t versionNeeded = 20;
        uint8_t hostSystem = 3; // Unix
        uint32_t externalAttributes = 0100644u << 16;
        uint16_t internalAttributes = 0;
        uint16_t modTime = 0x6000; // 12:00:00
        uint16_t modDate = 0x2821; // 2000-01-01
        QByteArray extra;
        QByteArray comment;
        // When set, these replace the computed values (in both headers unless noted).
        std::optional<uint32_t> crc;
        std::optional<uint32_t> localCrc;
        std::optional<uint32_t> compressedSize;
        std::optional<uint32_t> uncompressedSize;
        // When set, the local header's name (the central one stays `name`).
        std::optional<QByteArray> localName;
        // When set, these replace the local header's values only (both of its sizes for `localSizes`).
        std::optional<QByteArray> localExtra;
        std::optional<uint16_t> localVersionNeeded;
        std::optional<uint32_t> localSizes;
        // When set, the central header's offset of the local header.
        std::optional<uint32_t> localHeaderOffset;
        // Flag bit 3: zero sizes and CRC in the local header and a signed descriptor after the data.
        bool dataDescriptor = false;
        // The descriptor's sizes as 8-byte values, as Zip64 has them.
        bool zip64Descriptor = false;
    };

    Entry &add(const QByteArray &name, const QByteArray &data, bool deflate = false);
    Entry &addFolder(const QByteArray &name);
    Entry &addLink(const QByteArray &name, const QByteArray &target);

    // The archive; `endRecordEdit` may change the 22-byte end record before it is appended.
    QByteArray build(const std::function<void(QByteArray &)> &endRecordEdit = {}) const;
    QString write(const QString &path, const std::function<void(QByteArray &)> &endRecordEdit = {}) const;

    static QByteArray rawDeflate(const QByteArray &data);
    // A Zip64 extended information extra field holding `values` as 8-byte numbers.
    static QByteArray zip64Field(std::initializer_list<uint64_t> values);
    static uint32_t crc32(const QByteArray &data);

    std::vector<Entry> entries;
};
