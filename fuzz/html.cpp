// HTML load and apply: a page's bytes decoded, read for its values and rewritten with new ones.
#include "framework/Dictionary.h"
#include "fuzz/FuzzSeeds.h"
#include "site/HTMLFileParser.h"
#include "site/PageCodec.h"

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
        "<html><head><title>Typed</title></head><body><p>&lt;b&gt;bold&lt;/b&gt; &amp;amp; "
        "&lt;img src=&quot;a.png&quot; alt=\"x&gt;y\"&gt;</p><img src=\"a.png\"><p>&lt;meta name=\"author\" "
        "content=\"me\"&gt; 1 &lt; 2 &lt;i</p><!--code_set-->f<!--/code_set--></body></html>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PageCodec::Decoded decoded = PageCodec::Decode(bytes);
    HTMLFileParser page;
    if (!page.LoadString(decoded.text))
        return 0;
    page.GetTitle();
    Dictionary<QString> metaData;
    page.GetMetaData(metaData);
    Dictionary<QString> images;
    page.GetImages(images);
    int start = 0;
    int length = 0;
    page.HasMetaTag(u"description"_s, start, length);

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
