#pragma once

#include "framework/RuntimeException.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

// A dictionary with text keys that ignore the case of letters and keep the order of insertion.
// A key keeps the spelling it was first stored with.
template<typename V> class Dictionary
{
public:
    int Count() const { return int(m_entries.size()); }
    bool HasKey(const QString &key) const { return m_index.contains(fold(key)); }

    // The value stored under `key`; raises KeyNotFoundException when there is none.
    const V &Value(const QString &key) const
    {
        const auto it = m_index.constFind(fold(key));
        if (it == m_index.cend())
            throw KeyNotFoundException(key);
        return m_entries[*it].second;
    }

    V Lookup(const QString &key, const V &fallback) const
    {
        const auto it = m_index.constFind(fold(key));
        return it == m_index.cend() ? fallback : m_entries[*it].second;
    }

    void SetValue(const QString &key, V value)
    {
        const QString folded = fold(key);
        const auto it = m_index.constFind(folded);
        if (it != m_index.cend()) {
            m_entries[*it].second = std::move(value);
            return;
        }
        m_index.insert(folded, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }

    void Remove(const QString &key)
    {
        const auto it = m_index.constFind(fold(key));
        if (it == m_index.cend())
            throw KeyNotFoundException(key);
        m_entries.erase(m_entries.begin() + qsizetype(*it));
        reindex();
    }

    void Clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    // Keys and values by 0-based position, in insertion order.
    const QString &Key(int index) const { return at(index).first; }
    const V &ValueAt(int index) const { return at(index).second; }

    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    static QString fold(const QString &key)
    {
        // Keys are nearly always ASCII, where folding is lowering A-Z: done here, it needs no new
        // string for a key without capitals; anything else takes the full folding.
        bool capitals = false;
        for (const QChar c : key) {
            if (c.unicode() >= 0x80)
                return key.toCaseFolded();
            capitals = capitals || (c >= u'A' && c <= u'Z');
        }
        if (!capitals)
            return key;
        QString folded = key;
        for (QChar &c : folded) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() | 0x20);
        }
        return folded;
    }

    const std::pair<QString, V> &at(int index) const
    {
        if (index < 0 || index >= Count())
            throw OutOfBoundsException(QString::number(index));
        return m_entries[size_t(index)];
    }

    void reindex()
    {
        m_index.clear();
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(fold(m_entries[i].first), i);
    }

    std::vector<std::pair<QString, V>> m_entries;
    QHash<QString, size_t> m_index;
};
