#pragma once

#include "controls/WindowMenuWindow.h"

#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class cAppIconAnySize;

// Tells the user that a newer version exists, shows its release notes and offers to install it,
// to be reminded later or to skip this version. One at a time.
class WNDCheckNew : public WindowMenuWindow
{
    Q_OBJECT
public:
    // The one instance, made and shown when none is open.
    static WNDCheckNew *Instance();
    static WNDCheckNew *Existing();

    virtual void NewVersion(const QString &version, const QString &releaseNotes, const QString &moreInfoURL,
                            const QString &downloadURL, const QString &signature, bool force);

    void PBGetUpdate_Action();
    void PBRemindMeLater_Action();
    void PBSkipThisVersion_Action();

    cAppIconAnySize *Canvas1 = nullptr;
    QLabel *StaticText1 = nullptr;
    QProgressBar *ProgressIndicator = nullptr;
    QLabel *TxtINfo = nullptr;
    QPlainTextEdit *EditField1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *PBSkipThisVersion = nullptr;
    QPushButton *PBRemindMeLater = nullptr;
    QPushButton *PBGetUpdate = nullptr;

private:
    explicit WNDCheckNew(QWidget *parent = nullptr);

    QString pMoreInfo;
    QString pDownloadURL;
    QString pNewVersion;
    QString m_signature;
};
