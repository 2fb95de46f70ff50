#include "zip/entries/ZipExtraField.h"

#include "zip/archive/ZipBytes.h"

using namespace ZipBytes;

namespace {
constexpr uint32_t kZPIT = 0x5449505A; // "ZPIT" read little-endian
}

ZipExtraField::ZipExtraField(std::shared_ptr<ZipArchiveData> d, const QByteArray &data)
    : m_d(std::move(d))
    , m_data(data)
{
    const qsizetype size = m_data.size();
    qsizetype p = 0;
    while (p + 4 < size) {
        const uint16_t n = le16(m_data, p + 2);
        const qsizetype next = p + 4 + n;
        if (n == 0 || next > size)
            break;
        const uint16_t id = le16(m_data, p);
        if (n >= 12 && le32(m_data, p + 4) == kZPIT && (id == 0x2605 || id == 0x2705))
            m_zpitRec = int(p);
        p = next;
    }
    if (m_zpitRec == -1 && size == 12 && le32(m_data, 0) == 0x00085855) {
        m_hasUXonly = true;
        m_accTime = int32_t(le32(m_data, 4));
        m_modTime = int32_t(le32(m_data, 8));
    }
}

bool ZipExtraField::GetTypeCreatorName(QByteArray &type, QByteArray &creator, QByteArray &name) const
{
    if (m_data.isEmpty() || m_zpitRec < 0)
        return false;
    const uint16_t id = le16(m_data, m_zpitRec);
    const uint16_t n = le16(m_data, m_zpitRec + 2);
    if (!((id == 0x2605 && n >= 13) || (id == 0x2705 && n >= 12)))
        return false;
    qsizetype k = 0;
    QByteArray macName;
    if (id == 0x2605) {
        const int length = u8(m_data, m_zpitRec + 8);
        macName = m_data.mid(m_zpitRec + 9, length);
        k = length + 1;
    }
    const qsizetype typeAt = m_zpitRec + 8 + k;
    // A name length that points past the field gives no record rather than a read outside it.
    if (macName.size() != k - (k ? 1 : 0) || typeAt + 8 > m_data.size())
        return false;
    type = m_data.mid(typeAt, 4);
    creator = m_data.mid(typeAt + 4, 4);
    name = macName;
    return true;
}

bool ZipExtraField::GetUnixTimes(int32_t &accessTime, int32_t &modificationTime) const
{
    // Present by its form, whatever the access time says.
    if (!m_hasUXonly)
        return false;
    accessTime = m_accTime;
    modificationTime = m_modTime;
    return true;
}
