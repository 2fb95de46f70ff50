/*
 * Keeps one fixed table of languages and finds entries in it by code. The table is built on the
 * first call that needs it and is never changed afterwards, so a position in it means the same
 * language for as long as the program runs. The lookup walks that same table, which is why an
 * index it returns can be used directly on the list. Positions are not stable across edits of the
 * source: adding or moving an entry shifts those behind it, so a language is better remembered by
 * its code than by its index.
 */
#include "mainwindow/Languages.h"

using namespace Qt::StringLiterals;

namespace Languages {

// The table is a local static, so it is constructed once, on the first call, even if several
// threads make that call together. Callers share this single read-only vector. New entries need an
// upper-case code that no other entry uses, placed in code order behind English. Some codes are
// the older forms, such as "IW" for Hebrew, "IN" for Indonesian and "JI" for Yiddish; a page
// marked "he" therefore matches no entry.
const std::vector<Language> &All()
{
    // English first, then by code.
    static const std::vector<Language> languages { { u"English"_s, u"EN"_s },      { u"Afar"_s, u"AA"_s },
                                                   { u"Abkhazian"_s, u"AB"_s },    { u"Afrikaans"_s, u"AF"_s },
                                                   { u"Amharic"_s, u"AM"_s },      { u"Arabic"_s, u"AR"_s },
                                                   { u"Assamese"_s, u"AS"_s },     { u"Aymara"_s, u"AY"_s },
                                                   { u"Azerbaijani"_s, u"AZ"_s },  { u"Bashkir"_s, u"BA"_s },
                                                   { u"Byelorussian"_s, u"BE"_s }, { u"Bulgarian"_s, u"BG"_s },
                                                   { u"Bihari"_s, u"BH"_s },       { u"Bislama"_s, u"BI"_s },
                                                   { u"Bengali"_s, u"BN"_s },      { u"Tibetan"_s, u"BO"_s },
                                                   { u"Breton"_s, u"BR"_s },       { u"Catalan"_s, u"CA"_s },
                                                   { u"Corsican"_s, u"CO"_s },     { u"Czech"_s, u"CS"_s },
                                                   { u"Welsh"_s, u"CY"_s },        { u"Danish"_s, u"DA"_s },
                                                   { u"German"_s, u"DE"_s },       { u"Bhutani"_s, u"DZ"_s },
                                                   { u"Greek"_s, u"EL"_s },        { u"Esperanto"_s, u"EO"_s },
                                                   { u"Spanish"_s, u"ES"_s },      { u"Estonian"_s, u"ET"_s },
                                                   { u"Basque"_s, u"EU"_s },       { u"Persian"_s, u"FA"_s },
                                                   { u"Finnish"_s, u"FI"_s },      { u"Fiji"_s, u"FJ"_s },
                                                   { u"Faeroese"_s, u"FO"_s },     { u"French"_s, u"FR"_s },
                                                   { u"Frisian"_s, u"FY"_s },      { u"Irish"_s, u"GA"_s },
                                                   { u"Gaelic"_s, u"GD"_s },       { u"Galician"_s, u"GL"_s },
                                                   { u"Guarani"_s, u"GN"_s },      { u"Gujarati"_s, u"GU"_s },
                                                   { u"Hausa"_s, u"HA"_s },        { u"Hindi"_s, u"HI"_s },
                                                   { u"Croatian"_s, u"HR"_s },     { u"Hungarian"_s, u"HU"_s },
                                                   { u"Armenian"_s, u"HY"_s },     { u"Interlingua"_s, u"IA"_s },
                                                   { u"Interlingue"_s, u"IE"_s },  { u"Inupiak"_s, u"IK"_s },
                                                   { u"Indonesian"_s, u"IN"_s },   { u"Icelandic"_s, u"IS"_s },
                                                   { u"Italian"_s, u"IT"_s },      { u"Hebrew"_s, u"IW"_s },
                                                   { u"Japanese"_s, u"JA"_s },     { u"Yiddish"_s, u"JI"_s },
                                                   { u"Javanese"_s, u"JW"_s },     { u"Georgian"_s, u"KA"_s },
                                                   { u"Kazakh"_s, u"KK"_s },       { u"Greenlandic"_s, u"KL"_s },
                                                   { u"Cambodian"_s, u"KM"_s },    { u"Kannada"_s, u"KN"_s },
                                                   { u"Korean"_s, u"KO"_s },       { u"Kashmiri"_s, u"KS"_s },
                                                   { u"Kurdish"_s, u"KU"_s },      { u"Kirghiz"_s, u"KY"_s },
                                                   { u"Latin"_s, u"LA"_s },        { u"Lingala"_s, u"LN"_s },
                                                   { u"Laothian"_s, u"LO"_s },     { u"Lithuanian"_s, u"LT"_s },
                                                   { u"Latvian"_s, u"LV"_s },      { u"Malagasy"_s, u"MG"_s },
                                                   { u"Maori"_s, u"MI"_s },        { u"Macedonian"_s, u"MK"_s },
                                                   { u"Malayalam"_s, u"ML"_s },    { u"Mongolian"_s, u"MN"_s },
                                                   { u"Moldavian"_s, u"MO"_s },    { u"Marathi"_s, u"MR"_s },
                                                   { u"Malay"_s, u"MS"_s },        { u"Maltese"_s, u"MT"_s },
                                                   { u"Burmese"_s, u"MY"_s },      { u"Nauru"_s, u"NA"_s },
                                                   { u"Nepali"_s, u"NE"_s },       { u"Dutch"_s, u"NL"_s },
                                                   { u"Norwegian"_s, u"NO"_s },    { u"Occitan"_s, u"OC"_s },
                                                   { u"Oromo"_s, u"OM"_s },        { u"Oriya"_s, u"OR"_s },
                                                   { u"Punjabi"_s, u"PA"_s },      { u"Polish"_s, u"PL"_s },
                                                   { u"Pashto"_s, u"PS"_s },       { u"Portuguese"_s, u"PT"_s },
                                                   { u"Quechua"_s, u"QU"_s },      { u"Rhaeto-Romance"_s, u"RM"_s },
                                                   { u"Kirundi"_s, u"RN"_s },      { u"Romanian"_s, u"RO"_s },
                                                   { u"Russian"_s, u"RU"_s },      { u"Kinyarwanda"_s, u"RW"_s },
                                                   { u"Sanskrit"_s, u"SA"_s },     { u"Sindhi"_s, u"SD"_s },
                                                   { u"Sangro"_s, u"SG"_s },       { u"Serbo-Croatian"_s, u"SH"_s },
                                                   { u"Singhalese"_s, u"SI"_s },   { u"Slovak"_s, u"SK"_s },
                                                   { u"Slovenian"_s, u"SL"_s },    { u"Samoan"_s, u"SM"_s },
                                                   { u"Shona"_s, u"SN"_s },        { u"Somali"_s, u"SO"_s },
                                                   { u"Albanian"_s, u"SQ"_s },     { u"Serbian"_s, u"SR"_s },
                                                   { u"Siswati"_s, u"SS"_s },      { u"Sesotho"_s, u"ST"_s },
                                                   { u"Sudanese"_s, u"SU"_s },     { u"Swedish"_s, u"SV"_s },
                                                   { u"Swahili"_s, u"SW"_s },      { u"Tamil"_s, u"TA"_s },
                                                   { u"Tegulu"_s, u"TE"_s },       { u"Tajik"_s, u"TG"_s },
                                                   { u"Thai"_s, u"TH"_s },         { u"Tigrinya"_s, u"TI"_s },
                                                   { u"Turkmen"_s, u"TK"_s },      { u"Tagalog"_s, u"TL"_s },
                                                   { u"Setswana"_s, u"TN"_s },     { u"Tonga"_s, u"TO"_s },
                                                   { u"Turkish"_s, u"TR"_s },      { u"Tsonga"_s, u"TS"_s },
                                                   { u"Tatar"_s, u"TT"_s },        { u"Twi"_s, u"TW"_s },
                                                   { u"Ukrainian"_s, u"UK"_s },    { u"Urdu"_s, u"UR"_s },
                                                   { u"Uzbek"_s, u"UZ"_s },        { u"Vietnamese"_s, u"VI"_s },
                                                   { u"Volapuk"_s, u"VO"_s },      { u"Wolof"_s, u"WO"_s },
                                                   { u"Xhosa"_s, u"XH"_s },        { u"Yoruba"_s, u"YO"_s },
                                                   { u"Chinese"_s, u"ZH"_s },      { u"Zulu"_s, u"ZU"_s } };
    // Returned by reference without copying; the reference and the entries' addresses stay valid
    // until the static is destroyed at program exit.
    return languages;
}

// Searches from the front and stops at the first match. For example, "en" and "EN" both give 0,
// "aa" gives 1 and "de" gives 22. The whole string must match, so a code with a region such as
// "en-US" gives -1, as does one with spaces around it.
int IndexOfCode(const QString &code)
{
    // Bound as a reference, so a lookup does not copy the table and its strings.
    const std::vector<Language> &languages = All();
    // A plain scan, because English in front breaks the code order: "EN" comes before "AA", and a
    // binary search over the whole list could miss entries.
    for (size_t i = 0; i < languages.size(); ++i) {
        // The table holds upper-case codes while callers may pass any case, so ignoring case here
        // spares them from converting first. Codes are unique in the table, so the first hit is
        // the only one.
        if (languages[i].code.compare(code, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    // An empty code ends here too, since no entry has one. Callers must test for -1 before using
    // the result as an index, because 0 is a real match, English, and not a sign of failure.
    return -1;
}

} // namespace Languages
