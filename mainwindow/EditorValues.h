#pragma once

#include <QString>
#include <QStringList>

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
