#include "site/HTMLFileParser.h"

#include "framework/Text.h"
#include "site/HTMLEntities.h"
#include "site/HTMLParse.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Only the first title element counts: a later one (an inline SVG's) or a "</title>" in a script
// must not widen the match over the page between them.
const QRegularExpression &titlePattern()
{
    static const QRegularExpression pattern = Text::Regex(u"(<title>)(.*?)(</title>)"_s, true);
    return pattern;
}

// Whether `text` holds the ASCII text `ascii` at `at`, ignoring case, as QStringView::startsWith
// with Qt::CaseInsensitive decides it. ASCII text is compared at once; the rest goes through the
// full comparison, since a few other characters (the Kelvin sign, the long s) fold to ASCII letters.
bool hasAsciiAt(QStringView text, qsizetype at, QStringView ascii)
{
    if (at < 0 || text.size() - at < ascii.size())
        return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    bool allAscii = true;
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c >= 0x80)
            allAscii = false;
        else if (lower(c) != lower(ascii.at(i).unicode()))
            return false;
    }
    return allAscii || text.mid(at, ascii.size()).compare(ascii, Qt::CaseInsensitive) == 0;
}

// text.indexOf(tag, from, Qt::CaseInsensitive) for an ASCII tag starting with "<" and another
// character without case ("<!--", "</"): a plain search for "<" and a look at the next character
// run much faster than a search ignoring case over a whole page.
qsizetype indexOfTag(const QString &text, QStringView tag, qsizetype from = 0)
{
    const qsizetype last = text.size() - tag.size();
    const QChar second = tag.at(1);
    for (qsizetype at = text.indexOf(u'<', from); at >= 0 && at <= last; at = text.indexOf(u'<', at + 1)) {
        if (text.at(at + 1) == second && hasAsciiAt(text, at, tag))
            return at;
    }
    return -1;
}

// Whether the text is valid UTF-16; most pages hold no surrogate at all, which is quick to see.
bool isValidUtf16(QStringView text)
{
    const bool anySurrogate =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xD800 && c.unicode() <= 0xDFFF; });
    return !anySurrogate || text.isValidUtf16();
}

// The tags "<name ...>" of a text in order, as the pattern "<name\\b[^>]*>" finds them ignoring
// case; a plain search for "<" is much faster than the pattern engine on a long page.
class TagScanner
{
public:
    TagScanner(const QString &text, const QString &name)
        : m_text(text)
        , m_name(name)
    {
    }

    bool next()
    {
        const qsizetype size = m_text.size();
        for (qsizetype at = m_text.indexOf(u'<', m_from); at >= 0; at = m_text.indexOf(u'<', at + 1)) {
            const qsizetype after = at + 1 + m_name.size();
            if (after > size || !hasAsciiAt(m_text, at + 1, m_name))
                continue;
            if (after < size && isWordCharacter(m_text.at(after)))
                continue;
            const qsizetype close = m_text.indexOf(u'>', after);
            if (close < 0)
                return false;
            start = at;
            length = close - at + 1;
            m_from = close + 1;
            return true;
        }
        return false;
    }

    QString tag() const { return m_text.mid(start, length); }

    qsizetype start = -1;
    qsizetype length = 0;

private:
    static bool isWordCharacter(QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_'); }

    const QString &m_text;
    const QString m_name;
    qsizetype m_from = 0;
};

const QRegularExpression &footerPattern()
{
    static const QRegularExpression pattern = Text::Regex(u"<!--code_set-->(.*?)</body>"_s, true);
    return pattern;
}

const QRegularExpression &headCodePattern()
{
    static const QRegularExpression pattern = Text::Regex(u"<!--head_code_set-->(.*?)<!--/head_code_set-->"_s, true);
    return pattern;
}

// Start and length of group 1 of the first match; start -1 without a match. Only positions are
// kept, so that no match object still shares the page text when it is edited.
std::pair<qsizetype, qsizetype> groupSpan(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return { -1, 0 };
    return { match.capturedStart(1), match.capturedLength(1) };
}

// Start and length of the text between the first `opener` and the first `closer` after it, both
// ignoring case: what group 1 of the block's pattern "opener(.*?)closer" holds, found with plain
// searches instead of running the pattern engine over the whole page. Start -1 without a block.
std::pair<qsizetype, qsizetype> blockSpan(const QRegularExpression &block, const QString &text, const QString &opener,
                                          const QString &closer)
{
    const qsizetype open = indexOfTag(text, opener);
    if (open < 0)
        return { -1, 0 };
    const qsizetype from = open + opener.size();
    const qsizetype close = indexOfTag(text, closer, from);
    if (close < 0)
        return { -1, 0 };
    // The pattern engine finds no block in text that is not valid UTF-16, nor one of some ten
    // million characters (its match limit): such pages still go through it, to come out as before.
    constexpr qsizetype kLongBlock = 1'000'000;
    if (close - from >= kLongBlock || !isValidUtf16(text))
        return groupSpan(block, text);
    return { from, close - from };
}

// The name of a meta tag is a part of its text that parsing leaves as it is unless it holds white
// space or "=": a tag that does not hold such a name cannot be named so, and needs no parsing.
bool canSkipTagsWithout(const QString &name)
{
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() <= u' ' || c == u'='; });
}

