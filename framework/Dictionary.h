#pragma once

#include "framework/RuntimeException.h"

#include <QHash>
#include <QString>
#include <QVarLengthArray>

#include <cstring>
#include <utility>
#include <vector>

namespace DictionaryKeys {

inline char16_t lower(char16_t c)
{
    return unsigned(c - u'A') < 26u ? char16_t(c | 0x20) : c;
}

// A key as compared: keys are nearly always ASCII, compared as written with A-Z read as a-z, so
// they need no folded copy; any other key is compared by its full case folding, which has no A-Z
// left. Either way, lowering A-Z gives the key's case folding.
inline bool isAscii(QStringView key)
{
    for (const QChar c : key) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

inline const QString &form(const QString &key, QString &folded)
{
    if (isAscii(key))
        return key;
    folded = key.toCaseFolded();
    return folded;
}

inline bool sameForm(QStringView a, QStringView b)
{
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    qsizetype i = 0;
    // Keys of one dictionary often share a long start (the folder of a picture): four characters
    // are passed at a time while they match as written.
    for (; i + 4 <= size; i += 4) {
        quint64 p;
        quint64 q;
        std::memcpy(&p, x + i, sizeof p);
        std::memcpy(&q, y + i, sizeof q);
        if (p != q)
            break;
    }
    for (; i < size; ++i) {
        if (x[i] != y[i] && lower(x[i]) != lower(y[i]))
            return false;
    }
    return true;
}

// The form of a key in a hash, hashed and compared as its case folding without making it.
struct Form
{
    QString text;

    friend bool operator==(const Form &a, const Form &b) { return sameForm(a.text, b.text); }
    friend size_t qHash(const Form &key, size_t seed)
    {
        const QStringView text(key.text);
        QVarLengthArray<char16_t, 64> folded(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            folded[i] = lower(text[i].unicode());
        return qHash(QStringView(folded.constData(), folded.size()), seed);
    }
};

} // namespace DictionaryKeys

// A dictionary with text keys that ignore the case of letters and keep the order of insertion.
// A key keeps the spelling it was first stored with.
template<typename V> class Dictionary
{
public:
    int Count() const { return int(m_entries.size()); }
    bool HasKey(const QString &key) const
    {
        QString folded;
        return position(DictionaryKeys::form(key, folded)) >= 0;
    }

    // The value stored under `key`; raises KeyNotFoundException when there is none.
    const V &Value(const QString &key) const
    {
        QString folded;
        const qsizetype at = position(DictionaryKeys::form(key, folded));
        if (at < 0)
            throw KeyNotFoundException(key);
        return m_entries[size_t(at)].second;
    }

    V Lookup(const QString &key, const V &fallback) const
    {
        QString folded;
        const qsizetype at = position(DictionaryKeys::form(key, folded));
        return at < 0 ? fallback : m_entries[size_t(at)].second;
    }

    void SetValue(const QString &key, V value)
    {
        QString folded;
        const QString &compared = DictionaryKeys::form(key, folded);
        const qsizetype at = position(compared);
        if (at >= 0) {
            m_entries[size_t(at)].second = std::move(value);
            return;
        }
        if (m_entries.empty())
            m_entries.reserve(4);
        m_entries.emplace_back(key, std::move(value));
        if (!folded.isNull() || !m_folded.empty()) {
            m_folded.resize(m_entries.size() - 1);
            m_folded.push_back(folded);
        }
        if (m_entries.size() > IndexFrom)
            m_index.insert(DictionaryKeys::Form { compared }, m_entries.size() - 1);
        else if (m_entries.size() == IndexFrom)
            reindex();
    }

    void Remove(const QString &key)
    {
        QString folded;
        const qsizetype at = position(DictionaryKeys::form(key, folded));
        if (at < 0)
            throw KeyNotFoundException(key);
        m_entries.erase(m_entries.begin() + at);
        if (!m_folded.empty())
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
    // the keys is cheaper than building and freeing a hash.
    static constexpr size_t IndexFrom = 8;

    // The form of the entry at `i`.
    const QString &formAt(size_t i) const
    {
        return i < m_folded.size() && !m_folded[i].isNull() ? m_folded[i] : m_entries[i].first;
    }

    // Position of the entry stored under the key of this form; -1 when there is none.
    qsizetype position(const QString &compared) const
    {
        if (m_entries.size() >= IndexFrom) {
            const auto it = m_index.constFind(DictionaryKeys::Form { compared });
            return it == m_index.cend() ? -1 : qsizetype(*it);
        }
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (DictionaryKeys::sameForm(formAt(i), compared))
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
        m_index.reserve(qsizetype(m_entries.size()) * 2);
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(DictionaryKeys::Form { formAt(i) }, i);
    }

    std::vector<std::pair<QString, V>> m_entries;
    // The case folding of each key outside ASCII, by position (null for the others); empty while
    // every key is ASCII.
    std::vector<QString> m_folded;
    QHash<DictionaryKeys::Form, size_t> m_index; // form of the key to position, from IndexFrom entries on
};
