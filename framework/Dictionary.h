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
    bool HasKey(const QString &key) const { return position(fold(key)) >= 0; }

    // The value stored under `key`; raises KeyNotFoundException when there is none.
    const V &Value(const QString &key) const
    {
        const qsizetype at = position(fold(key));
        if (at < 0)
            throw KeyNotFoundException(key);
        return m_entries[size_t(at)].second;
    }

    V Lookup(const QString &key, const V &fallback) const
    {
        const qsizetype at = position(fold(key));
        return at < 0 ? fallback : m_entries[size_t(at)].second;
    }

    void SetValue(const QString &key, V value)
    {
        QString folded = fold(key);
        const qsizetype at = position(folded);
        if (at >= 0) {
            m_entries[size_t(at)].second = std::move(value);
            return;
        }
        if (m_entries.empty()) {
            m_entries.reserve(4);
            m_folded.reserve(4);
        }
        m_entries.emplace_back(key, std::move(value));
        if (m_entries.size() > IndexFrom)
            m_index.insert(folded, m_entries.size() - 1);
        m_folded.push_back(std::move(folded));
        if (m_entries.size() == IndexFrom)
            reindex();
    }

    void Remove(const QString &key)
    {
        const qsizetype at = position(fold(key));
        if (at < 0)
            throw KeyNotFoundException(key);
        m_entries.erase(m_entries.begin() + at);
        m_folded.erase(m_folded.begin() + at);
        reindex();
    }

    void Clear()
    {
        m_entries.clear();
        m_folded.clear();
        m_index.clear();
    }

    // Keys and values by 0-based position, in insertion order.
    const QString &Key(int index) const { return at(index).first; }
    const V &ValueAt(int index) const { return at(index).second; }

    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    // Most dictionaries hold a few entries (the attributes of one tag): up to this many, a scan of
    // the folded keys is cheaper than building and freeing a hash.
    static constexpr size_t IndexFrom = 8;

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

    // Position of the entry stored under the folded key; -1 when there is none.
    qsizetype position(const QString &folded) const
    {
        if (m_entries.size() >= IndexFrom) {
            const auto it = m_index.constFind(folded);
            return it == m_index.cend() ? -1 : qsizetype(*it);
        }
        for (size_t i = 0; i < m_folded.size(); ++i) {
            if (m_folded[i] == folded)
                return qsizetype(i);
        }
        return -1;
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
        if (m_entries.size() < IndexFrom)
            return;
        for (size_t i = 0; i < m_folded.size(); ++i)
            m_index.insert(m_folded[i], i);
    }

    std::vector<std::pair<QString, V>> m_entries;
    std::vector<QString> m_folded; // the keys folded, by position
    QHash<QString, size_t> m_index; // folded key to position, from IndexFrom entries on
};
