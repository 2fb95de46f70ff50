// HTML load and apply: a page's bytes decoded, read for its values and rewritten with new ones.
#include "framework/Dictionary.h"
#include "fuzz/FuzzSeeds.h"
#include "site/HTMLFileParser.h"
#include "site/HTMLParse.h"
#include "site/PageCodec.h"
#include "site/PageValues.h"

#include <algorithm>

using namespace Qt::StringLiterals;

std::vector<QByteArray> FuzzSeeds()
{
    return {
        "<!DOCTYPE html>\n<html><head><title>Home &amp; away</title>\n"
        "<meta name=\"description\" content=\"A &quot;site&quot;\" />\n"
        "<meta http-equiv=\"refresh\" content=\"0;url=Site/Welcome.html\">\n"
        "<!--head_code_set--><script>x()</script><!--/head_code_set--></head>\n"
        "<body><img src=\"a.png\" alt=\"A\"><img src='b.jpg'><!--code_set-->footer</body></html>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
        "<head><meta name=\"keywords\" content=\"a, b\"/><title>Caf\xc3\xa9</title></head><body/></html>",
        "<html><head><title>Caf\xe9</title></head>\r\n<body>Windows-1252 \x93quoted\x94</body></html>",
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
        "<svg><title>Icon</title></svg><title>Caf&eacute;</title></head><body>"
        "<template><meta name=\"description\" content=\"tpl\"><img src=\"a.png\"></template>"
        "<img src=\"a.png\" title=\"1 + 1 = 2\"\n\tclass=\"x\ty\" alt = 'old' ALT=x>\x93</body></html>",
        "<meta charset=\"utf-8\"><noscript><title>N</title></noscript><title>\xE9t\xE9 \xC3\xA9</title>"
        "<img src=a.png/><img src=\"a.png\" alt><img/>",
        "<meta charset=iso-2022-jp><title>\x1B$BF|K\\8l\x1B(B</title><meta name=description "
        "content=\"\x1B$B\"(\x1B(B\">"
        "\x1B(J\\\x1B(I1\x1B$@F|\n\x1B(B<img src=\"\x1B$BF|\x1B(B.png\">",
        "\xEF\xBB\xBF<meta charset=\"latin1\"><meta content='text/html;charset=\"shift_jis\"' "
        "http-equiv=content-type><title>\x93\xFA</title>",
        "<html><head><title>Typed</title></head><body><p>&lt;b&gt;bold&lt;/b&gt; &amp;amp; "
        "&lt;img src=&quot;a.png&quot; alt=\"x&gt;y\"&gt;</p><img src=\"a.png\"><p>&lt;meta name=\"author\" "
        "content=\"me\"&gt; 1 &lt; 2 &lt;i</p><!--code_set-->f<!--/code_set--></body></html>",
        "<body><img src=\"data:image/gif;base64,R0lGOD\" data-src=\"a.jpg\" alt=\"A\"><noscript><img src=a.jpg>"
        "</noscript><img src=grey.gif data-original=b.jpg><img src=grey.gif data-lazy-src=\" \" "
        "data-lazy-srcset=\"c.jpg 2x\"><img src=t.jpg data-srcset=\",d.jpg\"><img src=a.jpg data-src=e.jpg></body>",
        "<html><head><title>R</title><meta name=\"robots\" content=\"max-snippet:, none; foo:,index : noindex:\">"
        "<meta name=ROBOTS content='noarchive max-image-preview: none, unavailable_after: Friday, 25-Jun-2038 "
        "15:00:00 PST, max-snippet:-1 NoIndex'><noscript><meta name=\"robots\" content=\"all\"></noscript>"
        "<meta name=\"robots\" content=\"a:1,b noarchive a:1 index b\"></head><body></body></html>",
    };
}

