#pragma once

#include "framework/FolderItem.h"

#include <QString>

#include <functional>

// What the update windows need of the application, replaceable by tests: the browser, the
// installation, the running version, and the update to launch at quit.
namespace UpdateUI {

struct Services
{
    std::function<void(const QString &)> openInBrowser;
    std::function<FolderItem()> installation;
    std::function<QString()> runningVersion;
    std::function<bool(const QString &)> okToDownloadUpdate;
    std::function<void(const FolderItem &)> setUpdateFile;
    std::function<void()> quit;
};
Services &Hooks();

// Wires the update check into the application: the start-up hook, the new-version window and the
// Help menu's "Check For Update..." item.
void Install();

// A manual check (messages shown, skipped versions offered again).
void CheckNow();

} // namespace UpdateUI
