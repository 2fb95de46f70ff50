#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class ZipArchiveData;

// The extra field of one Zip header: read-only, with the ZipIt Mac record (type, creator, name)
// and the Info-ZIP "UX" Unix times.
class ZipExtraField
{
public:
    ZipExtraField(std::shared_ptr<ZipArchiveData> d, const QByteArray &data);

    QByteArray AsData() const { return m_data; }
    // Type and creator as 4 raw bytes each; the name as stored (raw bytes).
    bool GetTypeCreatorName(QByteArray &type, QByteArray &creator, QByteArray &name) const;
    bool GetUnixTimes(int32_t &accessTime, int32_t &modificationTime) const;
    bool IsLocked() const { return m_locked; }
    bool IsUnixType1Only() const { return m_hasUXonly; }
    void Lock() { m_locked = true; }

private:
    std::shared_ptr<ZipArchiveData> m_d;
    QByteArray m_data;
    int32_t m_accTime = 0;
    int32_t m_modTime = 0;
    bool m_hasUXonly = false;
    bool m_locked = false;
    int m_zpitRec = -1;
};