namespace {

// The robots value an unchanged apply writes: the pair, then the page's other directives.
QString robotsWritten(const RobotsDirectives &read)
{
    const QStringList pair = { read.follow ? u"follow"_s : u"nofollow"_s, read.index ? u"index"_s : u"noindex"_s };
    return (pair + read.others).join(u',');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    // A page in a set that is not read is not loaded either.
    if (decoded.encoding == PageCodec::Encoding::Unsupported)
        return 0;
    // However a page is read, it is written back byte for byte.
    if (PageCodec::Encode(decoded.text, decoded.encoding) != bytes)
        __builtin_trap();
    PageCodec::FirstUnwritable(decoded.text.left(256), decoded.encoding, decoded.charset);
    PageCodec::Readable(decoded.text.left(256), decoded.encoding, decoded.charset);
    PageCodec::InPage(decoded.text.left(256), decoded.encoding, decoded.charset);
    HTMLFileParser page;
    if (!page.LoadString(decoded.text))
        return 0;
    page.GetTitle();
    Dictionary<QString> metaData;
    page.GetMetaData(metaData);
    Dictionary<QString> images;
    page.GetImages(images);
    // A text stored under an earlier source goes only to a source the page shows, and never to
    // one that has a row of its own.
    for (const auto &[source, earlier] : page.EarlierImageSources()) {
        if (!images.HasKey(source) ||
            std::any_of(earlier.cbegin(), earlier.cend(), [&images](const QString &e) { return images.HasKey(e); }))
            __builtin_trap();
    }
    int start = 0;
    int length = 0;
    page.HasMetaTag(u"description"_s, start, length);

    // The robots value an unchanged apply writes reads as itself again, so that a second apply
    // writes what the first did: of any text, and of the page's own robots tags together.
    for (const RobotsDirectives &read : { ReadRobots(decoded.text), PageRobots(page) }) {
        const QString robots = robotsWritten(read);
        if (robotsWritten(ReadRobots(robots)) != robots)
            __builtin_trap();
    }

    // What an apply writes: every kind of value, twice, as a second apply would.
    Dictionary<QString> altTexts;
    altTexts.SetValue(u"a.png"_s, u"An <image> & \"more\""_s);
    for (int round = 0; round < 2; ++round) {
        page.SetTitle(u"Title <&> ü "_s + QString::number(round));
        page.SetMetaTags(u"description"_s, u"Say \"what\" & <why>"_s, false);
        page.SetMetaTags(u"keywords"_s, round == 0 ? u"a, b"_s : QString(), false);
        page.SetMetaTags(u"refresh"_s, u"5"_s, true);
        page.SetImages(altTexts);
        page.SetAnalyticsCode(u"<script>track()</script>"_s);
        page.SetHeadCode(u"<link rel=\"shortcut icon\" href=\"/favicon.ico\" />"_s);
        page.ReplaceHTMLEntityBracketsWithBrackets();
    }
    PageCodec::Encode(page.Content(), decoded.encoding);

    // One attribute set in place, in what may be no tag at all.
    {
        HTMLParse tag;
        std::vector<HTMLParse::AttributeSpan> spans;
        const QString text = decoded.text.left(512);
        tag.ParseTag(text, spans);
        tag.SetAttribute(text, spans, u"alt"_s, u"it's \"new\""_s);
    }

    // The conversion within an apply edits the page as a fresh read of the converted page would.
    HTMLFileParser::Changes changes;
    changes.footerCode = u"<b>foot</b>"_s;
    changes.title = u"Title & more"_s;
    changes.metaTags = { { u"author"_s, u"Zo\u00eb & co"_s, false }, { u"robots"_s, u"noindex"_s, false } };
    changes.altTexts = altTexts;
    changes.headCode = u"<i>head</i>"_s;
    changes.convertReferences = true;
    HTMLFileParser once;
    once.LoadString(decoded.text);
    once.Apply(changes);
    HTMLFileParser converted;
    converted.LoadString(decoded.text);
    converted.ReplaceHTMLEntityBracketsWithBrackets();
    HTMLFileParser apart;
    apart.LoadString(converted.Content());
    apart.isXHTML = once.isXHTML; // decided by the page as it was loaded
    changes.convertReferences = false;
    apart.Apply(changes);
    if (once.Content() != apart.Content())
        __builtin_trap();
    return 0;
}
