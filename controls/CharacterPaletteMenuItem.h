#pragma once

#include <QAction>

// The Edit menu's Special Characters item: opens the desktop's character map (gnome-characters or
// gucharmap). Hidden when neither is installed.
class CharacterPaletteMenuItem : public QAction
{
    Q_OBJECT
public:
    explicit CharacterPaletteMenuItem(QObject *parent = nullptr);

    // The character map program's path, empty when none is installed.
    static QString CharacterMapProgram();
    // Starts the character map; true (handled).
    virtual bool Action();
};
