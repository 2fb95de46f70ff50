#pragma once

#include <QString>
#include <QStringList>

// The file types the program offers in its open dialogs.
namespace mFileTypes {

struct FileType
{
    QString Name;
    QStringList Extensions; // without the dot
    QString MacType; // Mac type and creator codes: always empty here
    QString MacCreator;

    // The filter for QFileDialog, e.g. "image (*.jpeg *.jpg *.png *.gif *.ico)".
    QString NameFilter() const;
    // Whether a file name ends in one of the extensions, ignoring case.
    bool Admits(const QString &fileName) const;
};

// Builds the types once, at start-up. (Not "_Initialize": a leading underscore and capital
// letter is reserved in C++.)
void Initialize();

// The favicon chooser's type: "image", for jpeg, jpg, png, gif and ico files. The same object
// on every call.
const FileType &Image();

} // namespace mFileTypes
