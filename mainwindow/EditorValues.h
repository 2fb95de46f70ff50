#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

// The page values as the editor tabs show them.
struct EditorValues
{
    QString title;
    QString originalTitle; // the page file's own title, shown beside the edited one
    QString description;
    QString keywords;
    bool index = true;
    bool follow = true;
    bool revisit = false;
    // The days as digits; a value the page holds in another form ("1 week") as it holds it, to be
    // written back so until the user changes the field.
    QString revisitDays;
    bool languageOn = false;
    // The language code, any case ("en" when neither the store nor the page gives one on load);
    // "" writes no language.
    QString language;
    std::vector<std::pair<QString, QString>> customTags; // name without "$", content
    std::vector<std::pair<QString, QString>> images; // source, alternate text; one row per source
    // Sources whose images hold different texts of the page's own, which a row left as loaded
    // leaves to each (the row shows the first image's); in row order.
    QStringList imagesWithOwnTexts;

    bool operator==(const EditorValues &) const = default;
};

// Whether a revisit value is the field's own: one or two digits, the days.
inline bool IsRevisitDays(const QString &days)
{
    return !days.isEmpty() && days.size() <= 2 &&
        std::all_of(days.cbegin(), days.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
