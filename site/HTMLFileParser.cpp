#include "site/HTMLFileParser.h"

#include "framework/Text.h"
#include "site/HTMLEntities.h"
#include "site/HTMLParse.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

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

// The same for a literal: its length is known here, where a view made of it would measure it
// anew at every call.
template<size_t N> bool hasAsciiAt(QStringView text, qsizetype at, const char16_t (&ascii)[N])
{
    return hasAsciiAt(text, at, QStringView(ascii, qsizetype(N - 1)));
}

// The first of `chars` at or after `from`, -1 without one: text.indexOf without a call into the
// library, eight characters at a time where the processor allows. A walk of a page makes thousands
// of these searches, most of them short.
template<size_t N> inline qsizetype indexOfAny(QStringView text, qsizetype from, const std::array<char16_t, N> &chars)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
    __m128i needles[N];
    for (size_t i = 0; i < N; ++i)
        needles[i] = _mm_set1_epi16(short(chars[i]));
    for (; at + 8 <= size; at += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        __m128i hits = _mm_cmpeq_epi16(chunk, needles[0]);
        for (size_t i = 1; i < N; ++i)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi16(chunk, needles[i]));
        if (const auto mask = unsigned(_mm_movemask_epi8(hits)))
            return at + std::countr_zero(mask) / 2;
    }
#endif
    for (; at < size; ++at) {
        for (const char16_t c : chars) {
            if (data[at] == c)
                return at;
        }
    }
    return -1;
}

