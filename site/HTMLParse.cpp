#include "site/HTMLParse.h"

#include "framework/Alerts.h"
#include "framework/Text.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Writes into a string sized beforehand for the longest possible result.
struct TagWriter
{
    QChar *at;

    void put(QChar c) { *at++ = c; }
    void put(QStringView text)
    {
        std::copy(text.begin(), text.end(), at);
        at += text.size();
    }
};

// Writes `value` between `quote` characters: a quote character inside it becomes a character
// reference, except inside server code ("<?php ... ?>"), which the server reads before the browser.
void writeQuoted(TagWriter &out, const QString &value, QChar quote)
{
    const QStringView reference = quote == u'"' ? QStringView(u"&quot;") : QStringView(u"&#39;");
    const QStringView text(value);
    out.put(quote);
    qsizetype i = 0;
    while (i < value.size()) {
        // Server code starts with "<": most values have none and need no search that ignores case.
        const qsizetype bracket = value.indexOf(u'<', i);
        const qsizetype code = bracket < 0 ? -1 : value.indexOf(u"<?php"_s, bracket, Qt::CaseInsensitive);
        const qsizetype plainEnd = code < 0 ? value.size() : code;
        // Runs without a quote character are copied whole.
        for (qsizetype j = i; j < plainEnd;) {
            qsizetype q = value.indexOf(quote, j);
            if (q < 0 || q > plainEnd)
                q = plainEnd;
            out.put(text.mid(j, q - j));
            if (q == plainEnd)
                break;
            out.put(reference);
            j = q + 1;
        }
        if (code < 0)
            break;
        const qsizetype close = value.indexOf(u"?>"_s, code + 5);
        const qsizetype codeEnd = close < 0 ? value.size() : close + 2;
        out.put(text.mid(code, codeEnd - code));
        i = codeEnd;
    }
    out.put(quote);
}

bool isPatternSpace(QChar c)
{
    // What "\\s" matches: space, tab, line feed, vertical tab, form feed, carriage return.
    return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
}

// Whether the tag already reads as the scan reads it: it starts with "<" and holds no line end, tab
// or spacing next to an "=". Notes the quotes it holds on the way.
bool isNormal(const QString &tag, bool &hasDoubleQuote, bool &hasSingleQuote)
{
    const qsizetype size = tag.size();
    const QChar *in = tag.constData();
    if (size == 0 || in[0] != u'<')
        return false;
    // The characters that matter here, as bits: all lie below 64.
    constexpr quint64 marked =
        1ull << u'"' | 1ull << u'\'' | 1ull << u'\r' | 1ull << u'\n' | 1ull << u'\t' | 1ull << u'=';
    bool doubleQuote = false;
    bool singleQuote = false;
    for (qsizetype k = 1; k < size; ++k) {
        const char16_t c = in[k].unicode();
        if (c >= 64 || !(marked >> c & 1))
            continue;
        if (c == u'"') {
            doubleQuote = true;
        } else if (c == u'\'') {
            singleQuote = true;
        } else if (c == u'\r' || c == u'\n' || c == u'\t') {
            return false;
        } else if (c == u'=' && (isPatternSpace(in[k - 1]) || (k + 1 < size && isPatternSpace(in[k + 1])))) {
            return false;
        }
    }
    hasDoubleQuote = doubleQuote;
    hasSingleQuote = singleQuote;
    return true;
}

