#pragma once

#include "framework/FolderItem.h"

#include <QDialog>

class cPrefsToolbar;
class QPushButton;
class QStackedWidget;

// The window that opens when the user publishes a site: publish to an FTP server (the upload
// window) or to a folder (the site folder revealed in the file manager).
class WNDFinished : public QDialog
{
    Q_OBJECT
public:
    // The open window, or a new hidden one.
    static WNDFinished *Instance();
    static WNDFinished *Existing();

    void ShowMe(const FolderItem &siteFolder, QWidget *parent);

    cPrefsToolbar *Toolbar() const { return cPrefsToolbar1; }
    QStackedWidget *Pages() const { return PagePanel1; }
    QPushButton *NextButton() const { return PBNext; }
    QPushButton *CloseButton() const { return PBCancel; }
    const FolderItem &Folder() const { return myFolder; }

    void PBNext_Action();

protected:
    // Escape closes the window the way its close box does.
    void reject() override { close(); }
    void closeEvent(QCloseEvent *event) override;

private:
    explicit WNDFinished(QWidget *parent = nullptr);
    void cPrefsToolbar1_Open();

    FolderItem myFolder;
    cPrefsToolbar *cPrefsToolbar1 = nullptr;
    QStackedWidget *PagePanel1 = nullptr;
    QPushButton *PBCancel = nullptr;
    QPushButton *PBNext = nullptr;
};
