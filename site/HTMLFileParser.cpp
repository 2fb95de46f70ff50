#include "site/HTMLFileParser.h"

#include "framework/Text.h"
#include "site/HTMLEntities.h"
#include "site/HTMLParse.h"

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
            if (after > size || !QStringView(m_text).mid(at + 1, m_name.size()).startsWith(m_name, Qt::CaseInsensitive))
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
    TagScanner tags(Content(), u"meta"_s);
    while (tags.next()) {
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
    const bool hasHead = Text::InStr(Content(), u"</head>"_s) != 0;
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
    const int head = Text::InStr(Content(), u"</head>"_s);
    if (head != 0)
        EditContent(head - 1, 0, tag);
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
    const auto [start, length] = groupSpan(block, Content());
    if (start >= 0) {
        EditContent(start, length, code);
        return;
    }
    // The markers are written even for an empty code, so that the next apply finds the block.
    const int closing = Text::InStr(Content(), closingTag);
    if (closing != 0)
        EditContent(closing - 1, 0, opener + code + closer);
}

void HTMLFileParser::ReplaceHTMLEntityBracketsWithBrackets()
{
    ReplaceAllInContent(u"&lt;"_s, u"<"_s);
    ReplaceAllInContent(u"&gt;"_s, u">"_s);
    ReplaceAllInContent(u"&quot;"_s, u"\""_s);
    // Twice: an ampersand escaped twice over ends as a plain "&".
    ReplaceAllInContent(u"&amp;"_s, u"&"_s);
    ReplaceAllInContent(u"&amp;"_s, u"&"_s);
}