// The tag as the scan reads it, made in one pass: a "<" in front when it has none, every line end
// (CR LF, CR or LF) and tab one space, and no spacing on either side of an "=". Notes whether the
// tag holds double and single quotes and, with `rawAt`, where each character came from in `tag`
// (-1 for an added "<"), with the tag's size after the last.
// A tag that reads so already is given back as it is, and `rawAt` left empty: each character
// stays in its place.
template<bool Mapped>
QString normalizedTag(const QString &tag, bool &hasDoubleQuote, bool &hasSingleQuote,
                      std::vector<qsizetype> *rawAt = nullptr)
{
    if (isNormal(tag, hasDoubleQuote, hasSingleQuote))
        return tag;
    static constexpr auto handled = [] {
        std::array<bool, u'=' + 1> table {};
        for (const char16_t c : { u'"', u'\'', u'\r', u'\n', u'\t', u'=' })
            table[c] = true;
        return table;
    }();
    const qsizetype size = tag.size();
    const QChar *in = tag.constData();
    QString t(size + 1, Qt::Uninitialized);
    QChar *out = t.data();
    qsizetype o = 0;
    if constexpr (Mapped)
        rawAt->assign(size + 2, -1);
    if (size == 0 || in[0] != u'<')
        out[o++] = u'<';
    for (qsizetype k = 0; k < size; ++k) {
        QChar c = in[k];
        if constexpr (Mapped)
            (*rawAt)[o] = k;
        // Letters and most other characters sort after every character handled below.
        if (c.unicode() > u'=' || !handled[c.unicode()]) {
            out[o++] = c;
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            hasDoubleQuote = true;
            break;
        case u'\'':
            hasSingleQuote = true;
            break;
        case u'\r':
            if (k + 1 < size && in[k + 1] == u'\n')
                ++k;
            c = u' ';
            break;
        case u'\n':
        case u'\t':
            c = u' ';
            break;
        case u'=':
            while (o > 0 && isPatternSpace(out[o - 1]))
                --o;
            if constexpr (Mapped)
                (*rawAt)[o] = k;
            while (k + 1 < size && isPatternSpace(in[k + 1]))
                ++k;
            break;
        default:
            break;
        }
        out[o++] = c;
    }
    t.truncate(o);
    if constexpr (Mapped) {
        (*rawAt)[o] = size;
        rawAt->resize(o + 1);
    }
    return t;
}

// `name` as a string: the names of tags and attributes that nearly every page uses are shared
// rather than copied out of each tag. Each is found in a slot of its own, chosen by its last and
// middle characters (a name whose slot another took would be copied like any other).
QString sharedName(QStringView name)
{
    const auto slotOf = [](QStringView n) { return (2 * n.back().unicode() + n[n.size() / 2].unicode()) & 63; };
    static const auto slots = [&slotOf] {
        static const QString known[] = { u"img"_s,    u"meta"_s,  u"link"_s, u"a"_s,       u"src"_s,
                                         u"alt"_s,    u"style"_s, u"name"_s, u"content"_s, u"http-equiv"_s,
                                         u"class"_s,  u"href"_s,  u"rel"_s,  u"type"_s,    u"width"_s,
                                         u"height"_s, u"title"_s, u"id"_s,   u"charset"_s, u"property"_s };
        std::array<const QString *, 64> table {};
        for (const QString &n : known) {
            const QString *&slot = table[size_t(slotOf(n))];
            if (!slot)
                slot = &n;
        }
        return table;
    }();
    if (!name.isEmpty()) {
        const QString *candidate = slots[size_t(slotOf(name))];
        if (candidate && candidate->size() == name.size() &&
            std::equal(name.begin(), name.end(), candidate->constBegin()))
            return *candidate;
    }
    return name.toString();
}

// Whether two attribute names are one, ignoring case as QString::compare does: names in ASCII,
// nearly all, are compared here without a call.
bool sameName(QStringView a, QStringView b)
{
    const qsizetype size = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if ((x | y) >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        if (x != y && DictionaryKeys::lower(x) != DictionaryKeys::lower(y))
            return false;
    }
    return a.size() == b.size();
}

} // namespace

HTMLParse::Attributes HTMLParse::ParseTag(const QString &tag)
{
    return parse(tag, nullptr);
}

HTMLParse::Attributes HTMLParse::ParseTag(const QString &tag, std::vector<AttributeSpan> &spans)
{
    spans.clear();
    return parse(tag, &spans);
}

