/*
 * A menu action that looks for a character map program on the executable path, hides itself if
 * there is none, and starts the program when triggered.
 */
#include "controls/CharacterPaletteMenuItem.h"

#include "framework/EventGuard.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

CharacterPaletteMenuItem::CharacterPaletteMenuItem(QObject *parent)
    : QAction(u"Special Characters..."_s, parent)
{
    // Visibility is settled once, at construction; a program installed later does not bring the
    // item back.
    setVisible(!CharacterMapProgram().isEmpty());
    connect(this, &QAction::triggered, this, [this] { EventGuard::Run([this] { Action(); }); });
}

QString CharacterPaletteMenuItem::CharacterMapProgram()
{
    for (const QString &name : { u"gnome-characters"_s, u"gucharmap"_s }) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool CharacterPaletteMenuItem::Action()
{
    // The search is repeated on each call, so a program removed since construction is simply not
    // started.
    const QString program = CharacterMapProgram();
    if (!program.isEmpty())
        QProcess::startDetached(program, {});
    return true;
}
