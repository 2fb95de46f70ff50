#pragma once

#include "mainwindow/EditorState.h"
#include "mainwindow/EditorValues.h"
#include "mainwindow/PageApplier.h"
#include "mainwindow/SiteValues.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class ActionBar;
class ActionButton;
class AddRemoveButtons;
class DoubleBufferCanvas;
class EnhancedCheckbox;
class EnhancedPopup;
class InstructionalEditField;
class InstructionalSingleLineEditField;
class LinkText;
class MegaListbox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class ReapplyBatch;
class cSiteList;

// The program's main window: the site list on the left, the page editor's tabs on the right,
// Re-apply Saved Tags, Revert and Apply under them, the banner and the toolbar.
class WNDMain : public QMainWindow
{
    Q_OBJECT
public:
    // The one main window, made (and shown) on first use.
    static WNDMain *Instance();
    // The window when it exists; null otherwise.
    static WNDMain *Existing();
    ~WNDMain() override;
    Q_DISABLE_COPY(WNDMain)

    // Controls, by the names the handlers use.
    cSiteList *LSTWebSites = nullptr;
    QTabWidget *TabPanel1 = nullptr;
    QPushButton *btnApplyAll = nullptr;
    QPushButton *btnRevert = nullptr;
    QPushButton *btnApply = nullptr;
    DoubleBufferCanvas *Canvas1 = nullptr;
    ActionBar *ActionBar1 = nullptr;
    QLabel *Label5 = nullptr;
    LinkText *LinkText1 = nullptr;
    QToolBar *TLBMainWindow1 = nullptr;
    // Site Settings
    QLabel *vStaticText5 = nullptr;
    QLabel *vLBLAnalytics1 = nullptr;
    QPushButton *vApplyToEntireSite = nullptr;
    QPlainTextEdit *vTxtHeadCode = nullptr;
    QLabel *vLBLAnalytics = nullptr;
    QPlainTextEdit *vtxtAnalytics = nullptr;
    EnhancedCheckbox *vchkConvertTextBoxHTML = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    DoubleBufferCanvas *CVFavIcon = nullptr;
    QPushButton *PBSelectFavicon = nullptr;
    // Title Tag
    QLabel *StaticText2 = nullptr;
    InstructionalSingleLineEditField *txtTitle = nullptr;
    QLabel *txtOriginalTitle = nullptr;
    // Meta Tags
    InstructionalEditField *TxtDescription = nullptr;
    InstructionalEditField *txtKeywords = nullptr;
    EnhancedCheckbox *chkIndex = nullptr;
    EnhancedCheckbox *chkLanguage = nullptr;
    EnhancedCheckbox *chkFollowAllLinks = nullptr;
    EnhancedPopup *popLanguage = nullptr;
    EnhancedCheckbox *chkrevisit = nullptr;
    QLineEdit *txtRevisit = nullptr;
    QLabel *lbldays = nullptr;
    QLabel *lblRevisitAsWritten = nullptr; // the page's own revisit text, when it is not days
    // Images
    QLabel *StaticText3 = nullptr;
    MegaListbox *LSTImages = nullptr;
    DoubleBufferCanvas *CNVPicturePreview = nullptr;
    // Custom Meta Tags
    QLabel *StaticText4 = nullptr;
    MegaListbox *LSTCustomTags = nullptr;
    AddRemoveButtons *AddRemoveButtons1 = nullptr;
    QTimer *TMRBanner = nullptr;
    QTimer *TMRApplyTags = nullptr;

    // Properties shared by the handlers. ListBuffer holds the list's look from the start of a run.
    QImage ListBuffer;
    bool userDidCancelled = false;
    int iTag() const { return miTag; }
    void setiTag(int value) { miTag = value; }
    bool pSomethingChanged() const { return m_state.Modified(); }
    const QImage &Favicon() const { return m_favicon; }
    const QImage &ImagePreview() const { return m_imagePreview; }
    int bannerNum() const { return m_bannerNum; }
    const EditorState &State() const { return m_state; }

    // Operations across the window.
    // Every edit handler calls it: the page counts as modified while a value differs from what was
    // loaded or last stored.
    void OptionChanged();
    // Fills the tabs for a row of the site list (any kind, or none).
    void LoadHTMLFile(const std::optional<PageRecord> &record);
    // Writes the tabs into the record's page and the store. `confirmation`, when given, replaces the
    // explanation of the message that the page was saved. `intoPage` false: nothing of the edits
    // goes into the page itself (site code that a rule keeps out or that it has no place for), so
    // neither its update nor a rule's refusal is told, only a failure; the caller says what was stored.
    PageApplier::ApplyResult ApplyChanges(const PageRecord &record, bool showMessage, const QString &confirmation = {},
                                          bool intoPage = true);
    void CreateFavIcon();
    void ApplyAllTagsWithTimer();
    void DeleteWebSite();
    // What the tabs show now, read as Apply reads them.
    EditorValues EditedPageValues() const;
    SiteValues EditedSiteValues() const;
    // The record of a list row: nothing for none, for the header or a row without a record.
    std::optional<PageRecord> RecordForRow(int row) const;
    bool BatchRunning() const { return m_batch != nullptr; }