HTMLParse::Attributes HTMLParse::parse(const QString &tag, std::vector<AttributeSpan> *spans)
{
    Attributes attributes;
    bool hasDoubleQuote = false;
    bool hasSingleQuote = false;
    std::vector<qsizetype> rawAt;
    const QString t = spans ? normalizedTag<true>(tag, hasDoubleQuote, hasSingleQuote, &rawAt)
                            : normalizedTag<false>(tag, hasDoubleQuote, hasSingleQuote);
    useSingleQuote = !hasDoubleQuote && hasSingleQuote;
    // Notes an attribute found at [nameStart, nameEnd) of the scanned tag, its value written at
    // [valueStart, valueEnd) (0-based), in the positions of the tag as given.
    const auto note = [spans, &rawAt](const QString &name, qsizetype nameStart, qsizetype nameEnd, qsizetype valueStart,
                                      qsizetype valueEnd, const QString &value) {
        if (!spans)
            return;
        const auto raw = [&rawAt](qsizetype at) { return rawAt.empty() ? at : rawAt[at]; };
        const auto rawEnd = [&raw](qsizetype end) { return raw(end - 1) + 1; };
        AttributeSpan span;
        span.name = name;
        span.value = value;
        span.nameStart = raw(nameStart);
        span.nameEnd = rawEnd(nameEnd);
        span.valueStart = valueEnd > valueStart ? raw(valueStart) : span.nameEnd;
        span.valueEnd = valueEnd > valueStart ? rawEnd(valueEnd) : span.nameEnd;
        spans->push_back(std::move(span));
    };
    const int n = int(t.size());
    const QChar *text = t.constData();

    // 1-based position of `c` at or after the 1-based `start`; 0 when there is none. The tag is
    // searched character by character: every character the scan looks for reads the same in any case.
    auto find = [text, n](int start, QChar c) {
        if (start > n)
            return 0;
        // Tags are short and what is looked for is near: a plain loop is cheaper than a call.
        const QChar *at = std::find(text + start - 1, text + n, c);
        return at == text + n ? 0 : int(at - text) + 1;
    };

    int p = n + 1;
    for (int k = 0; k < n; ++k) {
        if (text[k] == u' ' || text[k] == u'>') {
            p = k + 1;
            break;
        }
    }
    if (n < 2) {
        TagName = QString();
    } else {
        QStringView name = QStringView(t).mid(1, p - 2);
        if (name.endsWith(u'/'))
            name.chop(1);
        TagName = sharedName(name);
    }

    if (!TagName.isEmpty() && TagName.front() == u'/') {
        IsEndingTag = true;
        ActualTagName = TagName.mid(1);
    } else if (!TagName.isEmpty() && TagName.front() == u'!') {
        IsComment = true;
        ActualTagName = t.mid(1, n - 2);
        return attributes;
    } else {
        ActualTagName = TagName;
    }
    IsXHTMLTag = text[n - 1] == u'/' || (n > 1 && text[n - 2] == u'/' && text[n - 1] == u'>');
    IsXMLDeclarationTag =
        n > 1 && text[1] == u'?' && QStringView(t).left(5).compare(u"<?xml", Qt::CaseInsensitive) == 0;

    // Bare attributes after the last value (or in a tag without any "=") are kept too, so that a
    // rebuilt tag loses none of them. The last character is left out when it closes the tag.
    auto storeTrailingBareAttributes = [&](int from) {
        if (from > n)
            return;
        const int end = text[n - 1] == u'>' ? n - 1 : n;
        int k = from - 1;
        while (k < end) {
            if (text[k] == u' ') {
                ++k;
                continue;
            }
            int stop = k;
            while (stop < end && text[stop] != u' ')
                ++stop;
            int last = stop;
            while (last > k && (text[last - 1] == u'/' || text[last - 1] == u'?'))
                --last;
            if (last > k) {
                attributes.SetValue(t.mid(k, last - k), QString());
                note(t.mid(k, last - k), k, last, 0, 0, QString());
            }
            k = stop;
        }
    };

    int i = p;
    int nextEquals = -1; // -1: not searched yet; 0: there is none
    while (i <= n) {
        if (text[i - 1] != u' ') {
            i = find(i, u' ');
            if (i == 0)
                break;
        }
        // The next "=" is kept between spaces: a long run of bare attributes must not make every
        // space search the rest of the tag again.
        if (nextEquals != 0 && nextEquals <= i)
            nextEquals = find(i + 1, u'=');
        const int e = nextEquals;
        const int s = find(i + 1, u' ');
        if (s != 0 && (e == 0 || s < e)) {
            if (e == 0) {
                storeTrailingBareAttributes(i + 1);
                break;
            }
            if (s > i + 1) {
                attributes.SetValue(t.mid(i, s - i - 1), QString());
                note(t.mid(i, s - i - 1), i, s - 1, 0, 0, QString());
            }
            i = s;
            continue;
        }
        if (e == 0) {
            storeTrailingBareAttributes(i + 1);
            break;
        }

        const QString name = sharedName(QStringView(t).mid(i, e - i - 1).trimmed());
        const QChar opener = e < n ? text[e] : QChar();
        QString value;
        int valueStart = 0;
        int next = 0; // 0: the scan ends after this attribute
        int written = n - 1; // where the value as written ends (0-based, exclusive)
        if (opener == u'"' || opener == u'\'') {
            valueStart = e + 2;
            const int close = find(valueStart, opener);
            if (close != 0) {
                value = Text::Mid(t, valueStart, close - valueStart);
                next = close + 1;
                written = close;
            } else {
                value = Text::Mid(t, valueStart, n - valueStart);
            }
        } else {
            valueStart = e + 1;
            const int space = find(valueStart, u' ');
            if (space != 0) {
                value = Text::Mid(t, valueStart, space - valueStart);
                next = space;
                written = space - 1;
            } else {
                value = Text::Mid(t, valueStart, n - valueStart);
            }
        }
        // Server code may hold the quote character itself: the value runs on past its "?>". Its
        // "<" is looked for first, since most values have none.
        if (!opener.isNull() && value.contains(u'<') && value.contains(u"<?php"_s, Qt::CaseInsensitive)) {
            const qsizetype codeAt = t.indexOf(u"?>"_s, valueStart - 1);
            const int close = codeAt < 0 ? 0 : find(int(codeAt) + 3, opener);
            if (close != 0) {
                value = Text::Mid(t, valueStart, close - valueStart);
                next = close + 1;
                written = close;
            }
        }
        if (!name.isEmpty()) {
            attributes.SetValue(name, value);
            if (spans) {
                // The name's place, spacing around it aside.
                qsizetype nameStart = i;
                qsizetype nameEnd = e - 1;
                while (nameStart < nameEnd && text[nameStart].isSpace())
                    ++nameStart;
                while (nameEnd > nameStart && text[nameEnd - 1].isSpace())
                    --nameEnd;
                note(name, nameStart, nameEnd, e, std::max(written, e), value);
            }
        }
        if (next == 0)
            break;
        i = next;
    }
    return attributes;
}

