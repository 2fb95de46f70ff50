#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

// Column values for one insert, in the order they were set.
class DatabaseRecord
{
public:
    void Column(const QString &name, const QVariant &value) { m_values.emplace_back(name, value); }
    const std::vector<std::pair<QString, QVariant>> &Values() const { return m_values; }

private:
    std::vector<std::pair<QString, QVariant>> m_values;
};