QString metaKey(const HTMLParse::Attributes &attributes)
{
    QString key = attributes.Lookup(u"name"_s, QString());
    if (key.isEmpty())
        key = attributes.Lookup(u"HTTP-EQUIV"_s, QString());
    return key;
}

} // namespace

QString HTMLFileParser::GetTitle() const
{
    const QRegularExpressionMatch match = titlePattern().match(Content());
    return match.hasMatch() ? HTMLEntities::DecodeCharacterReferences(match.captured(2)) : QString();
}

void HTMLFileParser::GetMetaData(Dictionary<QString> &metaData) const
{
    metaData = Dictionary<QString>();
    TagScanner tags(Content(), u"meta"_s);
    while (tags.next()) {
        HTMLParse parser;
        const HTMLParse::Attributes attributes = parser.ParseTag(tags.tag());
        metaData.SetValue(metaKey(attributes),
                          HTMLEntities::DecodeCharacterReferences(attributes.Lookup(u"content"_s, QString())));
    }
}

void HTMLFileParser::GetImages(Dictionary<QString> &images) const
{
    TagScanner tags(Content(), u"img"_s);
    while (tags.next()) {
        HTMLParse parser;
        const HTMLParse::Attributes attributes = parser.ParseTag(tags.tag());
        images.SetValue(attributes.Lookup(u"src"_s, QString()),
                        HTMLEntities::DecodeCharacterReferences(attributes.Lookup(u"alt"_s, QString())));
    }
}

bool HTMLFileParser::HasMetaTag(const QString &name, int &start, int &length) const
{
    start = -1;
    length = -1;
    const bool skipping = canSkipTagsWithout(name);
    TagScanner tags(Content(), u"meta"_s);
    while (tags.next()) {
        if (skipping && !QStringView(Content()).mid(tags.start, tags.length).contains(name, Qt::CaseInsensitive))
            continue;
        HTMLParse parser;
        const QString key = metaKey(parser.ParseTag(tags.tag())).trimmed();
        if (Text::EqualsIgnoringCase(key, name)) {
            start = int(tags.start);
            length = int(tags.length);
            return true;
        }
    }
    return false;
}

void HTMLFileParser::SetTitle(const QString &title)
{
    qsizetype start = 0;
    qsizetype length = 0;
    {
        const QRegularExpressionMatch match = titlePattern().match(Content());
        if (!match.hasMatch())
            return;
        // A title that already reads the same is left as the page wrote it.
        if (HTMLEntities::DecodeCharacterReferences(match.captured(2)) == title)
            return;
        start = match.capturedStart(2);
        length = match.capturedLength(2);
    }
    // Only the text between the tags changes; the tags keep the page's spelling.
    EditContent(start, length, HTMLEntities::EncodingToHTML(title));
}

void HTMLFileParser::SetMetaTags(const QString &name, const QString &content, bool httpEquiv)
{
    const QString converted = HTMLEntities::EncodingToHTML(content);
    const bool hasHead = indexOfTag(Content(), u"</head>"_s) >= 0;
    // Without a "</head>" to put the new tag before, the old one stays rather than being lost.
    if (!converted.isEmpty() && !hasHead)
        return;

    int start = -1;
    int length = -1;
    if (HasMetaTag(name, start, length))
        EditContent(start, length, QString());
    if (converted.isEmpty())
        return;

    QString tag = u"<meta "_s + (httpEquiv ? u"http-equiv"_s : u"name"_s) + u"=\""_s +
        HTMLEntities::EncodingToHTML(name) + u"\" content=\""_s + converted + u'"';
    if (isXHTML)
        tag += u" /"_s;
    tag += u'>';
    const qsizetype head = indexOfTag(Content(), u"</head>"_s);
    if (head >= 0)
        EditContent(head, 0, tag);
}