QString HTMLParse::SetAttribute(const QString &tag, const std::vector<AttributeSpan> &spans, const QString &name,
                                const QString &value) const
{
    const QChar tagQuote = useSingleQuote ? u'\'' : u'"';
    // At most the tag, the attribute added with its spacing, "=" and quotes, and every character of
    // the value written as a reference of six.
    QString out(tag.size() + name.size() + 4 + 6 * value.size(), Qt::Uninitialized);
    TagWriter writer { out.data() };
    const QStringView text(tag);
    qsizetype copied = 0;
    // The tag up to `start`, then `replaced` in place of what stood up to `end`.
    const auto edit = [&](qsizetype start, qsizetype end, auto &&replaced) {
        if (start < copied)
            return; // a tag too broken to place the edit in
        writer.put(text.mid(copied, start - copied));
        replaced();
        copied = end;
    };
    bool set = false;
    for (const AttributeSpan &span : spans) {
        if (!sameName(span.name, name))
            continue;
        if (set) {
            // A second attribute of the name goes, with the spacing before it.
            qsizetype start = span.nameStart;
            while (start > 0 && tag.at(start - 1).isSpace())
                --start;
            edit(start, span.valueEnd, [] {});
            continue;
        }
        set = true;
        if (span.valueEnd == span.valueStart) {
            edit(span.nameEnd, span.nameEnd, [&] {
                writer.put(u'=');
                writeQuoted(writer, value, tagQuote);
            });
            continue;
        }
        // A quoted value keeps its quote character; an unquoted one gains the tag's.
        const QChar opener = tag.at(span.valueStart);
        const bool quoted = (opener == u'"' || opener == u'\'') && span.valueEnd - span.valueStart >= 2 &&
            tag.at(span.valueEnd - 1) == opener;
        edit(span.valueStart, span.valueEnd, [&] { writeQuoted(writer, value, quoted ? opener : tagQuote); });
    }
    if (!set) {
        // After the last attribute, before the spacing and the "/" that close the tag.
        qsizetype at = tag.endsWith(u'>') ? tag.size() - 1 : tag.size();
        // A "/" that ends an unquoted value is a part of it.
        if (at > 1 && tag.at(at - 1) == u'/' &&
            (spans.empty() || tag.at(at - 2).isSpace() || tag.at(at - 2) == u'"' || tag.at(at - 2) == u'\''))
            --at;
        while (at > 0 && tag.at(at - 1).isSpace())
            --at;
        if (!spans.empty())
            at = std::max(at, std::max(spans.back().nameEnd, spans.back().valueEnd));
        edit(at, at, [&] {
            writer.put(u' ');
            writer.put(name);
            writer.put(u'=');
            writeQuoted(writer, value, tagQuote);
        });
    }
    writer.put(text.mid(copied));
    out.truncate(writer.at - out.constData());
    return out;
}

