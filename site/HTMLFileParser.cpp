#include "site/HTMLFileParser.h"

#include "framework/Text.h"
#include "site/HTMLEntities.h"
#include "site/HTMLParse.h"
#include "site/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

// Only the first title element counts: a later one (an inline SVG's) or a "</title>" in a script
// must not widen the match over the page between them.
const QRegularExpression &titlePattern()
{
    static const QRegularExpression pattern = Text::Regex(u"(<title>)(.*?)(</title>)"_s, true);
    return pattern;
}

const QRegularExpression &metaPattern()
{
    static const QRegularExpression pattern = Text::Regex(u"<meta\\b[^>]*>"_s);
    return pattern;
}

const QRegularExpression &imagePattern()
{
    static const QRegularExpression pattern = Text::Regex(u"<img\\b[^>]*>"_s);
    return pattern;
}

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

// Replaces `length` characters after the first `start` ones (inserts there when length is 0).
QString replaceSpan(const QString &text, qsizetype start, qsizetype length, const QString &replacement)
{
    return StringUtils::ReplaceRange(text, int(length > 0 ? start + 1 : start), int(length), replacement);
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
    auto it = metaPattern().globalMatch(Content());
    while (it.hasNext()) {
        HTMLParse parser;
        const HTMLParse::Attributes attributes = parser.ParseTag(it.next().captured());
        metaData.SetValue(metaKey(attributes),
                          HTMLEntities::DecodeCharacterReferences(attributes.Lookup(u"content"_s, QString())));
    }
}

void HTMLFileParser::GetImages(Dictionary<QString> &images) const
{
    auto it = imagePattern().globalMatch(Content());
    while (it.hasNext()) {
        HTMLParse parser;
        const HTMLParse::Attributes attributes = parser.ParseTag(it.next().captured());
        images.SetValue(attributes.Lookup(u"src"_s, QString()),
                        HTMLEntities::DecodeCharacterReferences(attributes.Lookup(u"alt"_s, QString())));
    }
}

bool HTMLFileParser::HasMetaTag(const QString &name, int &start, int &length) const
{
    start = -1;
    length = -1;
    auto it = metaPattern().globalMatch(Content());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        HTMLParse parser;
        const QString key = metaKey(parser.ParseTag(match.captured())).trimmed();
        if (Text::EqualsIgnoringCase(key, name)) {
            start = int(match.capturedStart());
            length = int(match.capturedLength());
            return true;
        }
    }
    return false;
}

void HTMLFileParser::SetTitle(const QString &title)
{
    const QRegularExpressionMatch match = titlePattern().match(Content());
    if (!match.hasMatch())
        return;
    // A title that already reads the same is left as the page wrote it.
    if (HTMLEntities::DecodeCharacterReferences(match.captured(2)) == title)
        return;
    // Only the text between the tags changes; the tags keep the page's spelling.
    SetContent(
        replaceSpan(Content(), match.capturedStart(2), match.capturedLength(2), HTMLEntities::EncodingToHTML(title)));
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
        SetContent(StringUtils::ReplaceRange(Content(), start + 1, length, QString()));
    if (converted.isEmpty())
        return;

    QString tag = u"<meta "_s + (httpEquiv ? u"http-equiv"_s : u"name"_s) + u"=\""_s +
        HTMLEntities::EncodingToHTML(name) + u"\" content=\""_s + converted + u'"';
    if (isXHTML)
        tag += u" /"_s;
    tag += u'>';
    const int head = Text::InStr(Content(), u"</head>"_s);
    SetContent(StringUtils::ReplaceRange(Content(), head - 1, 0, tag));
}

void HTMLFileParser::SetImages(const Dictionary<QString> &altTextsBySource)
{
    if (altTextsBySource.Count() == 0)
        return;
    QString page = Content();
    qsizetype from = 0;
    bool changed = false;
    for (;;) {
        const QRegularExpressionMatch match = imagePattern().match(page, from);
        if (!match.hasMatch())
            break;
        const QString tag = match.captured();
        from = match.capturedEnd();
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
        const QString rebuilt = parser.RecreateTag(attributes);
        page = StringUtils::ReplaceRange(page, int(match.capturedStart()) + 1, int(match.capturedLength()), rebuilt);
        from = match.capturedStart() + rebuilt.size();
        changed = true;
    }
    if (changed)
        SetContent(page);
}

void HTMLFileParser::SetAnalyticsCode(const QString &code)
{
    const QRegularExpressionMatch match = footerPattern().match(Content());
    if (match.hasMatch()) {
        SetContent(replaceSpan(Content(), match.capturedStart(1), match.capturedLength(1), code));
        return;
    }
    const int body = Text::InStr(Content(), u"</body>"_s);
    if (body == 0)
        return;
    SetContent(StringUtils::ReplaceRange(Content(), body - 1, 0, kCodeSetMarker + code));
}

void HTMLFileParser::SetHeadCode(const QString &code)
{
    const QRegularExpressionMatch match = headCodePattern().match(Content());
    if (match.hasMatch()) {
        SetContent(replaceSpan(Content(), match.capturedStart(1), match.capturedLength(1), code));
        return;
    }
    const int head = Text::InStr(Content(), u"</head>"_s);
    if (head == 0)
        return;
    SetContent(StringUtils::ReplaceRange(Content(), head - 1, 0, kHeadCodeSetMarker + code + kHeadCodeEndMarker));
}

void HTMLFileParser::ReplaceHTMLEntityBracketsWithBrackets()
{
    QString page = Content();
    page = Text::ReplaceAll(page, u"&lt;"_s, u"<"_s);
    page = Text::ReplaceAll(page, u"&gt;"_s, u">"_s);
    page = Text::ReplaceAll(page, u"&quot;"_s, u"\""_s);
    page = Text::ReplaceAll(page, u"&amp;"_s, u"&"_s);
    page = Text::ReplaceAll(page, u"&amp;"_s, u"&"_s);
    SetContent(page);
}