void HTMLFileParser::SetImages(const Dictionary<QString> &altTextsBySource)
{
    if (altTextsBySource.Count() == 0)
        return;
    struct Edit
    {
        qsizetype start;
        qsizetype length;
        QString tag;
    };
    std::vector<Edit> edits;
    TagScanner tags(Content(), u"img"_s);
    while (tags.next()) {
        const QString tag = tags.tag();
        if (tag.contains(u"\\/>"_s))
            continue;
        HTMLParse parser;
        HTMLParse::Attributes attributes = parser.ParseTag(tag);
        const QString source = attributes.Lookup(u"src"_s, QString());
        if (!altTextsBySource.HasKey(source))
            continue;
        const QString altText = altTextsBySource.Value(source);
        // An image whose alternate text already reads the same keeps its tag as written.
        if (attributes.HasKey(u"alt"_s) &&
            HTMLEntities::DecodeCharacterReferences(attributes.Value(u"alt"_s)) == altText)
            continue;
        attributes.SetValue(u"alt"_s, HTMLEntities::EncodingToHTML(altText));
        edits.push_back({ tags.start, tags.length, parser.RecreateTag(attributes) });
    }
    // Each tag is rewritten on its own; from the last one back, the earlier positions still hold.
    for (auto edit = edits.crbegin(); edit != edits.crend(); ++edit)
        EditContent(edit->start, edit->length, edit->tag);
}

void HTMLFileParser::SetAnalyticsCode(const QString &code)
{
    setCodeBlock(footerPattern(), u"</body>"_s, kCodeSetMarker, QString(), code);
}

void HTMLFileParser::SetHeadCode(const QString &code)
{
    setCodeBlock(headCodePattern(), u"</head>"_s, kHeadCodeSetMarker, kHeadCodeEndMarker, code);
}

void HTMLFileParser::setCodeBlock(const QRegularExpression &block, const QString &closingTag, const QString &opener,
                                  const QString &closer, const QString &code)
{
    // The footer block runs from its marker to "</body>", the head block to its end marker.
    const auto [start, length] = blockSpan(block, Content(), opener, closer.isEmpty() ? closingTag : closer);
    if (start >= 0) {
        EditContent(start, length, code);
        return;
    }
    // The markers are written even for an empty code, so that the next apply finds the block.
    const qsizetype closing = indexOfTag(Content(), closingTag);
    if (closing >= 0)
        EditContent(closing, 0, opener + code + closer);
}

void HTMLFileParser::ReplaceHTMLEntityBracketsWithBrackets()
{
    // One pass over the page gives what replacing, ignoring case, every "&lt;", then "&gt;", then
    // "&quot;", then twice every "&amp;" gives: the first three neither overlap nor make new ones,
    // and the second "&amp;" round only finds an "&" the first made followed by "amp;", so an
    // ampersand escaped twice over ends as a plain "&" while "&amp;lt;" ends as "&lt;".
    // Every replacement is shorter than its reference: the text shrinks where it is, neither
    // copied nor moved behind each replacement.
    RewriteContent([](QString &text) {
        QChar *data = nullptr;
        qsizetype written = 0;
        qsizetype copied = 0;
        qsizetype from = 0;
        for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', from)) {
            const QStringView view(text);
            QChar replacement = u'&';
            qsizetype length = 0;
            if (hasAsciiAt(view, at, u"&lt;")) {
                replacement = u'<';
                length = 4;
            } else if (hasAsciiAt(view, at, u"&gt;")) {
                replacement = u'>';
                length = 4;
            } else if (hasAsciiAt(view, at, u"&quot;")) {
                replacement = u'"';
                length = 6;
            } else if (hasAsciiAt(view, at, u"&amp;")) {
                length = hasAsciiAt(view, at + 5, u"amp;") ? 9 : 5;
            } else {
                from = at + 1;
                continue;
            }
            if (data == nullptr) {
                data = text.data();
                written = at;
            } else {
                std::copy(data + copied, data + at, data + written);
                written += at - copied;
            }
            data[written++] = replacement;
            copied = from = at + length;
        }
        if (data == nullptr)
            return false;
        std::copy(data + copied, data + text.size(), data + written);
        written += text.size() - copied;
        text.resize(written);
        return true;
    });
}
