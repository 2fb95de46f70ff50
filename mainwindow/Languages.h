#pragma once

#include <QString>

#include <vector>

// The languages a page can be marked with: display name and the two-letter code written into
// the page's "content-language" tag.
namespace Languages {

struct Language
{
    QString name;
    QString code; // upper case
};

const std::vector<Language> &All();

// The index in All() of the code, compared ignoring case; -1 when no language has it.
int IndexOfCode(const QString &code);

} // namespace Languages
