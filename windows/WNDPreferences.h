#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AddRemoveButtons;
class FileFilter;
class MegaListbox;
class QLabel;

// The Preferences window: the user's do-not-optimise rules, listed, added and edited through the
// rule editor, removed with the minus button. Its rows hold the very rule objects of the stored
// "FileFilters", so an edit reaches the store at once; closing stores the list and saves the
// settings file.
class WNDPreferences : public QWidget
{
    Q_OBJECT
public:
    // The open window, or a new one filled from the settings.
    static WNDPreferences *Instance();
    // The open window; null when none.
    static WNDPreferences *Existing();
    ~WNDPreferences() override;
    Q_DISABLE_COPY(WNDPreferences)

    void LSTFileFilters_Open();
    void LSTFileFilters_DoubleClick(int row);
    void AddRemoveButtons1_Add();
    void AddRemoveButtons1_Remove();
    // Stores the rows' rules under "FileFilters" and saves the settings file.
    void Event_Close();
    bool _FileCloseWindow_Action();

    // The rule of a row; none when the row holds none.
    std::shared_ptr<FileFilter> RuleAt(int row) const;

    QLabel *StaticText1 = nullptr;
    MegaListbox *LSTFileFilters = nullptr;
    AddRemoveButtons *AddRemoveButtons1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WNDPreferences();
    // -1 appends a row.
    void AddFileFilter(const std::shared_ptr<FileFilter> &rule, int row);

    bool m_stored = false;
    static QPointer<WNDPreferences> s_instance;
};
