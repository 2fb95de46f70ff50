#pragma once

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QFile>

// A desktop where nothing shows folders, for the lifetime of the object: no session bus for a file
// manager to answer on, and on PATH either no xdg-open at all or one that finds no program, as
// xdg-open does on a desktop without a file manager.
class NoFileManager
{
public:
    enum Opener { NoOpener, OpenerWithoutMethod };

    explicit NoFileManager(Opener opener)
        : m_bus("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=") + m_programs.file(QStringLiteral("no-bus")))
        , m_path("PATH", m_programs.path())
    {
        if (opener == OpenerWithoutMethod) {
            const QString script =
                m_programs.write(QStringLiteral("xdg-open"),
                                 "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    NoFileManager(const NoFileManager &) = delete;
    NoFileManager &operator=(const NoFileManager &) = delete;

private:
    TempFolder m_programs;
    ScopedEnv m_bus;
    ScopedEnv m_path;
};