QString HTMLParse::DictVal(const Attributes &attributes, const QString &key, const QString &fallback) const
{
    return attributes.Lookup(key, fallback);
}

QString HTMLParse::GetHTMLFileEncoding()
{
    Alerts::Inform(u"HTMLParese.GetHTMLFileEncoding Not IMplemented"_s);
    return {};
}

QString HTMLParse::RecreateTag(const Attributes &attributes) const
{
    const QChar quote = useSingleQuote ? u'\'' : u'"';
    // "<", the name, " /", "?" and ">"; " key=" and two quotes per attribute, and at most five more
    // characters for every quote character a value holds.
    qsizetype size = TagName.size() + 5;
    for (const auto &[key, value] : attributes)
        size += key.size() + value.size() + 4 + (value.contains(quote) ? 5 * value.count(quote) : 0);
    QString tag(size, Qt::Uninitialized);
    TagWriter out { tag.data() };
    out.put(u'<');
    out.put(TagName);
    for (const auto &[key, value] : attributes) {
        if (key.isEmpty())
            continue;
        out.put(u' ');
        out.put(key);
        out.put(u'=');
        if (value.isEmpty())
            out.put(u"\"\"");
        else
            writeQuoted(out, value, quote);
    }
    if (IsXHTMLTag)
        out.put(u" /");
    if (IsXMLDeclarationTag)
        out.put(u'?');
    out.put(u'>');
    tag.truncate(out.at - tag.constData());
    return tag;
}

bool HTMLParse::ParseHTML(const QString &text)
{
    Q_UNUSED(text)
    return false;
}

HTMLParse::Attributes HTMLParse::ParseCSS(const QString &style) const
{
    Attributes properties;
    for (const QString &field : style.split(u';')) {
        if (field.isEmpty())
            continue;
        properties.SetValue(Text::NthField(field, u":"_s, 1).trimmed(), Text::NthField(field, u":"_s, 2).trimmed());
    }
    return properties;
}

int HTMLParse::FindEither(int start, const QString &text, const QString &first, const QString &second) const
{
    const int a = Text::InStr(start, text, first);
    const int b = Text::InStr(start, text, second);
    if (a != 0 && (b == 0 || a < b))
        return a;
    return b;
}

int HTMLParse::FindCharInSet(int start, const QString &text, const QString &characters) const
{
    int found = 0;
    for (const QChar c : characters) {
        const int at = Text::InStr(start, text, QString(c));
        if (at > 0 && (found == 0 || at < found))
            found = at;
    }
    return found;
}
