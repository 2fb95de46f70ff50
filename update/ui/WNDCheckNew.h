#pragma once

#include "controls/WindowMenuWindow.h"

#include <QPointer>

#include <optional>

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

    // Whether it is known yet if the offered update may replace this copy (asked only for a Zip).
    bool KnowsIfReplaceable() const { return m_replaceable.has_value(); }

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
    bool offersZip() const;
    // Asks once whether the installation may be replaced; the answer shows the promise that no data
    // is lost, and goes on with a click that waited for it.
    void askReplaceable();
    void answered(const QString &reason);
    void goOn(const QString &reason);
    void startDownload();

    QString pMoreInfo;
    QString pDownloadURL;
    QString pNewVersion;
    QString m_signature;
    // "" when the installation may be replaced, else why not; none until the answer came.
    std::optional<QString> m_replaceable;
    bool m_asking = false;
    bool m_clickWaits = false;
};
