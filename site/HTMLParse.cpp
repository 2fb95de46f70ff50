#include "site/HTMLParse.h"

#include "framework/Alerts.h"
#include "framework/Text.h"

using namespace Qt::StringLiterals;

namespace {

// Writes a value between `quote` characters: a quote character inside it becomes a character
// reference, except inside server code ("<?php ... ?>"), which the server reads before the browser.
QString quoteValue(const QString &value, QChar quote)
{
    const QString reference = quote == u'"' ? u"&quot;"_s : u"&#39;"_s;
    QString out;
    out.reserve(value.size() + 2);
    out += quote;
    qsizetype i = 0;
    while (i < value.size()) {
        const qsizetype code = value.indexOf(u"<?php"_s, i, Qt::CaseInsensitive);
        const qsizetype plainEnd = code < 0 ? value.size() : code;
        // Runs without a quote character are copied whole.
        for (qsizetype j = i; j < plainEnd;) {
            qsizetype q = value.indexOf(quote, j);
            if (q < 0 || q > plainEnd)
                q = plainEnd;
            out += QStringView(value).mid(j, q - j);
            if (q == plainEnd)
                break;
            out += reference;
            j = q + 1;
        }
        if (code < 0)
            break;
        const qsizetype close = value.indexOf(u"?>"_s, code + 5);
        const qsizetype codeEnd = close < 0 ? value.size() : close + 2;
        out += QStringView(value).mid(code, codeEnd - code);
        i = codeEnd;
    }
    out += quote;
    return out;
}

bool isPatternSpace(QChar c)
{
    // What "\\s" matches: space, tab, line feed, vertical tab, form feed, carriage return.
    return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
}

// Every match of "\\s*=\\s*" replaced by "=", without the pattern engine: every meta tag of a page
// is split several times in one apply.
QString withoutSpacesAroundEquals(const QString &text)
{
    if (!text.contains(u'='))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'=') {
            out += c;
            continue;
        }
        while (!out.isEmpty() && isPatternSpace(out.back()))
            out.chop(1);
        out += c;
        while (i + 1 < size && isPatternSpace(text.at(i + 1)))
            ++i;
    }
    return out;
}

} // namespace

HTMLParse::Attributes HTMLParse::ParseTag(const QString &tag)
{
    Attributes attributes;
    useSingleQuote = !tag.contains(u'"') && tag.contains(u'\'');

    QString t = tag;
    if (!t.startsWith(u'<'))
        t.prepend(u'<');
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    t.replace(u'\t', u' ');
    t.replace(u'\n', u' ');
    t = withoutSpacesAroundEquals(t);
    const int n = int(t.size());

    int p = FindEither(1, t, u" "_s, u">"_s);
    if (p == 0)
        p = n + 1;
    TagName = Text::Mid(t, 2, p - 2);
    if (TagName.endsWith(u'/'))
        TagName.chop(1);

    if (TagName.startsWith(u'/')) {
        IsEndingTag = true;
        ActualTagName = TagName.mid(1);
    } else if (TagName.startsWith(u'!')) {
        IsComment = true;
        ActualTagName = t.mid(1, n - 2);
        return Attributes();
    } else {
        ActualTagName = TagName;
    }
    IsXHTMLTag = t.endsWith(u"/>"_s) || t.endsWith(u'/');
    IsXMLDeclarationTag = t.left(5).compare(u"<?xml"_s, Qt::CaseInsensitive) == 0;

    // Bare attributes after the last value (or in a tag without any "=") are kept too, so that a
    // rebuilt tag loses none of them.
    auto storeTrailingBareAttributes = [&](int from) {
        QString rest = Text::Mid(t, from, n - from);
        if (!t.endsWith(u'>'))
            rest = Text::Mid(t, from);
        for (QString name : rest.split(u' ', Qt::SkipEmptyParts)) {
            while (name.endsWith(u'/') || name.endsWith(u'?'))
                name.chop(1);
            if (!name.isEmpty())
                attributes.SetValue(name, QString());
        }
    };

    int i = p;
    int nextEquals = -1; // -1: not searched yet; 0: there is none
    while (i <= n) {
        if (t.at(i - 1) != u' ') {
            ++i;
            continue;
        }
        // The next "=" is kept between spaces: a long run of bare attributes must not make every
        // space search the rest of the tag again.
        if (nextEquals != 0 && nextEquals <= i)
            nextEquals = Text::InStrExact(i + 1, t, u"="_s);
        const int e = nextEquals;
        const int s = Text::InStrExact(i + 1, t, u" "_s);
        if (s != 0 && (e == 0 || s < e)) {
            if (e == 0) {
                storeTrailingBareAttributes(i + 1);
                break;
            }
            const QString bare = Text::Mid(t, i + 1, s - i - 1);
            if (!bare.isEmpty())
                attributes.SetValue(bare, QString());
            i = s;
            continue;
        }
        if (e == 0) {
            storeTrailingBareAttributes(i + 1);
            break;
        }

        const QString name = Text::Mid(t, i + 1, e - i - 1).trimmed();
        const QChar opener = e < n ? t.at(e) : QChar();
        QString value;
        int valueStart = 0;
        int next = 0; // 0: the scan ends after this attribute
        if (opener == u'"' || opener == u'\'') {
            valueStart = e + 2;
            const int close = Text::InStrExact(valueStart, t, QString(opener));
            if (close != 0) {
                value = Text::Mid(t, valueStart, close - valueStart);
                next = close + 1;
            } else {
                value = Text::Mid(t, valueStart, n - valueStart);
            }
        } else {
            valueStart = e + 1;
            const int space = Text::InStrExact(valueStart, t, u" "_s);
            if (space != 0) {
                value = Text::Mid(t, valueStart, space - valueStart);
                next = space;
            } else {
                value = Text::Mid(t, valueStart, n - valueStart);
            }
        }
        // Server code may hold the quote character itself: the value runs on past its "?>".
        if (!opener.isNull() && value.contains(u"<?php"_s, Qt::CaseInsensitive)) {
            const int codeEnd = Text::InStr(valueStart, t, u"?>"_s);
            const int close = codeEnd == 0 ? 0 : Text::InStrExact(codeEnd + 2, t, QString(opener));
            if (close != 0) {
                value = Text::Mid(t, valueStart, close - valueStart);
                next = close + 1;
            }
        }
        if (!name.isEmpty())
            attributes.SetValue(name, value);
        if (next == 0)
            break;
        i = next;
    }
    return attributes;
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
    QString tag = u'<' + TagName;
    for (const auto &[key, value] : attributes) {
        if (key.isEmpty())
            continue;
        tag += u' ' + key + u'=';
        tag += value.isEmpty() ? u"\"\""_s : quoteValue(value, quote);
    }
    if (IsXHTMLTag)
        tag += u" /"_s;
    if (IsXMLDeclarationTag)
        tag += u'?';
    tag += u'>';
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