    // Handlers.
    bool LSTWebSites_LastSelectedRow(int previousRow);
    void LSTWebSites_Change();
    void LSTWebSites_CollapseRow(int row);
    void LSTWebSites_WebsiteLoaded();
    void btnApply_Action();
    void btnRevert_Action();
    void btnApplyAll_Action();
    void TMRApplyTags_Action();
    void vApplyToEntireSite_Action();
    void PBSelectFavicon_Action();
    void chkrevisit_Action();
    void AddRemoveButtons1_Add();
    void AddRemoveButtons1_Remove();
    void LSTCustomTags_CellAction(int row, int column);
    void LSTImages_Change();
    void TMRBanner_Action();
    void Canvas1_MouseUp();
    void TLBMainWindow1_Action(const QString &caption);
    void TLBMainWindow1_DropDownMenuAction(const QString &entry);
    void ActionBar1_ButtonAction(ActionButton *button);
    bool _FileOpen_Action();

    // The favicon chooser; tests replace it. Nil when the user cancelled.
    std::function<FolderItem()> chooseFaviconFile;
    // The application's user guide (App.ShowHelpManual), set by the application object.
    std::function<void()> showHelpManual;
    // Opening an address in the browser; tests replace it.
    std::function<void(const QString &)> openURL;

    // Lowers the minimum size (and the size) to what fits in `available`, a screen's free area,
    // so that no control is left off the screen; the tab pages scroll instead.
    void FitToScreen(const QRect &available);
    // The client bounds nearest to `bounds` whose frame (the desktop's `frame` around them) lies
    // whole on `available`, no smaller than `minimum` unless the screen is.
    static QRect FrameOnScreen(const QRect &bounds, const QMargins &frame, const QRect &available,
                               const QSize &minimum);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    WNDMain();
    // The desktop's frame around the window; a guess until it has been framed.
    QMargins frameMargins() const;
    bool m_frameFitted = false;
    QRect m_placed; // the bounds the window opened with
    QSize m_screenRoom { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };
    void createControls();
    QWidget *createSiteSettingsTab();
    QWidget *createTitleTab();
    QWidget *createMetaTab();
    QWidget *createImagesTab();
    QWidget *createCustomTagsTab();
    void createToolbar();
    void createActionBar();
    void Event_Open();
    void resetControls(int row);
    // Says so when the page could not be read because of the set it is written in.
    void tellUnreadableSet(const FolderItem &file);
    void setModified(bool modified);
    int rowOfRecord(const PageRecord &record);
    // Asks about unapplied edits; only about the page's own with `pageEditsOnly`. `siteRunFollows`:
    // the asking command puts the stored site settings into every page itself.
    bool askToLeave(bool pageEditsOnly = false, bool siteRunFollows = false);
    // The values the tabs show now become those to compare edits with.
    void acceptShown();
    // Before a re-apply run: not running, a site chosen, edits of the shown page answered for.
    bool readyToReapply(bool pageEditsOnly = false, bool siteRunFollows = false);
    void restoreShownRow();
    void endRun(bool cancelled);
    void paintBanner(QPainter &g);
    void paintFavicon(QPainter &g);
    void paintPreview(QPainter &g);
    void watchEdits(QWidget *field);
    void fillTabs(const std::optional<PageRecord> &record);
    void showPageValues(const EditorValues &page);
    // Selects the page's language; a code the list lacks gets a row of its own, the only one.
    void showLanguage(const QString &code);
    // The revisit value the page holds in a form other than days, shown beside the field.
    void showRevisitAsWritten(const QString &value);
    void showSiteCode(const SiteValues &site);
    // After Don't Save: the tabs show the values the edits were compared with again, so that no
    // later Apply writes what was dropped, whether or not the command that asked goes on. The
    // site's code stays as typed with `keepSiteCode` (only the page's own edits were dropped).
    void showLoadedAgain(bool keepSiteCode);
    bool eventFilter(QObject *watched, QEvent *event) override;

    EditorState m_state;
    QImage m_favicon;
    QImage m_imagePreview;
    int m_bannerNum = 0;
    bool m_restorePending = false; // the edited page's row is to be listed and selected again
    int m_loading = 0; // above 0 while code fills the fields
    bool m_ownLanguageRow = false; // popLanguage's row 1 is a page's own language code
    QString m_revisitAsWritten; // written back until the user changes the revisit field
    bool m_applyBeforeEdits = false; // Apply's state before the first change of the shown values
    int miTag = 0;
    bool m_bannerMissingLogged = false;
    std::unique_ptr<ReapplyBatch> m_batch;
    static QPointer<WNDMain> s_instance;
};