inline qsizetype indexOfChar(QStringView text, char16_t c, qsizetype from)
{
    return indexOfAny(text, from, std::array { c });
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

// The value of a tag's first attribute of that name (ignoring case): browsers read the first of
// two attributes of one name, and so does the writer. None without one.
std::optional<QString> firstValue(const std::vector<HTMLParse::AttributeSpan> &attributes, QStringView name)
{
    for (const HTMLParse::AttributeSpan &attribute : attributes) {
        if (attribute.name.compare(name, Qt::CaseInsensitive) == 0)
            return attribute.value;
    }
    return std::nullopt;
}

QString metaKey(const std::vector<HTMLParse::AttributeSpan> &attributes)
{
    QString key = firstValue(attributes, u"name").value_or(QString());
    if (key.isEmpty())
        key = firstValue(attributes, u"HTTP-EQUIV").value_or(QString());
    return key;
}

// The last `tag` (ASCII, starting with "<" and another character without case) that starts at or
// after `from` and ends by `before`.
qsizetype lastIndexOfTag(const QString &text, QStringView tag, qsizetype from, qsizetype before)
{
    qsizetype at = before - tag.size();
    if (at < from)
        return -1;
    const QChar second = tag.at(1);
    for (at = text.lastIndexOf(u'<', at); at >= from; at = at > 0 ? text.lastIndexOf(u'<', at - 1) : -1) {
        if (text.at(at + 1) == second && hasAsciiAt(text, at, tag))
            return at;
    }
    return -1;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isTagNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiLetter(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u':';
}

// "<body" followed by something that ends a tag name, ignoring case: the start of the body tag.
qsizetype indexOfBodyTag(const QString &text, qsizetype from)
{
    for (qsizetype at = text.indexOf(u'<', from); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (hasAsciiAt(text, at + 1, u"body") && (at + 5 >= text.size() || !isTagNameCharacter(text.at(at + 5))))
            return at;
    }
    return -1;
}

// Where a tag whose name ends at `from` ends (just after its ">"), -1 without one. A ">" inside a
// quoted attribute value does not end it; a quote left open falls back to the first ">".
class TagEnds
{
public:
    explicit TagEnds(const QString &text)
        : m_text(text)
    {
    }

    qsizetype after(qsizetype from)
    {
        // Only ">" and quotes matter; what comes before a quote is looked at when one is met.
        const auto tagEnd = [this](qsizetype at) { return indexOfAny(m_text, at, std::array { u'>', u'"', u'\'' }); };
        const QChar *data = m_text.constData();
        qsizetype consumed = from; // characters before this are a quoted value or before the name end
        QChar previous; // the character before `consumed`, as the walk sees it
        for (qsizetype at = tagEnd(from); at >= 0; at = tagEnd(at + 1)) {
            const QChar c = data[at];
            if (c == u'>')
                return at + 1;
            qsizetype back = at - 1;
            while (back >= consumed && data[back].isSpace())
                --back;
            if ((back >= consumed ? data[back] : previous) != u'=')
                continue;
            const qsizetype close = closingQuote(c, at + 1);
            if (close < 0)
                break;
            at = close;
            consumed = close + 1;
            previous = c;
        }
        const qsizetype close = m_text.indexOf(u'>', from);
        return close < 0 ? -1 : close + 1;
    }

private:
    // Remembers where a quote character no longer occurs, so that a page of tags with open
    // quotes is not searched to its end once for each of them.
    qsizetype closingQuote(QChar quote, qsizetype from)
    {
        qsizetype &none = quote == u'"' ? m_noDoubleFrom : m_noSingleFrom;
        if (none >= 0 && from >= none)
            return -1;
        const qsizetype close = indexOfChar(m_text, quote.unicode(), from);
        if (close < 0)
            none = none < 0 ? from : std::min(none, from);
        return close;
    }

    const QString &m_text;
    qsizetype m_noDoubleFrom = -1;
    qsizetype m_noSingleFrom = -1;
};

// A block of code an apply wrote: the whole block runs from `start` to `end`; the code is
// [contentStart, contentEnd). A block written before the footer had its end marker ends at the
// closing tag (end == contentEnd).
struct CodeBlock
{
    qsizetype start = -1;
    qsizetype contentStart = -1;
    qsizetype contentEnd = -1;
    qsizetype end = -1;
    bool found() const { return start >= 0; }
    bool holds(qsizetype at) const { return at >= start && at < end; }
};

// Where "<!" stands in the text. The markers of the code blocks are comments: searching these few
// places, found by a search for the rarer "!", spares a look at every "<" of the page.
class CommentOpeners
{
public:
    explicit CommentOpeners(const QString &text)
        : m_text(text)
    {
        for (qsizetype bang = indexOfChar(text, u'!', 1); bang >= 0; bang = indexOfChar(text, u'!', bang + 1)) {
            if (text.at(bang - 1) == u'<')
                m_at.push_back(bang - 1);
        }
    }

    // indexOfTag and lastIndexOfTag for a tag starting with "<!".
    qsizetype indexOf(QStringView tag, qsizetype from) const
    {
        const qsizetype last = m_text.size() - tag.size();
        for (auto it = std::lower_bound(m_at.begin(), m_at.end(), from); it != m_at.end() && *it <= last; ++it) {
            if (hasAsciiAt(m_text, *it, tag))
                return *it;
        }
        return -1;
    }

    qsizetype lastIndexOf(QStringView tag, qsizetype from, qsizetype before) const
    {
        const qsizetype last = before - tag.size();
        if (last < from)
            return -1;
        for (auto it = std::upper_bound(m_at.begin(), m_at.end(), last); it != m_at.begin() && *(it - 1) >= from;) {
            --it;
            if (hasAsciiAt(m_text, *it, tag))
                return *it;
        }
        return -1;
    }

private:
    const QString &m_text;
    std::vector<qsizetype> m_at;
};

// The head block runs from its marker to the last end marker of the page, so that no text of the
// code can end it early. A block without an end marker ends at the last "</head>" before the body.
CodeBlock headBlockOf(const QString &text, const CommentOpeners &comments)
{
    CodeBlock block;
    const qsizetype start = comments.indexOf(HTMLFileParser::kHeadCodeSetMarker, 0);
    if (start < 0)
        return block;
    const qsizetype from = start + HTMLFileParser::kHeadCodeSetMarker.size();
    qsizetype end = comments.lastIndexOf(HTMLFileParser::kHeadCodeEndMarker, from, text.size());
    qsizetype blockEnd = end + HTMLFileParser::kHeadCodeEndMarker.size();
    if (end < 0) {
        const qsizetype body = indexOfBodyTag(text, from);
        end = body >= 0 ? lastIndexOfTag(text, u"</head>", from, body) : indexOfTag(text, u"</head>", from);
        blockEnd = end;
    }
    if (end < 0)
        return block;
    block.start = start;
    block.contentStart = from;
    block.contentEnd = end;
    block.end = blockEnd;
    return block;
}

// The footer block runs from its marker to the last end marker before the page's last "</body>",
// or, written before it had one, to that "</body>": code holding "</body>" cannot end it early.
CodeBlock footerBlockOf(const CommentOpeners &comments, const CodeBlock &head, qsizetype bodyClose)
{
    CodeBlock block;
    const qsizetype start = comments.indexOf(HTMLFileParser::kCodeSetMarker, head.found() ? head.end : 0);
    const qsizetype from = start + HTMLFileParser::kCodeSetMarker.size();
    if (start < 0 || bodyClose < from)
        return block;
    const qsizetype end = comments.lastIndexOf(HTMLFileParser::kCodeEndMarker, from, bodyClose);
    block.start = start;
    block.contentStart = from;
    block.contentEnd = end >= 0 ? end : bodyClose;
    block.end = end >= 0 ? end + HTMLFileParser::kCodeEndMarker.size() : bodyClose;
    return block;
}

enum class Item { Text, StartTag, EndTag, RawText };

// Elements whose content is text up to their own end tag, never markup (plaintext's to the end of
// the page), as the HTML tokenizer reads them.
bool isRawTextElement(QStringView name)
{
    static const QStringView names[] = { u"script", u"style",   u"title",    u"textarea", u"xmp",
                                         u"iframe", u"noembed", u"noframes", u"plaintext" };
    return std::any_of(std::begin(names), std::end(names),
                       [name](QStringView raw) { return raw.size() == name.size() && hasAsciiAt(name, 0, raw); });
}

template<size_t N> bool isName(QStringView name, const char16_t (&ascii)[N])
{
    return name.size() == qsizetype(N - 1) && hasAsciiAt(name, 0, ascii);
}

// Walks the page's own markup in order: text runs, start and end tags (with their names) and the
// content of script-like elements. Comments, declarations and the code blocks are stepped over,
// and so is the content of template elements: markup kept there for scripts is not the page's own.
template<typename Visit>
void walkMarkup(const QString &text, const CodeBlock &head, const CodeBlock &footer, Visit visitOwn)
{
    const qsizetype size = text.size();
    TagEnds tagEnds(text);
    qsizetype textFrom = 0;
    qsizetype at = indexOfChar(text, u'<', 0);
    int templates = 0; // template elements open around `at`
    const auto visit = [&](Item item, qsizetype start, qsizetype end, QStringView name) {
        if (templates == 0)
            visitOwn(item, start, end, name);
    };
    auto markup = [&](qsizetype start, qsizetype end) {
        if (start > textFrom)
            visit(Item::Text, textFrom, start, QStringView());
        textFrom = end;
    };
    while (at >= 0 && at < size) {
        if (head.holds(at) || footer.holds(at)) {
            const qsizetype end = head.holds(at) ? head.end : footer.end;
            markup(at, end);
            at = indexOfChar(text, u'<', end);
            continue;
        }
        const QChar next = at + 1 < size ? text.at(at + 1) : QChar();
        if (next == u'!' || next == u'?') {
            qsizetype end = -1;
            if (hasAsciiAt(text, at, u"<!--")) {
                end = text.indexOf(u"-->"_s, at + 4);
                end = end < 0 ? size : end + 3;
            } else {
                end = text.indexOf(u'>', at + 2);
                end = end < 0 ? size : end + 1;
            }
            markup(at, end);
            at = indexOfChar(text, u'<', end);
            continue;
        }
        const bool endTag = next == u'/';
        const qsizetype nameStart = at + (endTag ? 2 : 1);
        if (nameStart >= size || !isAsciiLetter(text.at(nameStart))) {
            at = indexOfChar(text, u'<', at + 1);
            continue;
        }
        qsizetype nameEnd = nameStart + 1;
        while (nameEnd < size && isTagNameCharacter(text.at(nameEnd)))
            ++nameEnd;
        const qsizetype end = tagEnds.after(nameEnd);
        if (end < 0)
            break;
        const QStringView name = QStringView(text).mid(nameStart, nameEnd - nameStart);
        markup(at, end);
        if (endTag && templates > 0 && isName(name, u"template"))
            --templates;
        visit(endTag ? Item::EndTag : Item::StartTag, at, end, name);
        if (!endTag && isName(name, u"template"))
            ++templates;
        at = end;
        if (!endTag && isRawTextElement(name) && text.at(end - 2) != u'/') {
            const QString closer = u"</"_s + name.toString();
            qsizetype close = indexOfTag(text, closer, end);
            while (close >= 0 && close + closer.size() < size && isTagNameCharacter(text.at(close + closer.size())))
                close = indexOfTag(text, closer, close + 1);
            if (close < 0 || isName(name, u"plaintext"))
                close = size;
            if (close > end)
                visit(Item::RawText, end, close, name);
            textFrom = at = close;
            continue;
        }
        at = indexOfChar(text, u'<', at);
    }
    if (size > textFrom)
        visit(Item::Text, textFrom, size, QStringView());
}

// A reference the conversion turns: the character it becomes and how long it is; a length of 0
// for none.
struct Reference
{
    QChar character;
    qsizetype length = 0;
};

// The reference that the "&" at `at` starts within the run: "&lt;", "&gt;", "&quot;" and, ignoring
// case, "&amp;" (twice over: an ampersand escaped twice ends plain, while "&amp;lt;" ends as "&lt;").
Reference referenceAt(QStringView run, qsizetype at)
{
    // Only ASCII letters spell these names, ignoring case or not (no other character folds to
    // one of them): the letter after the "&" picks the one name it can be, and the rest is
    // compared as ASCII.
    const char16_t *data = run.utf16();
    const qsizetype size = run.size();
    const auto spells = [data, size](qsizetype from, std::string_view name) {
        if (size - from < qsizetype(name.size()))
            return false;
        for (const char letter : name) {
            const char16_t c = data[from++];
            if ((letter == ';' ? c : c | 0x20) != char16_t(letter))
                return false;
        }
        return true;
    };
    if (at + 1 >= run.size())
        return {};
    switch (run.at(at + 1).unicode() | 0x20) {
    case u'l':
        return spells(at + 1, "lt;") ? Reference { u'<', 4 } : Reference {};
    case u'g':
        return spells(at + 1, "gt;") ? Reference { u'>', 4 } : Reference {};
    case u'q':
        return spells(at + 1, "quot;") ? Reference { u'"', 6 } : Reference {};
    case u'a':
        if (!spells(at + 1, "amp;"))
            return {};
        return { u'&', spells(at + 5, "amp;") ? 9 : 5 };
    default:
        return {};
    }
}

struct Span
{
    qsizetype start = -1;
    qsizetype end = -1;
};

} // namespace

// Where the parts an apply changes stand in the page, found in one walk.
struct HTMLPageLayout
{
    CodeBlock head;
    CodeBlock footer;
    qsizetype bodyClose = -1; // the page's own last "</body>", not one in a comment or a script
    qsizetype headClose = -1; // the page's own "</head>": the last before the body tag
    qsizetype bodyTagEnd = -1; // just after the body tag
    qsizetype bodyStart = 0; // where the text of the body starts
    Span title; // the text of the head's title element
    std::vector<Span> metaTags;
    std::vector<Span> imageTags;
    std::vector<Span> bodyTextRuns; // the text between the body's tags, where the conversion works
    bool xml = false; // XML by its declaration or by the namespace on its html element
    // False in a layout moved along with a conversion: its text runs are not kept, since a second
    // conversion of the same text is rare and walks the page again.
    bool textRunsKnown = true;
    // The image and meta tags as read, parallel to their spans; each read when first asked for, and
    // kept when the layout moves along with a conversion, which changes no tag.
    mutable std::shared_ptr<const std::vector<HTMLPageImage>> images;
    mutable std::shared_ptr<const std::vector<HTMLPageMeta>> metas;
};

// An image tag as read once for both reading the page's values and setting its alternate text.
struct HTMLPageImage
{
    QString source; // as GetImages gives it
    // What earlier versions knew it by, read like the source, where a lazy-loading address makes
    // that differ from the source; else "".
    QString earlierSource;
    std::optional<QString> alt; // decoded; none for a tag without the attribute
    std::vector<HTMLParse::AttributeSpan> attributes; // where each stands in the tag
    bool useSingleQuote = false; // how the tag quotes a value it gains
    bool escapedClose = false; // holds "\/>": left alone
};

// A meta tag as read once.
struct HTMLPageMeta
{
    QString key; // its name or http-equiv, as written
    QString name; // the key decoded and trimmed, as the setters match it
    QString content; // decoded
    QString lang; // its lang attribute, decoded and trimmed; "" without one
    bool httpEquiv = false; // the key is its http-equiv: it has no name
};

namespace {

using Layout = HTMLPageLayout;

// The XML declaration opens the text, after a byte order mark if any.
bool startsWithXmlDeclaration(const QString &text)
{
    const qsizetype at = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    return QStringView(text).mid(at).startsWith(u"<?xml") && text.size() > at + 5 &&
        u" \t\r\n"_s.contains(text.at(at + 5));
}

// Follows the walk through noscript elements. A browser that runs scripts reads their content as
// text, so that a meta tag or "</body>" there is not the page's own.
class NoscriptText
{
public:
    // Whether the item stands inside a noscript element; its own tags do not.
    bool hides(Item item, QStringView name, bool closesItself)
    {
        if (isName(name, u"noscript")) {
            if (item == Item::StartTag && !closesItself)
                m_inside = true;
            else if (item == Item::EndTag)
                m_inside = false;
            return false;
        }
        return m_inside;
    }

private:
    bool m_inside = false; // its content ends at the first end tag, as text does
};

Layout layoutOf(const QString &text)
{
    Layout layout;
    // Room for the text runs of a page like the last one walked here, grown without copying.
    thread_local size_t lastTextRuns = 0;
    layout.bodyTextRuns.reserve(lastTextRuns);
    const CommentOpeners comments(text);
    layout.head = headBlockOf(text, comments);
    // The block ends by the last "</body>" of the text; where a new one goes, the walk finds.
    layout.footer = footerBlockOf(comments, layout.head, lastIndexOfTag(text, u"</body>", 0, text.size()));
    NoscriptText noscript;
    qsizetype firstHeadClose = -1;
    qsizetype titleTagEnd = -1;
    // Elements of the head whose titles are not the page's: an icon's, or one for browsers
    // without scripts.
    const auto hidesTitles = [](QStringView name) {
        return isName(name, u"svg") || isName(name, u"math") || isName(name, u"noscript");
    };
    int titleHidden = 0;
    layout.xml = startsWithXmlDeclaration(text);
    bool htmlSeen = false;
    walkMarkup(text, layout.head, layout.footer, [&](Item item, qsizetype start, qsizetype end, QStringView name) {
        const bool inHead = layout.bodyTagEnd < 0;
        const bool asText = noscript.hides(item, name, item == Item::StartTag && text.at(end - 2) == u'/');
        switch (item) {
        case Item::StartTag:
            if (!htmlSeen && isName(name, u"html")) {
                htmlSeen = true;
                layout.xml = layout.xml || HTMLParse().ParseTag(text.mid(start, end - start)).HasKey(u"xmlns"_s);
            } else if (isName(name, u"meta") && !asText)
                layout.metaTags.push_back({ start, end });
            else if (isName(name, u"img"))
                layout.imageTags.push_back({ start, end });
            else if (inHead && layout.title.start < 0 && titleHidden == 0 && isName(name, u"title"))
                titleTagEnd = end;
            else if (inHead && isName(name, u"body"))
                layout.bodyTagEnd = end;
            else if (inHead && hidesTitles(name) && text.at(end - 2) != u'/')
                ++titleHidden;
            break;
        case Item::EndTag:
            if (!asText && isName(name, u"body"))
                layout.bodyClose = start;
            // A "</head>" in a noscript element left open is its text: a tag written before it
            // would be too.
            if (inHead && !asText && isName(name, u"head")) {
                layout.headClose = start;
                if (firstHeadClose < 0)
                    firstHeadClose = start;
            } else if (inHead && titleHidden > 0 && hidesTitles(name)) {
                --titleHidden;
            } else if (inHead && titleTagEnd >= 0 && isName(name, u"title")) {
                layout.title = { titleTagEnd, start };
                titleTagEnd = -1;
            }
            break;
        case Item::Text:
            layout.bodyTextRuns.push_back({ start, end });
            break;
        case Item::RawText:
            break;
        }
    });
    // Without a body tag, the first "</head>" ends the head.
    if (layout.bodyTagEnd < 0)
        layout.headClose = firstHeadClose;
    // The body starts after its tag; a page without one starts it after the head, or is all body.
    layout.bodyStart = layout.bodyTagEnd >= 0 ? layout.bodyTagEnd : std::max<qsizetype>(layout.headClose, 0);
    const qsizetype bodyStart = layout.bodyStart;
    lastTextRuns = std::min<size_t>(layout.bodyTextRuns.size(), 1 << 14);
    std::erase_if(layout.bodyTextRuns, [bodyStart](const Span &run) { return run.start < bodyStart; });
    return layout;
}

// The buffer an edited page is written into: the text of the page edited before, so that the
// pages of a site, much alike in size, seldom need new memory.
QString &scratch()
{
    thread_local QString buffer;
    // Still shared with a copy of the page it held (a caller keeping the page as it was): writing
    // into it would copy that page first, only to write over it.
    if (!buffer.isDetached())
        buffer = QString();
    return buffer;
}

// What a conversion did: the text runs of the body that held a reference it turned and how they
// shrank: for each run, the characters the runs up to it lost.
struct Conversion
{
    std::vector<Span> runs;
    std::vector<qsizetype> lostBy; // parallel to the runs
    bool markup = false; // a reference became "<", ">" or a quote, not only "&"
};

// The text with the references in the body's text runs turned into characters, written into the
// scratch buffer; null, with nothing written, for a text without one. One search for "&" over the
// body rather than one per run: most runs hold none.
QString *convertedText(const QString &text, const Layout &layout, Conversion &conversion)
{
    const std::vector<Span> &all = layout.bodyTextRuns;
    QString *out = nullptr;
    QChar *end = nullptr;
    qsizetype copied = 0; // the text before this is written
    size_t run = 0;
    qsizetype at = all.empty() ? -1 : indexOfChar(text, u'&', all.front().start);
    while (at >= 0) {
        while (run < all.size() && all[run].end <= at)
            ++run;
        if (run == all.size())
            break;
        const Span &span = all[run];
        if (at < span.start) {
            at = indexOfChar(text, u'&', span.start);
            continue;
        }
        // A reference ends within its run.
        const Reference reference =
            referenceAt(QStringView(text).mid(span.start, span.end - span.start), at - span.start);
        if (reference.length == 0) {
            at = indexOfChar(text, u'&', at + 1);
            continue;
        }
        if (!out) {
            // Nothing grows: the text's size is enough.
            out = &scratch();
            out->resize(text.size());
            end = out->data();
        }
        end = std::copy(text.begin() + copied, text.begin() + at, end);
        *end++ = reference.character;
        conversion.markup = conversion.markup || reference.character != u'&';
        copied = at + reference.length;
        if (conversion.runs.empty() || conversion.runs.back().start != span.start) {
            conversion.runs.push_back(span);
            conversion.lostBy.push_back(0);
        }
        conversion.lostBy.back() = copied - (end - out->constData());
        at = indexOfChar(text, u'&', copied);
    }
    if (out) {
        end = std::copy(text.begin() + copied, text.end(), end);
        out->resize(end - out->constData());
    }
    return out;
}

// The layout of the converted text, when the conversion only turned references into "&": a
// character the walk of the markup never looks at, so that every part stays where it was, moved by
// what the runs before it lost. Empty when a part lies inside a converted run (a page whose markup
// ends in an unclosed tag), where only a new walk can tell.
std::optional<Layout> shiftedLayout(const Layout &layout, const Conversion &conversion)
{
    const std::vector<Span> &runs = conversion.runs;
    if (conversion.markup)
        return std::nullopt;
    bool inside = false;
    // Moves positions given in ascending order, each step passing over the runs that end by it.
    struct Mover
    {
        const std::vector<Span> &runs;
        const Conversion &conversion;
        bool &inside;
        size_t passed = 0;
        qsizetype operator()(qsizetype at)
        {
            if (at < 0)
                return at;
            while (passed < runs.size() && runs[passed].end <= at)
                ++passed;
            if (passed < runs.size() && runs[passed].start < at)
                inside = true;
            return passed == 0 ? at : at - conversion.lostBy[passed - 1];
        }
    };
    const auto movedAll = [&](const std::vector<Span> &spans) {
        Mover moved { runs, conversion, inside };
        std::vector<Span> out;
        out.reserve(spans.size());
        for (const Span &span : spans) {
            const qsizetype start = moved(span.start);
            out.push_back({ start, moved(span.end) });
        }
        return out;
    };
    const auto moved = [&](qsizetype at) { return Mover { runs, conversion, inside }(at); };
    const auto movedBlock = [&](CodeBlock block) {
        return CodeBlock { moved(block.start), moved(block.contentStart), moved(block.contentEnd), moved(block.end) };
    };
    Layout shifted;
    shifted.head = movedBlock(layout.head);
    shifted.footer = movedBlock(layout.footer);
    shifted.bodyClose = moved(layout.bodyClose);
    shifted.headClose = moved(layout.headClose);
    shifted.bodyTagEnd = moved(layout.bodyTagEnd);
    shifted.bodyStart = moved(layout.bodyStart);
    shifted.title = { moved(layout.title.start), moved(layout.title.end) };
    shifted.metaTags = movedAll(layout.metaTags);
    shifted.imageTags = movedAll(layout.imageTags);
    shifted.images = layout.images;
    shifted.metas = layout.metas;
    shifted.xml = layout.xml;
    if (inside)
        return std::nullopt;
    shifted.textRunsKnown = false;
    return shifted;
}

struct Edit
{
    qsizetype start;
    qsizetype end;
    QString text;
};

// The code of a block replaced; a block written without its end marker gains one.
Edit codeEdit(const CodeBlock &block, const QString &code, const QString &endMarker)
{
    if (block.end > block.contentEnd)
        return { block.contentStart, block.contentEnd, code };
    return { block.contentStart, block.contentEnd, code + endMarker };
}

// Names a page may give several tags, each meaning something of its own (one for each language,
// one for microdata): the first of the page's own is the page's value, and the one an apply edits.
// Read by the name as the setters match it, so that what is shown is what is edited.
bool editsFirstTagOnly(const QString &name)
{
    return Text::EqualsIgnoringCase(name, u"description"_s) || Text::EqualsIgnoringCase(name, u"keywords"_s);
}

// The page's own tag of such a name: its first name= tag, which is the one search engines read,
// else its first http-equiv one. The end of `metas` without either.
std::vector<HTMLPageMeta>::const_iterator ownTagOf(const std::vector<HTMLPageMeta> &metas, const QString &name)
{
    const auto named = [&name](const HTMLPageMeta &meta) { return Text::EqualsIgnoringCase(meta.name, name); };
    const auto first = std::find_if(metas.cbegin(), metas.cend(), named);
    const auto withName = std::find_if(first, metas.cend(),
                                       [&named](const HTMLPageMeta &meta) { return !meta.httpEquiv && named(meta); });
    return withName != metas.cend() ? withName : first;
}

// Whether a name= tag of such a name says it in another language than the page's own tag: only a
// lang of its own that differs does; a tag without one speaks the page's language.
bool inAnotherLanguage(const HTMLPageMeta &meta, const HTMLPageMeta &own)
{
    return !meta.lang.isEmpty() && !Text::EqualsIgnoringCase(meta.lang, own.lang);
}

// For a change of such a name: a content that the page's own tag already holds (empty included) is
// no edit, and the page keeps every tag of the name. Any other gives the own tag the content (written
// as the page writes it, "" to remove that tag), changing nothing else of the tag, and removes the
// page's other name= tags of the name in its language, so that the edit is the one search engines
// see; http-equiv tags and those in other languages stay. False, with nothing done, for another
// name or a page without such a tag. Of two changes of one name the later wins.
bool editedInPlace(const std::vector<HTMLFileParser::MetaTag> &changes, const HTMLFileParser::MetaTag &tag,
                   const QString &content, const QString &text, const Layout &layout,
                   const std::vector<HTMLPageMeta> &metas, std::vector<Edit> &edits)
{
    const QString name = tag.name.trimmed();
    if (!editsFirstTagOnly(name))
        return false;
    const auto sameName = [&name](const HTMLFileParser::MetaTag &other) {
        return Text::EqualsIgnoringCase(other.name.trimmed(), name);
    };
    if (std::any_of(&tag + 1, changes.data() + changes.size(), sameName))
        return true;
    const auto own = ownTagOf(metas, name);
    if (own == metas.cend())
        return false;
    if (own->content == tag.content)
        return true;
    const Span &span = layout.metaTags[size_t(own - metas.cbegin())];
    if (content.isEmpty()) {
        edits.push_back({ span.start, span.end, QString() });
    } else {
        const QString written = text.mid(span.start, span.end - span.start);
        HTMLParse parser;
        std::vector<HTMLParse::AttributeSpan> attributes;
        parser.ParseTag(written, attributes);
        edits.push_back({ span.start, span.end, parser.SetAttribute(written, attributes, u"content"_s, content) });
    }
    for (auto other = metas.cbegin(); other != metas.cend(); ++other) {
        if (other != own && !other->httpEquiv && Text::EqualsIgnoringCase(other->name, name) &&
            !inAnotherLanguage(*other, *own)) {
            const Span &otherSpan = layout.metaTags[size_t(other - metas.cbegin())];
            edits.push_back({ otherSpan.start, otherSpan.end, QString() });
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const HTMLPageLayout> HTMLFileParser::layout() const
{
    if (!m_layout || m_layoutVersion != ContentVersion()) {
        m_layout = std::make_shared<const Layout>(layoutOf(Content()));
        m_layoutVersion = ContentVersion();
    }
    return m_layout;
}

QString HTMLFileParser::GetTitle() const
{
    const Span title = layout()->title;
    if (title.start < 0)
        return QString();
    return readValue(Content().mid(title.start, title.end - title.start));
}

QString HTMLFileParser::readValue(const QString &written) const
{
    // The page's own characters first: a reference is a character already, whatever the page's set.
    return HTMLEntities::DecodeCharacterReferences(PageCodec::Readable(written, encoding(), charset()));
}

QString HTMLFileParser::readSource(const QString &written) const
{
    // In the page's set, so that the store keeps (and the editor shows) what the page names; its
    // references stay as written, as sources have always been stored.
    return PageCodec::Readable(written, encoding(), charset());
}

namespace {

// The first address of a srcset value: its first candidate up to the space before its descriptor,
// without the commas that part candidates.
QString firstSrcsetAddress(QStringView srcset)
{
    qsizetype start = 0;
    while (start < srcset.size() && (srcset.at(start).isSpace() || srcset.at(start) == u','))
        ++start;
    qsizetype end = start;
    while (end < srcset.size() && !srcset.at(end).isSpace())
        ++end;
    while (end > start && srcset.at(end - 1) == u',')
        --end;
    return srcset.mid(start, end - start).toString();
}

// An attribute's value as written, none when the tag lacks it or it holds only white space.
std::optional<QString> filledValue(const std::vector<HTMLParse::AttributeSpan> &attributes, QStringView name)
{
    std::optional<QString> value = firstValue(attributes, name);
    if (value && value->trimmed().isEmpty())
        return std::nullopt;
    return value;
}

// An image's addresses, as written.
struct ImageAddresses
{
    QString address; // what its row goes by
    QString earlier; // what versions before lazy-loading addresses were read knew it by
};

// The address an image's row goes by: the one a lazy-loading script loads into it, whatever its src
// holds (often a placeholder that many images share, the real address being in the script's
// attribute and in the src of a noscript twin): data-src, data-lazy-src or data-original, else the
// first address of data-srcset or data-lazy-srcset. Without any, its src, else the first address of
// its srcset. An image without any of them has no row, rather than one shared by every such image.
// Earlier versions knew an image by its src, else its srcset, else its data-src.
ImageAddresses imageAddress(const std::vector<HTMLParse::AttributeSpan> &attributes)
{
    ImageAddresses addresses;
    addresses.earlier = firstValue(attributes, u"src").value_or(QString());
    if (addresses.earlier.isEmpty())
        addresses.earlier = firstSrcsetAddress(firstValue(attributes, u"srcset").value_or(QString()));
    for (const QStringView name : { u"data-src", u"data-lazy-src", u"data-original" }) {
        if (addresses.address.isEmpty())
            addresses.address = filledValue(attributes, name).value_or(QString());
    }
    for (const QStringView name : { u"data-srcset", u"data-lazy-srcset" }) {
        if (addresses.address.isEmpty())
            addresses.address = firstSrcsetAddress(filledValue(attributes, name).value_or(QString()));
    }
    if (addresses.address.isEmpty())
        addresses.address = addresses.earlier;
    if (addresses.earlier.isEmpty())
        addresses.earlier = firstValue(attributes, u"data-src").value_or(QString());
    return addresses;
}

} // namespace

const std::vector<HTMLPageImage> &HTMLFileParser::imagesOf(const HTMLPageLayout &page) const
{
    if (!page.images) {
        std::vector<HTMLPageImage> images;
        images.reserve(page.imageTags.size());
        for (const Span &span : page.imageTags) {
            const QString tag = Content().mid(span.start, span.end - span.start);
            HTMLParse parser;
            HTMLPageImage image;
            parser.ParseTag(tag, image.attributes);
            const ImageAddresses addresses = imageAddress(image.attributes);
            image.source = readSource(addresses.address);
            if (addresses.earlier != addresses.address)
                image.earlierSource = readSource(addresses.earlier);
            if (const std::optional<QString> alt = firstValue(image.attributes, u"alt"))
                image.alt = readValue(*alt);
            image.useSingleQuote = parser.useSingleQuote;
            image.escapedClose = tag.contains(u"\\/>"_s);
            images.push_back(std::move(image));
        }
        page.images = std::make_shared<const std::vector<HTMLPageImage>>(std::move(images));
    }
    return *page.images;
}

const std::vector<HTMLPageMeta> &HTMLFileParser::metasOf(const HTMLPageLayout &page) const
{
    if (!page.metas) {
        std::vector<HTMLPageMeta> metas;
        metas.reserve(page.metaTags.size());
        for (const Span &span : page.metaTags) {
            HTMLParse parser;
            std::vector<HTMLParse::AttributeSpan> attributes;
            parser.ParseTag(Content().mid(span.start, span.end - span.start), attributes);
            HTMLPageMeta meta;
            meta.key = metaKey(attributes);
            meta.name = HTMLEntities::DecodeCharacterReferences(meta.key).trimmed();
            meta.content = readValue(firstValue(attributes, u"content").value_or(QString()));
            meta.lang = readValue(firstValue(attributes, u"lang").value_or(QString())).trimmed();
            meta.httpEquiv = firstValue(attributes, u"name").value_or(QString()).isEmpty();
            metas.push_back(std::move(meta));
        }
        page.metas = std::make_shared<const std::vector<HTMLPageMeta>>(std::move(metas));
    }
    return *page.metas;
}

void HTMLFileParser::GetMetaData(Dictionary<QString> &metaData) const
{
    metaData = Dictionary<QString>();
    const std::shared_ptr<const Layout> page = layout();
    const std::vector<HTMLPageMeta> &metas = metasOf(*page);
    for (const HTMLPageMeta &meta : metas) {
        if (!editsFirstTagOnly(meta.name))
            metaData.SetValue(meta.key, meta.content);
        else if (!metaData.HasKey(meta.name))
            metaData.SetValue(meta.name, ownTagOf(metas, meta.name)->content);
    }
}

QStringList HTMLFileParser::MetaContents(const QString &name) const
{
    const std::shared_ptr<const Layout> page = layout();
    QStringList contents;
    for (const HTMLPageMeta &meta : metasOf(*page)) {
        if (Text::EqualsIgnoringCase(meta.name, name))
            contents.append(meta.content);
    }
    return contents;
}

void HTMLFileParser::GetImages(Dictionary<QString> &images) const
{
    const std::shared_ptr<const Layout> page = layout();
    Dictionary<bool> seen;
    for (const HTMLPageImage &image : imagesOf(*page)) {
        if (image.source.isEmpty() || seen.HasKey(image.source))
            continue;
        seen.SetValue(image.source, true);
        images.SetValue(image.source, image.alt.value_or(QString()));
    }
}

QStringList HTMLFileParser::ImageSourcesWithOwnTexts() const
{
    const std::shared_ptr<const Layout> page = layout();
    Dictionary<QString> first;
    QStringList mixed;
    for (const HTMLPageImage &image : imagesOf(*page)) {
        const QString alt = image.alt.value_or(QString());
        if (image.source.isEmpty())
            continue;
        if (!first.HasKey(image.source))
            first.SetValue(image.source, alt);
        else if (first.Value(image.source) != alt && !mixed.contains(image.source, Qt::CaseInsensitive))
            mixed.append(image.source);
    }
    return mixed;
}

namespace {

// An inline picture: beside a lazy-loading address, the placeholder shown until the script loads the
// image, however few images of the page share it.
bool isDataUri(const QString &source)
{
    return source.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive);
}

} // namespace

Dictionary<QStringList> HTMLFileParser::EarlierImageSources() const
{
    const std::shared_ptr<const Layout> page = layout();
    const std::vector<HTMLPageImage> &images = imagesOf(*page);
    Dictionary<QStringList> earlierOf;
    if (std::all_of(images.cbegin(), images.cend(),
                    [](const HTMLPageImage &image) { return image.source.isEmpty() || image.earlierSource.isEmpty(); }))
        return earlierOf;
    // An earlier source that images of different sources now share was one row for all of them:
    // a placeholder, whose text is no one image's.
    Dictionary<QString> sourceOf; // earlier source -> the source of the first image it was given to
    Dictionary<bool> shared;
    Dictionary<bool> sources;
    for (const HTMLPageImage &image : images) {
        if (image.source.isEmpty())
            continue;
        sources.SetValue(image.source, true);
        const QString &earlier = image.earlierSource.isEmpty() ? image.source : image.earlierSource;
        if (!sourceOf.HasKey(earlier))
            sourceOf.SetValue(earlier, image.source);
        else if (!Text::EqualsIgnoringCase(sourceOf.Value(earlier), image.source))
            shared.SetValue(earlier, true);
    }
    for (const HTMLPageImage &image : images) {
        const QString &earlier = image.earlierSource;
        // A source of the page's own has its own row, and its stored text is that row's.
        if (image.source.isEmpty() || earlier.isEmpty() || isDataUri(earlier) || shared.HasKey(earlier) ||
            sources.HasKey(earlier))
            continue;
        QStringList known = earlierOf.Lookup(image.source, QStringList());
        if (known.contains(earlier, Qt::CaseInsensitive))
            continue;
        known.append(earlier);
        earlierOf.SetValue(image.source, std::move(known));
    }
    return earlierOf;
}

bool HTMLFileParser::HasMetaTag(const QString &name, int &start, int &length) const
{
    start = -1;
    length = -1;
    const std::shared_ptr<const Layout> page = layout();
    const std::vector<HTMLPageMeta> &metas = metasOf(*page);
    for (size_t i = 0; i < metas.size(); ++i) {
        if (Text::EqualsIgnoringCase(metas[i].name, name)) {
            start = int(page->metaTags[i].start);
            length = int(page->metaTags[i].end - page->metaTags[i].start);
            return true;
        }
    }
    return false;
}

void HTMLFileParser::SetTitle(const QString &title)
{
    Changes changes;
    changes.title = title;
    Apply(changes);
}

void HTMLFileParser::SetMetaTags(const QString &name, const QString &content, bool httpEquiv)
{
    Changes changes;
    changes.metaTags.push_back({ name, content, httpEquiv });
    Apply(changes);
}

void HTMLFileParser::SetImages(const Dictionary<QString> &altTextsBySource)
{
    Changes changes;
    changes.altTexts = altTextsBySource;
    Apply(changes);
}

void HTMLFileParser::SetAnalyticsCode(const QString &code)
{
    Changes changes;
    changes.footerCode = code;
    Apply(changes);
}

void HTMLFileParser::SetHeadCode(const QString &code)
{
    Changes changes;
    changes.headCode = code;
    Apply(changes);
}

void HTMLFileParser::ReplaceHTMLEntityBracketsWithBrackets()
{
    Changes changes;
    changes.convertReferences = true;
    Apply(changes);
}

std::optional<QString> HTMLFileParser::altTextFor(const HTMLPageImage &image, const Changes &changes)
{
    if (image.source.isEmpty())
        return std::nullopt;
    if (changes.altTexts && changes.altTexts->HasKey(image.source))
        return changes.altTexts->Value(image.source);
    // Each image keeps its own text; one without gets the empty text, never another's.
    if (changes.ownAltTextSources.contains(image.source, Qt::CaseInsensitive) && !image.alt)
        return QString();
    return std::nullopt;
}

void HTMLFileParser::Apply(const Changes &changes)
{
    std::shared_ptr<const Layout> page = this->layout();
    // The conversion goes first: markup it brings to life is then a part of the page like any
    // other (a typed image tag gets its alternate text).
    if (changes.convertReferences) {
        if (!page->textRunsKnown) {
            m_layout = std::make_shared<const Layout>(layoutOf(Content()));
            page = m_layout;
        }
        Conversion conversion;
        if (QString *converted = convertedText(Content(), *page, conversion)) {
            // Only "<", ">", '"' and "&" are written in place of references.
            scratch() = SwapEditedContent(std::move(*converted), false);
            if (std::optional<Layout> shifted = shiftedLayout(*page, conversion)) {
                m_layout = std::make_shared<const Layout>(std::move(*shifted));
                m_layoutVersion = ContentVersion();
            }
            page = this->layout();
        }
    }
    const Layout &layout = *page;
    const QString &text = Content();
    std::vector<Edit> edits;
    // A page read as XML knows no HTML names and wants its empty elements closed; one with an XHTML
    // DOCTYPE keeps the names its DTD defines.
    const bool xmlOnly = layout.xml && !isXHTML;
    const auto encoded = [xmlOnly](const QString &value) {
        return xmlOnly ? HTMLEntities::EncodingToXML(value) : HTMLEntities::EncodingToHTML(value);
    };

    if (changes.footerCode) {
        const QString code = PageCodec::InPage(*changes.footerCode, encoding(), charset());
        if (layout.footer.found())
            edits.push_back(codeEdit(layout.footer, code, kCodeEndMarker));
        else if (layout.bodyClose >= 0)
            edits.push_back({ layout.bodyClose, layout.bodyClose, kCodeSetMarker + code + kCodeEndMarker });
        else if (!code.isEmpty())
            m_unplaced |= UnplacedFooterCode;
    }

    if (changes.title && layout.title.start >= 0) {
        const qsizetype length = layout.title.end - layout.title.start;
        // A title that already reads the same is left as the page wrote it.
        if (readValue(text.mid(layout.title.start, length)) != *changes.title)
            edits.push_back({ layout.title.start, layout.title.end, encoded(*changes.title) });
    } else if (changes.title && !changes.title->isEmpty()) {
        m_unplaced |= UnplacedTitle;
    }

    if (!changes.metaTags.empty()) {
        // New tags go at the end of the head, before the head code block, so that the first apply
        // already puts them where every later one does.
        const qsizetype anchor = layout.head.found() ? layout.head.start : layout.headClose;
        QStringList removed;
        std::vector<std::pair<const MetaTag *, QString>> written; // tag, converted content
        for (const MetaTag &tag : changes.metaTags) {
            QString converted = encoded(tag.content);
            // Without a head to put the new tag in, the old one stays rather than being lost.
            if (!converted.isEmpty() && anchor < 0) {
                const std::vector<HTMLPageMeta> &metas = metasOf(layout);
                if (!tag.mayBeLeftOut && std::none_of(metas.cbegin(), metas.cend(), [&tag](const HTMLPageMeta &meta) {
                        return meta.content == tag.content && Text::EqualsIgnoringCase(meta.name, tag.name);
                    }))
                    m_unplaced |= UnplacedMetaTags;
                continue;
            }
            if (editedInPlace(changes.metaTags, tag, converted, text, layout, metasOf(layout), edits))
                continue;
            removed.append(tag.name);
            // A tag written by an earlier change of the same name is found again as the page's own.
            std::erase_if(written, [&tag](const auto &earlier) {
                return Text::EqualsIgnoringCase(earlier.first->name.trimmed(), tag.name);
            });
            if (!converted.isEmpty())
                written.emplace_back(&tag, std::move(converted));
        }
        if (!removed.isEmpty()) {
            const std::vector<HTMLPageMeta> &metas = metasOf(layout);
            for (size_t i = 0; i < metas.size(); ++i) {
                const QString &key = metas[i].name;
                if (std::any_of(removed.cbegin(), removed.cend(),
                                [&key](const QString &name) { return Text::EqualsIgnoringCase(key, name); }))
                    edits.push_back({ layout.metaTags[i].start, layout.metaTags[i].end, QString() });
            }
        }
        for (const auto &[tag, content] : written) {
            QString element = u"<meta "_s + (tag->httpEquiv ? u"http-equiv"_s : u"name"_s) + u"=\""_s +
                encoded(tag->name) + u"\" content=\""_s + content + u'"';
            if (isXHTML || layout.xml)
                element += u" /"_s;
            element += u'>';
            edits.push_back({ anchor, anchor, std::move(element) });
        }
    }

    if ((changes.altTexts && changes.altTexts->Count() > 0) || !changes.ownAltTextSources.isEmpty()) {
        const std::vector<HTMLPageImage> &images = imagesOf(layout);
        for (size_t i = 0; i < images.size(); ++i) {
            const HTMLPageImage &image = images[i];
            const std::optional<QString> written = altTextFor(image, changes);
            if (image.escapedClose || !written)
                continue;
            const QString &altText = *written;
            // An image whose alternate text already reads the same keeps its tag as written.
            if (image.alt == altText)
                continue;
            // Only the alt attribute changes: the rest of the tag stays as the page wrote it.
            const Span &span = layout.imageTags[i];
            HTMLParse parser;
            parser.useSingleQuote = image.useSingleQuote;
            edits.push_back({ span.start, span.end,
                              parser.SetAttribute(text.mid(span.start, span.end - span.start), image.attributes,
                                                  u"alt"_s, encoded(altText)) });
        }
    }

    if (changes.headCode) {
        const QString code = PageCodec::InPage(*changes.headCode, encoding(), charset());
        if (layout.head.found())
            edits.push_back(codeEdit(layout.head, code, kHeadCodeEndMarker));
        else if (layout.headClose >= 0)
            edits.push_back({ layout.headClose, layout.headClose, kHeadCodeSetMarker + code + kHeadCodeEndMarker });
        else if (!code.isEmpty())
            m_unplaced |= UnplacedHeadCode;
    }

    if (edits.empty())
        return;
    // Edits at one place keep the order they were made in.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.start < b.start; });
    qsizetype added = 0;
    bool addsCR = false;
    for (const Edit &edit : edits) {
        added += edit.text.size();
        addsCR = addsCR || edit.text.contains(u'\r');
    }
    QString &out = scratch();
    out.resize(0);
    out.reserve(text.size() + added);
    qsizetype copied = 0;
    for (const Edit &edit : edits) {
        if (edit.start < copied)
            continue; // overlapping parts cannot be found in one layout; kept as a guard
        out += QStringView(text).mid(copied, edit.start - copied);
        out += edit.text;
        copied = edit.end;
    }
    out += QStringView(text).mid(copied);
    // Edits that give the text it had (the same code, a tag removed and written again as it was)
    // leave the page unchanged, so that saving it can see that nothing needs writing.
    if (out == text)
        return;
    scratch() = SwapEditedContent(std::move(out), addsCR);
}

bool HTMLFileParser::HasPlaceFor(UnplacedPart part) const
{
    const std::shared_ptr<const Layout> page = layout();
    switch (part) {
    case UnplacedTitle:
        return page->title.start >= 0;
    case UnplacedMetaTags:
    case UnplacedHeadCode:
        return page->head.found() || page->headClose >= 0;
    case UnplacedFooterCode:
        return page->footer.found() || page->bodyClose >= 0;
    }
    return false;
}
