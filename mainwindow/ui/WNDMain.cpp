/*
 * Builds and runs the main window: a list of sites and pages on the left, tabs on the right that
 * edit the selected page's tags and its site's code. A change of row first settles unapplied edits
 * through askToLeave, then clears the controls and loads the new record; the values read back
 * after the load are the baseline that OptionChanged compares edits with. Apply writes one page
 * through ApplyChanges, while a re-apply run hands a batch to a timer that works through the site
 * in steps until endRun. m_state, m_loading, m_batch and m_restorePending are shared by these
 * paths, and the order in which they are set decides which handlers react.
 */
#include "mainwindow/ui/WNDMain.h"

#include "app/FileCommands.h"
#include "app/FileFilter.h"
#include "app/Preferences.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportableArray.h"
#include "app/ui/AppQuit.h"
#include "app/ui/AppShell.h"
#include "app/ui/GeneralAppMethods.h"
#include "app/ui/MakerSite.h"
#include "app/ui/MenuBar1.h"
#include "app/ui/MenuHandlers.h"
#include "app/ui/NamedPictures.h"
#include "app/ui/Resources.h"
#include "app/ui/mGraphics.h"
#include "controls/ActionBar.h"
#include "controls/ActionButton.h"
#include "controls/AddRemoveButtons.h"
#include "controls/DoubleBufferCanvas.h"
#include "controls/EnhancedCheckbox.h"
#include "controls/EnhancedPopup.h"
#include "controls/InstructionalEditField.h"
#include "controls/InstructionalSingleLineEditField.h"
#include "controls/LinkText.h"
#include "controls/MegaListbox.h"
#include "favicon/mFileTypes.h"
#include "framework/Alerts.h"
#include "framework/EventGuard.h"
#include "framework/FileReading.h"
#include "framework/Text.h"
#include "framework/ui/ElidedLabel.h"
#include "framework/ui/TabOrder.h"
#include "mainwindow/FaviconFile.h"
#include "mainwindow/Languages.h"
#include "mainwindow/PageLoader.h"
#include "mainwindow/ReapplyBatch.h"
#include "mainwindow/mLocalization.h"
#include "mainwindow/ui/SpellChecker.h"
#include "mainwindow/ui/SpellHighlighter.h"
#include "mainwindow/ui/WNDApplyAll.h"
#include "publish/ui/WNDFinished.h"
#include "site/HTMLFileParser.h"
#include "site/SiteFinder.h"
#include "site/mURLs.h"
#include "site/ui/cSiteList.h"
#include "sitedb/DBGlobals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

// The window deletes itself when it closes (WA_DeleteOnClose), and a QPointer turns null at that
// moment. Existing() then answers null instead of a dangling pointer, and Instance() builds a new
// window.
QPointer<WNDMain> WNDMain::s_instance;

namespace {

PAGELARK_TEXT("WNDMain", kSelectWebsiteToApply, "Please select a website to apply all of your saved tags too.")
PAGELARK_TEXT("WNDMain", kSelectWebsiteToApplyExpl,
              "You must first select one of your websites to apply all saved settings too. This option re-applies all "
              "saved tags to your iWeb sites after you have re-published your iWeb site.")
PAGELARK_TEXT("WNDMain", kSelectWebsiteToPublish, "Please select a website to publish.")
PAGELARK_TEXT("WNDMain", kSelectWebsiteToPublishExpl,
              "Select the website from the left hand list that you would like to publish.")
PAGELARK_TEXT("WNDMain", kCantFindRoot, "Can't find root directory error")

// The desktop adds the application's name after a title that does not already end with it, so
// the mark for unapplied edits goes in front: "*Pagelark", never "Pagelark* — Pagelark".
const QString kMainTitle = u"[*]Pagelark"_s;

// These two are bounded by the screen's room before they become the window's minimum. On a free
// area of 1280 by 500 with a title bar of 30, the room is 1280 by 470, so FitToScreen sets a
// minimum of 800 by 470 rather than 800 by 540.
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 540;

// Splits a "headline, two line ends, explanation" text into the alert's two parts. A report of
// work done is a plain message; the caution sign is kept for what went wrong.
void inform(const QString &text, QWidget *parent, AlertIcon icon = AlertIcon::Note)
{
    // The search stops at the first blank line. "Done\n\nAll pages" splits at 4: the headline is
    // the first four characters, and the explanation starts at 6, past both line ends. A text
    // without a blank line becomes a headline with an empty explanation.
    const qsizetype split = text.indexOf(u"\n\n"_s);
    Alerts::Inform(split < 0 ? text : text.left(split), split < 0 ? QString() : text.mid(split + 2), icon, parent);
}

// Labels show their text as it is: "<head>" is text, not markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *smallLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // Wrapping makes the label's height depend on its width. That is why PageScrollArea asks a
    // page's layout for the height it needs at the present width instead of trusting the minimum
    // size alone.
    label->setWordWrap(true);
    return label;
}

// Draws a picture scaled down to fit (never enlarged), centred.
void drawCentred(QPainter &g, const QImage &picture, const QSize &area)
{
    if (picture.isNull())
        return;
    const QImage fitted = mGraphics::ScaleAspectRatio(picture, area.width(), area.height());
    if (fitted.isNull())
        return;
    g.drawImage((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2, fitted);
}

// The picture of a regular file inside the site; a pipe or device would block the window, a huge
// file would fill memory, so those show no preview.
QImage previewPicture(const QString &path, const QString &siteFolder)
{
    constexpr qint64 kLargestPicture = 64 * 1024 * 1024;
    const FileReading::Result read = FileReading::ReadRegularFile(path, kLargestPicture, siteFolder);
    // A file that was not read and data that is no known picture format both end as a null image,
    // and drawCentred draws nothing for that. Callers need no error path of their own.
    return read ? QImage::fromData(read.data) : QImage();
}

// Holds a tab page: the page fills the room like any layout would, shrinking to its minimum; only
// below that it scrolls, so that a small screen never pushes controls out of the window.
class PageScrollArea : public QScrollArea
{
public:
    explicit PageScrollArea(QWidget *page)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(page);
        // This has to follow setWidget, which takes ownership of the page and switches its
        // background filling on. Without switching it off again, here and on the viewport, the
        // page would cover the tab's own background.
        page->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

    // QScrollArea's own hint is capped at a moderate size whatever it holds. Passing on the page's
    // hint lets the constructor read from sizeHint() how tall the window must be for no tab to
    // scroll.
    QSize sizeHint() const override { return widget()->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        QWidget *page = widget();
        const int width = viewport()->width();
        // The page is sized by hand, as the scroll area is not set to resize it. The height is the
        // largest of the page's minimum, what its wrapped texts need at this width, and the
        // viewport's height. With a minimum of 380 and 410 needed at this width, a viewport of 450
        // gives 450 and nothing scrolls; a viewport of 400 gives 410 and the last 10 pixels
        // scroll.
        int height = page->minimumSizeHint().height();
        if (page->layout() && page->layout()->hasHeightForWidth())
            height = std::max(height, page->layout()->totalMinimumHeightForWidth(width));
        page->resize(width, std::max(height, viewport()->height()));
    }
};

QWidget *scrolling(QWidget *page)
{
    return new PageScrollArea(page);
}

} // namespace

// Each margin is the distance between the outer frame and the client area on that side: a frame
// starting at 100 around a client area starting at 104 gives a left margin of 4. FitToScreen and
// FrameOnScreen take these margins off the screen's free area, so that the frame fits there too
// and not just the contents.
QMargins WNDMain::frameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame != client)
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    // Until the desktop has framed the window, the style's title bar stands in for its frame.
    return QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
}

// Works out a place for the client area and changes nothing itself. The size is settled first, cut
// to the room and then raised to the minimum, because the position depends on it. Take a free area
// of 1920 by 1080 and a title bar of 30, with bounds at 1500,900 sized 800 by 600: the size stays,
// left is held to 1120 and top to 480, so the window ends flush with the right and bottom edges.
QRect WNDMain::FrameOnScreen(const QRect &bounds, const QMargins &frame, const QRect &available, const QSize &minimum)
{
    const QRect area = available.marginsRemoved(frame);
    const QSize room = area.size().expandedTo(QSize(1, 1));
    const QSize size = bounds.size().boundedTo(room).expandedTo(minimum.boundedTo(room));
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. The inner std::max
    // keeps the upper limit from falling below the lower one when the frame leaves no room, as
    // std::clamp is undefined for limits in the wrong order.
    return QRect(QPoint(std::clamp(bounds.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                        std::clamp(bounds.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()))),
                 size);
}

void WNDMain::FitToScreen(const QRect &available)
{
    const QMargins frame = frameMargins();
    m_screenRoom = available.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
    // The minimum must be lowered before the resize below, since Qt does not make a window smaller
    // than its minimum size. This function limits and shrinks the window but does not move it;
    // moving is left to callers that use FrameOnScreen.
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).boundedTo(m_screenRoom));
    if (width() > m_screenRoom.width() || height() > m_screenRoom.height())
        resize(size().boundedTo(m_screenRoom));
}

void WNDMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The bounds were fitted on the screen with a guess at the frame: once the desktop has framed
    // the window, fit them again with the real one. Only then: later the user places the window.
    if (m_frameFitted || !isVisible() || frameGeometry() == geometry())
        return;
    // Set before anything is fitted: the setGeometry below can bring on another move event, which
    // must find the fitting done and return at once. It also ends the automatic placing for the
    // life of the window.
    m_frameFitted = true;
    if (const QScreen *shown = screen()) {
        FitToScreen(shown->availableGeometry());
        // The desktop may show the window elsewhere first; the bounds asked for are what count.
        const QRect asked = m_placed.isValid() ? m_placed : geometry();
        const QRect fitted = FrameOnScreen(asked, frameMargins(), shown->availableGeometry(), minimumSize());
        if (fitted != asked)
            setGeometry(fitted);
    }
}

WNDMain *WNDMain::Instance()
{
    if (!s_instance) {
        s_instance = new WNDMain();
        s_instance->show();
        // windowHandle() is null until the native window exists, so this comes after show(). From
        // then on a move to another screen recomputes the minimum size and shrinks the window if
        // the new screen is smaller.
        if (QWindow *handle = s_instance->windowHandle()) {
            connect(handle, &QWindow::screenChanged, s_instance, [](QScreen *screen) {
                if (screen && s_instance)
                    s_instance->FitToScreen(screen->availableGeometry());
            });
        }
        // Runs after the window is shown and s_instance is set, as the call goes through that
        // pointer. The stored bounds are therefore put on a window that already exists.
        EventGuard::Run([] { s_instance->Event_Open(); });
    }
    return s_instance;
}

WNDMain *WNDMain::Existing()
{
    return s_instance;
}

WNDMain::WNDMain()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMenuBar(MenuBar1::Instance());
    setWindowTitle(kMainTitle);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);
    if (const QScreen *shown = screen())
        FitToScreen(shown->availableGeometry());
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(background);
    // Links and the favicon dialog are reached through these two function members, so replacing
    // one changes what the banner, the help entries or the Select button do without touching their
    // handlers. A cancelled dialog gives an empty path and so a nil item, which
    // PBSelectFavicon_Action takes as no choice made.
    openURL = [this](const QString &url) { AppShell::OpenOrTell(url, this); };
    chooseFaviconFile = [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, tr("Select Favicon"), QString(), mFileTypes::Image().NameFilter());
        return path.isEmpty() ? FolderItem() : FolderItem(path);
    };
    createControls();
    // Tall enough at first that no tab page needs to scroll, where the screen has the room.
    resize(kMinimumWidth,
           std::clamp(sizeHint().height(), kMinimumHeight, std::max(kMinimumHeight, m_screenRoom.height())));
    // Needed a second time because the clamp above never goes below kMinimumHeight. On a screen
    // with room for 470 its limits are both 540, so the window is asked to be 540 high, and this
    // call brings it back to 470.
    if (const QScreen *shown = screen())
        FitToScreen(shown->availableGeometry());
    MenuHandlers::AddMenuHandler(
        u"FileOpen"_s, [this] { return _FileOpen_Action(); }, this);
    MenuHandlers::AddMenuHandler(
        u"WindowMinimize"_s,
        [this] {
            showMinimized();
            return true;
        },
        this);
    MenuHandlers::AddMenuHandler(
        u"WindowZoom"_s,
        [this] {
            if (isMaximized())
                showNormal();
            else
                showMaximized();
            return true;
        },
        this);
}

WNDMain::~WNDMain()
{
    // The handlers registered in the constructor capture this window. They were added with it as
    // their owner, so one call takes them all away; left behind, a menu command would run on a
    // deleted window.
    MenuHandlers::RemoveMenuHandlers(this);
}

void WNDMain::createControls()
{
    // First, so that its buttons come first in the window's order.
    createToolbar();
    auto *central = new QWidget(this);
    setCentralWidget(central);

    LSTWebSites = new cSiteList(central);
    LSTWebSites->SetHierarchical(true);
    LSTWebSites->SetColumnCount(1);
    LSTWebSites->SetDefaultRowHeight(36);
    LSTWebSites->UseGradient = true;
    LSTWebSites->drawRowBorders = true;
    LSTWebSites->EvenColor = 0xEDF3FE;
    LSTWebSites->OddColor = 0xFFFFFF;
    LSTWebSites->SelectionGradientStart = 0x50ABE9;
    LSTWebSites->SelectionGradientEnd = 0x0276D7;
    LSTWebSites->SelectionGradientTop = 0x0F91E0;
    LSTWebSites->LastRow = 0;
    LSTWebSites->onLastSelectedRow = [this](int previous) { return LSTWebSites_LastSelectedRow(previous); };
    LSTWebSites->onChange = [this] { LSTWebSites_Change(); };
    LSTWebSites->onCollapseRow = [this](int row) { LSTWebSites_CollapseRow(row); };
    LSTWebSites->onWebsiteLoaded = [this] { LSTWebSites_WebsiteLoaded(); };

    ActionBar1 = new ActionBar(central);
    ActionBar1->IncludeResizer = true;
    ActionBar1->Minimum = 150;
    ActionBar1->Maximum = 300;
    ActionBar1->setFixedHeight(23);
    createActionBar();

    TabPanel1 = new QTabWidget(central);
    // On a small screen the tabs give way first: a page taller than its room scrolls.
    TabPanel1->addTab(scrolling(createSiteSettingsTab()), tr("Site Settings"));
    TabPanel1->addTab(scrolling(createTitleTab()), tr("Title Tag"));
    TabPanel1->addTab(scrolling(createMetaTab()), tr("Meta Tags"));
    TabPanel1->addTab(scrolling(createImagesTab()), tr("Images"));
    // ApplyChanges brings this tab to the front by its index, 4, when a tag name is invalid.
    // Adding, removing or reordering tabs means changing that number too.
    TabPanel1->addTab(scrolling(createCustomTagsTab()), tr("Custom Meta Tags"));

    btnApplyAll = new QPushButton(tr("Re-apply Saved Tags"), central);
    btnApplyAll->setToolTip(tr("Re-applies any saved tags for this website. Press this button after re-publishing "
                               "your site in iWeb and opening it in Pagelark."));
    // Stays off until a row is selected; resetControls switches it from the row number on each
    // change of selection.
    btnApplyAll->setEnabled(false);
    btnRevert = new QPushButton(tr("Revert"), central);
    btnRevert->setEnabled(false);
    btnApply = new QPushButton(tr("Apply"), central);
    for (QPushButton *button : { btnApplyAll, btnRevert, btnApply })
        button->setAutoDefault(false);
    connect(btnApplyAll, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { btnApplyAll_Action(); }); });
    connect(btnRevert, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { btnRevert_Action(); }); });
    connect(btnApply, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { btnApply_Action(); }); });

    Canvas1 = new DoubleBufferCanvas(central);
    Canvas1->setMinimumHeight(73);
    Canvas1->setCursor(Qt::PointingHandCursor);
    Canvas1->onPaint = [this](QPainter &g) { paintBanner(g); };
    Canvas1->installEventFilter(this);

    Label5 = smallLabel(tr("iWeb has been discontinued by Apple. "), central);
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    Label5->setWordWrap(false);
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LinkText1 = new LinkText(tr("Click here to try our all new, modern iWeb Replacement."), central);
    LinkText1->setFont(smallLabel(QString(), central)->font());
    LinkText1->sURL(MakerSite::Page(u"/"_s, u"utm_source=pagelark&utm_medium=mainwindowlink&utm_campaign=loomstead"_s));

    // The left column: the site list over its action bar; the right: tabs, buttons, banner, link.
    auto *left = new QVBoxLayout();
    // Flush: the list and the action bar are as wide as the column, and move together.
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(LSTWebSites, 1);
    left->addWidget(ActionBar1);
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(btnApplyAll);
    buttons->addStretch(1);
    buttons->addWidget(btnRevert);
    buttons->addWidget(btnApply);
    auto *linkLine = new QHBoxLayout();
    linkLine->addStretch(1);
    linkLine->addWidget(Label5);
    linkLine->addWidget(LinkText1);
    auto *right = new QVBoxLayout();
    right->setContentsMargins(15, 14, 20, 6);
    right->addWidget(TabPanel1, 1);
    right->addLayout(buttons);
    right->addWidget(Canvas1);
    right->addLayout(linkLine);
    auto *columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    auto *leftWidget = new QWidget(central);
    leftWidget->setLayout(left);
    leftWidget->setFixedWidth(193);
    columns->addWidget(leftWidget);
    columns->addLayout(right, 1);
    // The drag distance is added to the column's present width and the sum held between 150 and
    // 300: from 193, a drag of 120 stops at 300 rather than 313. The limits are the same as the
    // Minimum and Maximum given to the action bar above and have to change together with them.
    ActionBar1->onControlsResized = [leftWidget](int delta) {
        leftWidget->setFixedWidth(std::clamp(leftWidget->width() + delta, 150, 300));
    };

    // The toolbar's buttons are reached with Tab too, before the rest of the window.
    for (QToolButton *button : TLBMainWindow1->findChildren<QToolButton *>())
        button->setFocusPolicy(Qt::TabFocus);
    TabOrder::SetReadingOrder({ TLBMainWindow1, central });

    TMRBanner = new QTimer(this);
    TMRBanner->setInterval(2000);
    connect(TMRBanner, &QTimer::timeout, this, [this] { EventGuard::Run([this] { TMRBanner_Action(); }); });
    TMRBanner->start();
    // Made here but not started: ApplyAllTagsWithTimer starts it, and endRun or closeEvent stops
    // it. Each tick does one step of the batch, and between ticks the event loop is free to paint
    // the progress and to take a click on Cancel.
    TMRApplyTags = new QTimer(this);
    TMRApplyTags->setInterval(500);
    connect(TMRApplyTags, &QTimer::timeout, this, [this] { EventGuard::Run([this] { TMRApplyTags_Action(); }); });

    auto *fullScreen = new QAction(tr("Enter Full Screen"), this);
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    // The exclusive or flips the full-screen bit and leaves the others, so a maximized window is
    // maximized again after full screen.
    connect(fullScreen, &QAction::triggered, this, [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    addAction(fullScreen);
}

QWidget *WNDMain::createSiteSettingsTab()
{
    auto *page = new QWidget();
    vStaticText5 = smallLabel(tr("Site settings let you apply code to every page on your site. After entering site "
                                 "settings press the 'Apply To Entire Site' button. You only have to press it once."),
                              page);
    vLBLAnalytics1 = plainLabel(tr("Head code/Google Analytics (within the <head> tag)"), page);
    vApplyToEntireSite = new QPushButton(tr("Apply to Entire Site"), page);
    vApplyToEntireSite->setAutoDefault(false);
    connect(vApplyToEntireSite, &QPushButton::clicked, this,
            [this] { EventGuard::Run([this] { vApplyToEntireSite_Action(); }); });
    vTxtHeadCode = new QPlainTextEdit(page);
    vLBLAnalytics = plainLabel(tr("Footer code: (right above the </body> tag)"), page);
    vtxtAnalytics = new QPlainTextEdit(page);
    // Tab moves on to the next control instead of typing a tab character into the code. Both
    // fields report their changes through watchEdits, while the switch below has to call
    // OptionChanged itself, since watchEdits knows text fields only.
    for (QPlainTextEdit *code : { vTxtHeadCode, vtxtAnalytics }) {
        code->setTabChangesFocus(true);
        code->setMinimumHeight(62);
        watchEdits(code);
    }
    vchkConvertTextBoxHTML =
        new EnhancedCheckbox(tr("Convert header tags <h1>...<h6> in textboxes to HTML code"), page);
    vchkConvertTextBoxHTML->setToolTip(
        tr("Pagelark can convert any HTML you enter into a Text Box in iWeb to HTML Code.\n\nThis allows you to add "
           "things like header tags to your site by simply creating a Text Box in iWeb and entering <h1>Header "
           "Text</h1>.\n\nNOTE: iWeb will automatically add styling code and line breaks to more complex HTML so it "
           "may break complex HTML that you enter into textboxes."));
    // Toggling the switch is an edit like any other, so that it is not lost unapplied.
    vchkConvertTextBoxHTML->onAction = [this] { OptionChanged(); };
    Label3 = smallLabel(tr("Header tags will be visible to your website visitors and to search engines. Their font "
                           "and styling may change from what you see in iWeb."),
                        page);
    Label4 = plainLabel(tr("Favicon:"), page);
    CVFavIcon = new DoubleBufferCanvas(page);
    CVFavIcon->setFixedSize(16, 16);
    CVFavIcon->onPaint = [this](QPainter &g) { paintFavicon(g); };
    PBSelectFavicon = new QPushButton(tr("Select..."), page);
    PBSelectFavicon->setAutoDefault(false);
    connect(PBSelectFavicon, &QPushButton::clicked, this,
            [this] { EventGuard::Run([this] { PBSelectFavicon_Action(); }); });

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->addWidget(vStaticText5, 0, 0, 1, 2);
    grid->addWidget(vLBLAnalytics1, 1, 0);
    grid->addWidget(vApplyToEntireSite, 1, 1, Qt::AlignRight);
    grid->addWidget(vTxtHeadCode, 2, 0, 1, 2);
    grid->addWidget(vLBLAnalytics, 3, 0, 1, 2);
    grid->addWidget(vtxtAnalytics, 4, 0, 1, 2);
    grid->addWidget(vchkConvertTextBoxHTML, 5, 0, 1, 2);
    auto *indented = new QHBoxLayout();
    indented->addSpacing(19);
    indented->addWidget(Label3, 1);
    grid->addLayout(indented, 6, 0, 1, 2);
    auto *favicon = new QHBoxLayout();
    favicon->addWidget(Label4);
    favicon->addWidget(CVFavIcon);
    favicon->addSpacing(8);
    favicon->addWidget(PBSelectFavicon);
    favicon->addStretch(1);
    grid->addLayout(favicon, 7, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *WNDMain::createTitleTab()
{
    auto *page = new QWidget();
    StaticText2 = smallLabel(tr("Your title tag appears at the top of your browser window. It should be 60-120 "
                                "characters long and contain 2 - 3 of your most important keywords for the associated "
                                "webpage."),
                             page);
    txtTitle = new InstructionalSingleLineEditField(page);
    txtTitle->InstructionalText(tr("Enter Descriptive Title..."));
    txtTitle->Colinstructions(QColor(0xC0, 0xC0, 0xC0));
    watchEdits(txtTitle);
    txtOriginalTitle = smallLabel(QString(), page);
    txtOriginalTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(StaticText2);
    layout->addWidget(txtTitle);
    layout->addWidget(txtOriginalTitle, 1);
    return page;
}

QWidget *WNDMain::createMetaTab()
{
    auto *page = new QWidget();
    TxtDescription = new InstructionalEditField(page);
    TxtDescription->InstructionalText(tr("Enter Website Description Here..."));
    txtKeywords = new InstructionalEditField(page);
    txtKeywords->InstructionalText(tr("Enter Website Keywords Here..."));
    for (InstructionalEditField *field : { TxtDescription, txtKeywords }) {
        field->Colinstructions(QColor(0xC0, 0xC0, 0xC0));
        field->setTabChangesFocus(true);
        field->setMinimumHeight(68);
        watchEdits(field);
    }
    // Prose fields are checked as typed; the title is a single line, which a highlighter cannot mark.
    if (std::shared_ptr<SpellChecker> checker = SpellChecker::ForUser(); checker->HasDictionary()) {
        // Both highlighters share the one checker. Without a dictionary no highlighter is made, so
        // the fields work as usual and no word is marked as wrong.
        for (InstructionalEditField *field : { TxtDescription, txtKeywords })
            new SpellHighlighter(field->document(), checker);
    }
    chkIndex = new EnhancedCheckbox(tr("Tell search engines to index this page"), page);
    chkLanguage = new EnhancedCheckbox(tr("Set webpage language:"), page);
    chkFollowAllLinks = new EnhancedCheckbox(tr("Tell search engines to follow all links"), page);
    chkrevisit = new EnhancedCheckbox(tr("Search engines should revisit page every:"), page);
    // chkrevisit is left out on purpose: its handler first drops the text shown as written and may
    // fill in the days, and calls OptionChanged only after that.
    for (EnhancedCheckbox *box : { chkIndex, chkLanguage, chkFollowAllLinks })
        box->onAction = [this] { OptionChanged(); };
    chkrevisit->onAction = [this] { chkrevisit_Action(); };
    popLanguage = new EnhancedPopup(page);
    // Row 0 means no language, and the code treats an index above 0 as a choice. The separator
    // goes to row 1, and showLanguage inserts a code the list does not know at that same place,
    // pushing the separator down. Each language row carries its code as item data, which is what
    // gets written, not the name.
    popLanguage->addItem(tr("Select Language"));
    popLanguage->insertSeparator(1);
    for (const Languages::Language &language : Languages::All())
        popLanguage->addItem(language.name, language.code);
    popLanguage->setCurrentIndex(0);
    popLanguage->onUserSelected = [this] { OptionChanged(); };
    txtRevisit = new QLineEdit(page);
    txtRevisit->setMaxLength(2);
    // The validator holds for typing but not for setText, which still cuts to the two characters
    // allowed above. A page's "10 days" set here would show as "10" and look like a plain number,
    // so showPageValues keeps texts that are not days out of this field.
    txtRevisit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,2}"_s), txtRevisit));
    txtRevisit->setFixedWidth(32);
    // Before the edit is noted, so that the edit is compared with the days typed.
    connect(txtRevisit, &QLineEdit::textChanged, this, [this] {
        // While values are being loaded, showPageValues sets both the field and the line below it.
        // Clearing here at that time would lose the page's own text.
        if (m_loading == 0)
            showRevisitAsWritten(QString());
    });
    watchEdits(txtRevisit);
    lbldays = plainLabel(tr("days"), page);
    lblRevisitAsWritten = smallLabel(QString(), page);
    lblRevisitAsWritten->hide();

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->addWidget(TxtDescription, 0, 0, 1, 2);
    grid->addWidget(txtKeywords, 1, 0, 1, 2);
    grid->addWidget(chkIndex, 2, 0);
    grid->addWidget(chkLanguage, 2, 1);
    grid->addWidget(chkFollowAllLinks, 3, 0);
    grid->addWidget(popLanguage, 3, 1);
    auto *revisit = new QHBoxLayout();
    revisit->addWidget(chkrevisit);
    revisit->addWidget(txtRevisit);
    revisit->addWidget(lbldays);
    revisit->addStretch(1);
    grid->addLayout(revisit, 4, 0, 1, 2);
    grid->addWidget(lblRevisitAsWritten, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *WNDMain::createImagesTab()
{
    auto *page = new QWidget();
    StaticText3 = smallLabel(tr("Provide alternative text for your images that search engines will use to help index "
                                "your website. Keep your alternative text short and to the point while using your "
                                "targeted keywords."),
                             page);
    LSTImages = new MegaListbox(page);
    LSTImages->SetColumnCount(2);
    LSTImages->SetHasHeading(true);
    LSTImages->SetHeading(0, tr("Image"));
    LSTImages->SetHeading(1, tr("Alternative Text"));
    LSTImages->SetColumnType(1, Listbox::TypeEditable);
    LSTImages->SetDefaultRowHeight(22);
    LSTImages->UseAlternateRows = true;
    LSTImages->EvenColor = 0xEDF3FE;
    LSTImages->OddColor = 0xFFFFFF;
    LSTImages->setMinimumHeight(110);
    // Draws the hint in place of an empty alternative text and returns true for having drawn it.
    // For the image column and for filled cells it returns false without painting. The hint is
    // painted only, so the cell stays empty and the hint cannot end up in a page.
    LSTImages->onCellTextPaint = [this](QPainter &g, int row, int column, int x, int) {
        if (column != 1 || !LSTImages->Cell(row, 1).isEmpty())
            return false;
        g.setPen(LSTImages->Selected(row) ? QColor(255, 255, 255) : QColor(50, 50, 50));
        QFont font = g.font();
        font.setPointSize(9);
        g.setFont(font);
        const QFontMetrics metrics(font);
        // drawText takes the baseline as its y, not the top of the letters. With a row of 22, a
        // font height of 14 and an ascent of 11, the spare 8 pixels are halved and the ascent
        // added: y is 15.
        g.drawText(x, (LSTImages->DefaultRowHeight() - metrics.height()) / 2 + metrics.ascent(),
                   tr("Double click here to add alternate text..."));
        return true;
    };
    LSTImages->onChange = [this] { LSTImages_Change(); };
    LSTImages->onKeyDown = [this](const QString &key) {
        if ((key == u"\r"_s || key == QString(QChar(3))) && LSTImages->ListIndex() >= 0)
            LSTImages->EditCell(LSTImages->ListIndex(), 1);
        return false;
    };
    // An edited alternative text counts as an edit of the page. Selecting a row goes through
    // onChange instead and only refreshes the preview.
    LSTImages->onCellAction = [this](int, int) { OptionChanged(); };
    CNVPicturePreview = new DoubleBufferCanvas(page);
    CNVPicturePreview->setMinimumHeight(120);
    CNVPicturePreview->onPaint = [this](QPainter &g) { paintPreview(g); };
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(StaticText3);
    layout->addWidget(LSTImages, 2);
    layout->addWidget(CNVPicturePreview, 3);
    return page;
}

QWidget *WNDMain::createCustomTagsTab()
{
    auto *page = new QWidget();
    StaticText4 = smallLabel(tr("Add any custom meta tags to your iWeb page below."), page);
    LSTCustomTags = new MegaListbox(page);
    LSTCustomTags->SetColumnCount(2);
    LSTCustomTags->SetHasHeading(true);
    LSTCustomTags->SetHeading(0, tr("Meta Name"));
    LSTCustomTags->SetHeading(1, tr("Value"));
    LSTCustomTags->SetColumnType(0, Listbox::TypeEditable);
    LSTCustomTags->SetColumnType(1, Listbox::TypeEditable);
    LSTCustomTags->SetDefaultRowHeight(22);
    LSTCustomTags->disableHeaders = true;
    LSTCustomTags->UseAlternateRows = true;
    LSTCustomTags->EnableTabColumns = true;
    LSTCustomTags->EvenColor = 0xEDF3FE;
    LSTCustomTags->OddColor = 0xFFFFFF;
    LSTCustomTags->onCellTextPaint = [this](QPainter &g, int row, int column, int x, int) {
        if (!LSTCustomTags->Cell(row, column).isEmpty())
            return false;
        g.setPen(LSTCustomTags->Selected(row) ? QColor(255, 255, 255) : QColor(50, 50, 50));
        QFont font = g.font();
        font.setPointSize(9);
        g.setFont(font);
        const QFontMetrics metrics(font);
        g.drawText(x, (LSTCustomTags->DefaultRowHeight() - metrics.height()) / 2 + metrics.ascent(),
                   tr("Double click to edit..."));
        return true;
    };
    // Counts the selected rows because several can be selected at once, while the Remove handler
    // takes away only the row ListIndex names. With none or with two selected the button is off.
    // AddRemoveButtons1 is created further down, so no row may be added or selected before that.
    LSTCustomTags->onChange = [this] {
        int selected = 0;
        for (int row = 0; row < LSTCustomTags->ListCount(); ++row)
            selected += LSTCustomTags->Selected(row) ? 1 : 0;
        AddRemoveButtons1->RemoveEnabled(selected == 1);
    };
    LSTCustomTags->onCellAction = [this](int row, int column) { LSTCustomTags_CellAction(row, column); };
    AddRemoveButtons1 = new AddRemoveButtons(page);
    AddRemoveButtons1->onOpen = [this] { AddRemoveButtons1->RemoveEnabled(false); };
    AddRemoveButtons1->onAdd = [this] { AddRemoveButtons1_Add(); };
    AddRemoveButtons1->onRemove = [this] { AddRemoveButtons1_Remove(); };
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(StaticText4);
    layout->addWidget(LSTCustomTags, 1);
    layout->addWidget(AddRemoveButtons1, 0, Qt::AlignRight);
    return page;
}

void WNDMain::createToolbar()
{
    TLBMainWindow1 = addToolBar(tr("Toolbar"));
    TLBMainWindow1->setObjectName(u"TLBMainWindow1"_s);
    TLBMainWindow1->setMovable(false);
    TLBMainWindow1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    TLBMainWindow1->setIconSize(QSize(32, 32));
    const bool retina = GeneralAppMethods::ScalingFactor(this) > 1;
    // The named, larger picture is used only on a high-density screen and only if it loaded; in
    // the other cases the named file is read. A missing large picture therefore costs sharpness,
    // not the button's icon.
    const auto picture = [retina](QImage *named, const QString &file) {
        return QIcon(QPixmap::fromImage(retina && named && !named->isNull() ? *named : Resources::GetPNGPicture(file)));
    };
    QAction *open = TLBMainWindow1->addAction(picture(folder2x(), u"open-iweb-website@1x.png"_s), tr("Open Website"));
    auto *flexible = new QWidget(TLBMainWindow1);
    // An empty widget that takes the spare width: Open Website stays at the left end, and Publish
    // and Help are pushed to the right.
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    TLBMainWindow1->addWidget(flexible);
    QAction *publish = TLBMainWindow1->addAction(picture(websitepublish(), u"publish@1x.png"_s), tr("Publish"));
    auto *fixed = new QWidget(TLBMainWindow1);
    fixed->setFixedWidth(16);
    TLBMainWindow1->addWidget(fixed);
    auto *helpMenu = new QMenu(tr("Help"), this);
    for (const QString &entry : { tr("Step by Step SEO Video Course"), tr("PDF Manual"), tr("Video Tutorials") })
        helpMenu->addAction(entry);
    connect(helpMenu, &QMenu::triggered, this,
            [this](QAction *chosen) { EventGuard::Run([&] { TLBMainWindow1_DropDownMenuAction(chosen->text()); }); });
    auto *help = new QToolButton(TLBMainWindow1);
    help->setText(tr("Help"));
    QImage *question = questionmark2x();
    help->setIcon(
        retina && question && !question->isNull()
            ? QIcon(QPixmap::fromImage(question->scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)))
            : picture(nullptr, u"help@1x.png"_s));
    help->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    help->setPopupMode(QToolButton::InstantPopup);
    help->setMenu(helpMenu);
    TLBMainWindow1->addWidget(help);
    // The handler gets a fixed English name rather than the action's caption, so the command still
    // works when the caption is translated. The same strings are compared in
    // TLBMainWindow1_Action.
    connect(open, &QAction::triggered, this,
            [this] { EventGuard::Run([this] { TLBMainWindow1_Action(u"Open Website"_s); }); });
    connect(publish, &QAction::triggered, this,
            [this] { EventGuard::Run([this] { TLBMainWindow1_Action(u"Publish"_s); }); });
}

void WNDMain::createActionBar()
{
    const bool retina = GeneralAppMethods::ScalingFactor(this) > 1;
    // The identifier, not the picture or the position, tells ActionBar1_ButtonAction what to do,
    // so the strings passed below must match the ones compared there. Ownership of the button goes
    // to the bar.
    const auto add = [this](const QString &identifier, const QImage &normal, const QImage &down) {
        auto button = std::make_unique<ActionButton>();
        button->SetPicture(normal, down);
        button->Identifier = identifier;
        ActionBar1->AddButton(std::move(button));
    };
    // The pressed and retina pictures come from the named pictures when they loaded.
    const auto named = [](QImage *picture, const QString &file) {
        return picture && !picture->isNull() ? *picture : Resources::GetPNGPicture(file);
    };
    if (retina) {
        add(u"Add Web Site"_s, named(PicAdd2X(), u"AddNew.png"_s), named(PicAdddown2X(), u"AddNewPressed.png"_s));
        add(u"Delete Web Site"_s, named(PicRemove2x(), u"Delete.png"_s),
            named(PicRemovedown2X(), u"Delete_Pressed.png"_s));
    } else {
        add(u"Add Web Site"_s, Resources::GetPNGPicture(u"AddNew.png"_s),
            Resources::GetPNGPicture(u"AddNewPressed.png"_s));
        add(u"Delete Web Site"_s, Resources::GetPNGPicture(u"Delete.png"_s),
            Resources::GetPNGPicture(u"Delete_Pressed.png"_s));
    }
    ActionBar1->SetResizerPic(Resources::GetPNGPicture(u"SplitterHandle.png"_s));
    ActionBar1->onButtonAction = [this](ActionButton *button) { ActionBar1_ButtonAction(button); };
}

// Connects a text field to OptionChanged. The field must be a QPlainTextEdit or a QLineEdit, or
// derive from one of them; for another kind of widget neither cast succeeds and its changes go
// unnoticed, with no message.
void WNDMain::watchEdits(QWidget *field)
{
    // Whatever changes the text is an edit (keys, a paste from the Edit menu, a drop); text set by a
    // load is not. Keys that change nothing are no edit.
    if (auto *area = qobject_cast<QPlainTextEdit *>(field)) {
        connect(area, &QPlainTextEdit::textChanged, this, [this] {
            if (m_loading == 0)
                EventGuard::Run([this] { OptionChanged(); });
        });
    } else if (auto *line = qobject_cast<QLineEdit *>(field)) {
        connect(line, &QLineEdit::textChanged, this, [this] {
            if (m_loading == 0)
                EventGuard::Run([this] { OptionChanged(); });
        });
    }
}

bool WNDMain::eventFilter(QObject *watched, QEvent *event)
{
    // Turns the release of a mouse button over the banner into a click on its link. Returning
    // false lets the canvas handle the event as well.
    if (watched == Canvas1) {
        if (event->type() == QEvent::MouseButtonRelease)
            EventGuard::Run([this] { Canvas1_MouseUp(); });
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void WNDMain::Event_Open()
{
    try {
        setWindowTitle(kMainTitle);
        // Ends with no row selected. The controls are then reset explicitly for row -1, so that
        // the tabs start out empty and disabled whatever the list reported for the two calls.
        LSTWebSites->SetListIndex(0);
        LSTWebSites->SetListIndex(-1);
        resetControls(-1);
        QRect bounds = geometry();
        bounds.moveLeft(Preferences::IntegerValue(u"Main_Left"_s, bounds.left()));
        // The default, 50 below the present top, counts only when nothing is stored. All four
        // values describe the client area, without the frame, which is also what closeEvent
        // stores; storing the frame's rectangle instead would shift the window a little at each
        // start.
        bounds.moveTop(Preferences::IntegerValue(u"Main_Top"_s, bounds.top() + 50));
        bounds.setWidth(std::max(Preferences::IntegerValue(u"Main_Width"_s, bounds.width()), kMinimumWidth));
        bounds.setHeight(std::max(Preferences::IntegerValue(u"Main_Height"_s, bounds.height()), kMinimumHeight));
        // Bounds stored on a screen that is no longer there come back onto the nearest one.
        QScreen *nearest = QGuiApplication::screenAt(bounds.center());
        if (!nearest) {
            // A best of -1 means that no screen has been measured yet. The distance is the
            // horizontal plus the vertical offset between centres: for bounds centred on 3000,500,
            // a screen centred on 960,540 is 2080 away and one centred on 960,1620 is 3160, so the
            // first is taken. Equal distances keep the earlier screen.
            int best = -1;
            for (QScreen *screen : QGuiApplication::screens()) {
                const QPoint offset = screen->availableGeometry().center() - bounds.center();
                const int distance = offset.manhattanLength();
                if (best < 0 || distance < best) {
                    best = distance;
                    nearest = screen;
                }
            }
        }
        if (nearest) {
            // Whole, frame included, on that screen, even one smaller than the bounds.
            FitToScreen(nearest->availableGeometry());
            bounds = FrameOnScreen(bounds, frameMargins(), nearest->availableGeometry(), minimumSize());
        }
        // Kept for moveEvent, which fits these bounds once more when the real frame is known. It
        // is set before setGeometry because that call can itself cause the move event that reads
        // it.
        m_placed = bounds;
        setGeometry(bounds);
        // Stores the default rule when no filter list exists yet and saves at once. A list that is
        // already there is left as it is.
        if (!Preferences::ObjectValue(u"FileFilters"_s)) {
            auto rules = std::make_shared<TransportableArray>();
            rules->Append(FileFilter::DefaultRule());
            Preferences::SetObjectValue(u"FileFilters"_s, rules);
            Preferences::Save();
        }
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"WNDMain.Open"_s);
    }
}

void WNDMain::closeEvent(QCloseEvent *event)
{
    // Starts as false and turns true only once nothing stands in the way, so leaving the guarded
    // body early on any path keeps the window open. That is how Cancel, or a save that failed,
    // stops the closing.
    bool accepted = false;
    EventGuard::Run([&] {
        if (AppQuit::Forced()) {
            // The system is ending the program: nobody can answer a question now.
            if (m_state.Modified())
                RuntimeExceptionPlus::DebugLog(u"Quit by the system: the unapplied changes to \""_s +
                                               (m_state.Shown() ? m_state.Shown()->file.Path() : QString()) +
                                               u"\" were not written."_s);
        } else if (!askToLeave()) {
            // Unapplied edits are asked about like a change of row.
            return;
        }
        accepted = true;
        const QRect bounds = geometry();
        Preferences::SetIntegerValue(u"Main_Left"_s, bounds.left());
        Preferences::SetIntegerValue(u"Main_Top"_s, bounds.top());
        Preferences::SetIntegerValue(u"Main_Width"_s, bounds.width());
        Preferences::SetIntegerValue(u"Main_Height"_s, bounds.height());
        // The timer stops before the batch it works on is destroyed. The progress window is closed
        // with CloseQuietly, so that the closing does not count as a press of Cancel.
        TMRApplyTags->stop();
        m_batch.reset();
        if (auto *progress = WNDApplyAll::Existing())
            progress->CloseQuietly();
    });
    if (!accepted) {
        event->ignore();
        return;
    }
    event->accept();
    // Quitting waits for the next turn of the event loop, so that this close event finishes first.
    // The application is the timer's context, not the window, because the window may be deleted by
    // then and its pending call would go with it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Turns a list row into the identity of what it stands for. The header, a negative or too large
// row and other header rows give no record. Site id and folder are taken from the row's root, so a
// page and the folder above it carry the same site. Elsewhere records are compared rather than row
// numbers, because rows move when folders open and close.
std::optional<PageRecord> WNDMain::RecordForRow(int row) const
{
    if (row <= 0 || row >= LSTWebSites->ListCount() || LSTWebSites->IsHeader(row))
        return std::nullopt;
    PageRecord record;
    record.file = LSTWebSites->GetFile(row);
    record.pageId = LSTWebSites->getPageId(row);
    record.siteId = LSTWebSites->getWebSiteId(LSTWebSites->GetRootDirectoryRow(row));
    record.siteFolder = LSTWebSites->GetRootDirectory(row);
    record.page = !LSTWebSites->IsDirectory(row);
    return record;
}

// Finds the row again after the list has changed, opening folders if it must. For
// /Sites/Demo/Blog/a.html with Demo closed, the first round opens Demo, the next opens Blog, and
// the one after finds the page. Opening a folder shifts the rows below it, so each round starts
// over. The result is -1 when no closed folder leads to the page.
int WNDMain::rowOfRecord(const PageRecord &record)
{
    for (int row = 1; row < LSTWebSites->ListCount(); ++row)
        if (RecordForRow(row) == record)
            return row;
    // Rows collapsed meanwhile are listed again along the page's path.
    const QString path = record.file.Path();
    for (int row = 1; row < LSTWebSites->ListCount(); ++row) {
        const FolderItem folder = LSTWebSites->GetFile(row);
        // The slash added to the folder's path makes it match whole names: /Sites/Demo is not
        // taken for a parent of /Sites/Demo2/a.html.
        if (LSTWebSites->IsDirectory(row) && !LSTWebSites->Expanded(row) && !folder.IsNil() &&
            path.startsWith(folder.Path() + u"/"_s)) {
            LSTWebSites->SetExpanded(row, true);
            return rowOfRecord(record);
        }
    }
    return -1;
}

// Settles unapplied edits before the editor moves on, and returns whether the caller may go ahead;
// after Cancel or a failed save it may not. pageEditsOnly leaves the site's code out of the
// question, for the command that stores that code itself. siteRunFollows leaves out the words
// about other pages still waiting for the site settings, as a run is about to reach them or the
// site is leaving the list.
bool WNDMain::askToLeave(bool pageEditsOnly, bool siteRunFollows)
{
    // Compared as they stand now, so that nothing is asked when nothing differs.
    if (m_state.Shown() && !BatchRunning())
        m_state.Update(EditedPageValues(), EditedSiteValues());
    const bool siteEdits = m_state.SiteEdited() && !pageEditsOnly;
    const EditorState::Question question = m_state.SaveQuestion(pageEditsOnly, siteRunFollows);
    // With only site code pending for a page that does not take it, nothing goes into the page.
    const bool intoPage = m_state.PageEdited() || question.siteCodeIntoPage;
    // Both names are read before the question is asked and anything is saved, so that the messages
    // further down speak of the page and site the edits belong to.
    const QString pageName = m_state.PageName();
    const QString siteName = m_state.SiteName();
    const auto ask = [this, &question] {
        AlertRequest request;
        request.message = question.message;
        request.explanation = question.explanation;
        request.actionCaption = tr("&Save");
        request.alternateCaption = tr("&Don't Save");
        request.showCancel = true;
        request.parent = this;
        // Only the two named buttons save or drop edits. Every other way of ending the alert falls
        // through to Cancel, the answer that loses nothing.
        switch (Alerts::Current().Show(request)) {
        case AlertButton::Action:
            return EditorState::Answer::Save;
        case AlertButton::Alternate:
            return EditorState::Answer::DontSave;
        case AlertButton::Cancel:
            break;
        }
        return EditorState::Answer::Cancel;
    };
    // The selection may have moved on already: the confirmation names the page it wrote, and says
    // when the site's other pages do not have the site settings yet.
    QString confirmation = Text::ReplacePlaceholders(EditorState::kPageUpdated(), { pageName });
    if (siteEdits && !siteRunFollows)
        confirmation += u' ' +
            (question.siteCodeIntoPage ? EditorState::kOtherPagesWait() : EditorState::kSiteSettingsStoredApart());
    const auto save = [this, &confirmation, intoPage](const PageRecord &record) {
        return ApplyChanges(record, true, confirmation, intoPage);
    };
    const EditorState::Leave leave =
        pageEditsOnly ? m_state.ConfirmPageEdits(ask, save) : m_state.ConfirmLeave(ask, save);
    // After Don't Save the tabs still hold the rejected text, so the loaded values are put back.
    // With pageEditsOnly the site's code stays as typed, since the caller is about to use it.
    if (leave.dropped && m_state.Shown())
        showLoadedAgain(pageEditsOnly);
    setModified(m_state.Modified());
    // ApplyChanges gives no success message when nothing went into the page. This alert is the one
    // that tells the user the site settings were stored, and that they are not in the pages yet.
    if (leave.saved && !intoPage && siteEdits && !siteRunFollows)
        Alerts::Inform(Text::ReplacePlaceholders(EditorState::kSiteSettingsSaved(), { siteName }),
                       EditorState::kSiteSettingsNotInPages(), AlertIcon::Note, this);
    return leave.mayLeave;
}

// Decides whether a change of selection may go on: false lets it happen, true means that the
// selection has been dealt with here. Moving to another row asks about unapplied edits. If the
// user stays, the edited page's row is selected again, now if it is still listed or a moment later
// through restoreShownRow.
bool WNDMain::LSTWebSites_LastSelectedRow(int previousRow)
{
    const int row = LSTWebSites->ListIndex();
    if (previousRow == row)
        return true;
    // The header row hands the selection straight back; the page the editor shows stays.
    if (LSTWebSites->IsHeader(row) || BatchRunning() || m_restorePending)
        return false;
    // The selection is coming back to the page being edited, for instance when it is restored
    // after Cancel. Asking again would trap the user in the same question; LSTWebSites_Change sees
    // the same case and keeps the edits.
    if (m_state.Modified() && RecordForRow(row) == m_state.Shown())
        return false;
    if (askToLeave())
        return false;
    // Stay on the edited page. When its row has just been removed by a collapse, it is listed
    // again once the list has finished collapsing.
    if (m_state.Shown()) {
        for (int shownRow = 1; shownRow < LSTWebSites->ListCount(); ++shownRow) {
            if (RecordForRow(shownRow) == m_state.Shown()) {
                LSTWebSites->SetListIndex(shownRow);
                return true;
            }
        }
        m_restorePending = true;
        QTimer::singleShot(0, this, [this] { EventGuard::Run([this] { restoreShownRow(); }); });
    }
    return true;
}

void WNDMain::restoreShownRow()
{
    // Either the zero timer or LSTWebSites_CollapseRow gets here first. The flag makes the later
    // call do nothing, so a selection made in between is not undone.
    if (!m_restorePending)
        return;
    if (m_state.Shown()) {
        const int row = rowOfRecord(*m_state.Shown());
        if (row >= 0)
            LSTWebSites->SetListIndex(row);
    }
    // Cleared only after the row has been selected: while it is set, LSTWebSites_LastSelectedRow
    // lets the change through without a second question about the same edits.
    m_restorePending = false;
}

void WNDMain::LSTWebSites_Change()
{
    const int row = LSTWebSites->ListIndex();
    if (LSTWebSites->IsHeader(row))
        return;
    const std::optional<PageRecord> record = RecordForRow(row);
    if (m_state.Modified() && record == m_state.Shown())
        return; // back on the edited page: keep its edits
    // Clearing comes before loading, so that nothing of the previous page remains where the new
    // record has no value. With no row selected the record is empty, and the load then only clears
    // the state.
    resetControls(row);
    LoadHTMLFile(record);
}

void WNDMain::resetControls(int row)
{
    // Counts loads in progress; above 0, the text fields' change signals are not taken for edits.
    // A counter rather than a flag lets one load run inside another, and the rollback restores the
    // old value on every way out.
    const QScopedValueRollback<int> loading(m_loading, m_loading + 1);
    // Page controls need a page row; the site tab needs any row below the header. A page row
    // enables both, a site or folder row the site tab alone, and rows 0 and -1 neither. The row is
    // tested first, so IsDirectory is not asked about row -1.
    const bool pageRow = row > 0 && !LSTWebSites->IsDirectory(row);
    const bool belowHeader = row > 0;
    btnApply->setEnabled(pageRow);
    for (InstructionalSingleLineEditField *field : { txtTitle })
        field->clear();
    txtRevisit->clear();
    showRevisitAsWritten(QString());
    TxtDescription->clear();
    txtKeywords->clear();
    for (EnhancedCheckbox *box : { chkIndex, chkFollowAllLinks, chkLanguage, chkrevisit })
        box->SetValueNoAction(false);
    LSTImages->DeleteAllRows();
    LSTCustomTags->DeleteAllRows();
    for (QWidget *control : std::initializer_list<QWidget *> {
             txtTitle,   txtRevisit, TxtDescription, txtKeywords,       chkIndex,    chkFollowAllLinks, chkLanguage,
             chkrevisit, lbldays,    StaticText2,    txtOriginalTitle,  StaticText3, StaticText4,       Label3,
             Label4,     Label5,     popLanguage,    AddRemoveButtons1, LSTImages,   LSTCustomTags })
        control->setEnabled(pageRow);
    vtxtAnalytics->clear();
    vTxtHeadCode->clear();
    for (QWidget *control :
         std::initializer_list<QWidget *> { vtxtAnalytics, vTxtHeadCode, vApplyToEntireSite, vStaticText5,
                                            vLBLAnalytics, vLBLAnalytics1, vchkConvertTextBoxHTML, PBSelectFavicon })
        control->setEnabled(belowHeader);
    btnApplyAll->setEnabled(row >= 0);
    txtOriginalTitle->clear();
    // Dropped together with the fields, or the last page's picture and the last site's icon would
    // stay on screen under a new selection.
    m_imagePreview = QImage();
    m_favicon = QImage();
    CNVPicturePreview->Redraw();
    CVFavIcon->Redraw();
}

// Loads a record and makes it the new baseline; Revert uses it too, which throws away the edits in
// the tabs. The baseline is read back from the controls instead of taken from the loaded data, so
// that anything a control alters on the way in, such as line ends, does not look like an edit.
void WNDMain::LoadHTMLFile(const std::optional<PageRecord> &record)
{
    {
        const QScopedValueRollback<int> loading(m_loading, m_loading + 1);
        m_state.Show(record);
        fillTabs(record);
    }
    // What a load puts in the tabs is what edits are compared with.
    m_state.Loaded(EditedPageValues(), EditedSiteValues());
    setModified(false);
}

void WNDMain::fillTabs(const std::optional<PageRecord> &record)
{
    if (!record || !DBGlobals::MyDB)
        return;
    iwebDb &db = *DBGlobals::MyDB;
    // The site's values are loaded for page rows and folder rows alike; a negative id means there
    // is no site to load from. Folder rows stop right after this, as they have no page tags.
    if (record->siteId >= 0) {
        const SiteValues site = PageLoader::LoadSite(db, record->siteId);
        showSiteCode(site);
        m_favicon = site.favicon;
        CVFavIcon->Redraw();
    }
    if (!record->page || record->file.IsFolder())
        return;
    std::optional<EditorValues> page = PageLoader::LoadPage(db, record->file, record->pageId);
    // A page whose file is gone still shows what is stored; Apply then says where it was.
    if (!page) {
        page = PageLoader::LoadStored(db, record->pageId);
        tellUnreadableSet(record->file);
    }
    txtOriginalTitle->setText(page->originalTitle);
    showPageValues(*page);
}

// Expects the caller to have raised m_loading, as LoadHTMLFile and showLoadedAgain do. Without
// that, each setText would count as an edit, and the days field would clear the line set right
// after it.
void WNDMain::showPageValues(const EditorValues &page)
{
    txtTitle->setText(page.title);
    TxtDescription->setPlainText(page.description);
    txtKeywords->setPlainText(page.keywords);
    chkIndex->SetValueNoAction(page.index);
    chkFollowAllLinks->SetValueNoAction(page.follow);
    chkrevisit->SetValueNoAction(page.revisit);
    // Either the field or the line below shows the value, not both. An empty text or one that
    // IsRevisitDays accepts goes into the field; anything else is shown as written, and the field
    // stays empty.
    const bool days = page.revisitDays.isEmpty() || IsRevisitDays(page.revisitDays);
    txtRevisit->setText(days ? page.revisitDays : QString());
    showRevisitAsWritten(days ? QString() : page.revisitDays);
    chkLanguage->SetValueNoAction(page.languageOn);
    showLanguage(page.language);
    LSTCustomTags->DeleteAllRows();
    for (const auto &[name, content] : page.customTags)
        LSTCustomTags->AddRow(QStringList { name, content });
    LSTImages->DeleteAllRows();
    for (const auto &[source, altText] : page.images) {
        LSTImages->AddRow(QStringList { source, altText });
        // Marks a source whose images carry differing texts by keeping the text first shown as the
        // row's tag. EditedPageValues compares tag and cell: while they are equal the images keep
        // their own texts, and once the user types something else the new text is meant for all of
        // them.
        if (page.imagesWithOwnTexts.contains(source))
            LSTImages->SetRowTag(LSTImages->ListCount() - 1, altText);
    }
}

void WNDMain::showLanguage(const QString &code)
{
    // The row added for an earlier page's unknown code goes first, so there is at most one such
    // row. If no row holds the code "tlh", it becomes row 1, in front of the separator, and is
    // selected; its index is above 0, so EditedPageValues hands "tlh" back unchanged.
    if (m_ownLanguageRow) {
        m_ownLanguageRow = false;
        popLanguage->removeItem(1);
    }
    // No selection survives from the page before: a code no row holds is shown as it is, so that
    // Apply writes it back rather than another page's language or none.
    popLanguage->setCurrentIndex(-1);
    popLanguage->SelectRowTag(code);
    if (popLanguage->currentIndex() >= 0)
        return;
    popLanguage->insertItem(1, code, code);
    m_ownLanguageRow = true;
    popLanguage->setCurrentIndex(1);
}

void WNDMain::showRevisitAsWritten(const QString &value)
{
    // While this text is not empty, EditedPageValues returns it in place of the days field, so
    // Apply writes the page's own wording back. Ticking the box or typing a number clears it.
    m_revisitAsWritten = value;
    // On a line of its own, and a long text cut short: a page may hold any text there.
    constexpr qsizetype kShown = 60;
    // The cut leaves 60 characters with the ellipsis counted: a text of 80 shows its first 59 and
    // the mark. The tooltip holds the full text.
    const QString shown = value.size() > kShown ? value.left(kShown - 1) + u'\u2026' : value;
    lblRevisitAsWritten->setText(
        tr("The page says to revisit it \"%1\". Type a number of days to change that.").arg(shown));
    lblRevisitAsWritten->setToolTip(value);
    lblRevisitAsWritten->setVisible(!value.isEmpty());
}

// The favicon is not set here. fillTabs does that on its own, and showLoadedAgain keeps the
// current one, because a newly chosen favicon is stored at once and is not part of what Don't Save
// takes back.
void WNDMain::showSiteCode(const SiteValues &site)
{
    vtxtAnalytics->setPlainText(site.footerCode);
    vTxtHeadCode->setPlainText(site.headCode);
    vchkConvertTextBoxHTML->SetValueNoAction(site.convertHTML);
}

// Puts back the values of the last load without reading the page or the database again. When the
// site's code is kept and still differs, the state remains modified and Apply stays available for
// it.
void WNDMain::showLoadedAgain(bool keepSiteCode)
{
    {
        const QScopedValueRollback<int> loading(m_loading, m_loading + 1);
        showPageValues(m_state.LoadedPage());
        if (!keepSiteCode)
            showSiteCode(m_state.LoadedSite());
    }
    // As for a change taken back.
    if (!m_state.Modified())
        btnApply->setEnabled(m_applyBeforeEdits);
}

void WNDMain::tellUnreadableSet(const FolderItem &file)
{
    // Parses the file once more just to learn why it could not be shown. Only an unsupported
    // encoding is reported here; a page that loads, or that fails for another reason, ends without
    // a message. The charset is copied into the delayed call because the parser is gone by then.
    HTMLFileParser page;
    if (page.LoadFile(file) || page.encoding() != PageCodec::Encoding::Unsupported)
        return;
    // Told once the selection has settled: an alert inside the list's change would run its own loop there.
    const QString charset = page.charset();
    QTimer::singleShot(0, this, [this, charset] {
        EventGuard::Run([this, charset] {
            Alerts::Inform(Text::ReplacePlaceholders(PageApplier::kCharsetUnsupportedShown(), { charset }),
                           PageApplier::kCharsetUnsupportedShownExpl(), AlertIcon::Caution, this);
        });
    });
}

void WNDMain::setModified(bool modified)
{
    // Qt shows the mark where the title has "[*]" and hides it again when the flag is cleared.
    // Revert follows the same flag, so it is available exactly while there is something to take
    // back.
    setWindowModified(modified);
    btnRevert->setEnabled(modified);
}

void WNDMain::OptionChanged()
{
    // Nothing shown, nothing to apply an edit to.
    if (BatchRunning() || !m_state.Shown())
        return;
    // A change makes Apply available again, also after a write that failed; a change taken back
    // leaves Apply as it was before.
    const bool was = m_state.Modified();
    // The whole content is compared each time, not just the field that changed, so an edit can
    // also undo itself: typing a letter gives true, deleting it gives false. Apply's earlier state
    // is noted only on the step from unmodified to modified, since a later edit would find the
    // button already enabled by the first.
    const bool now = m_state.Update(EditedPageValues(), EditedSiteValues());
    if (now && !was)
        m_applyBeforeEdits = btnApply->isEnabled();
    if (now)
        btnApply->setEnabled(true);
    else if (was)
        btnApply->setEnabled(m_applyBeforeEdits);
    setModified(now);
}

void WNDMain::acceptShown()
{
    // Takes the tabs as they stand now and declares them applied, without loading anything again.
    // Call it only after the values were written or deliberately given up, as the edit mark is
    // gone afterwards.
    m_state.Update(EditedPageValues(), EditedSiteValues());
    m_state.ClearModified();
    // A row the user changed now sets its source's images each time, whatever text it holds.
    for (int row = 0; row < LSTImages->ListCount(); ++row) {
        // Clears the tag of a row whose text now counts for all images of its source. If it
        // stayed, changing "Cat" to "Dog", applying, and typing "Cat" again would match the old
        // tag and be taken for a row nobody touched.
        if (!m_state.LoadedPage().imagesWithOwnTexts.contains(LSTImages->Cell(row, 0)))
            LSTImages->SetRowTag(row, QVariant());
    }
    setModified(false);
}

// Collects what the tabs hold now, for comparing as well as for writing, so each new page control
// has to be read here. Values come back as shown, without checks; tag names are checked when the
// page is applied.
EditorValues WNDMain::EditedPageValues() const
{
    EditorValues values;
    values.title = txtTitle->GetText();
    values.description = TxtDescription->GetText();
    values.keywords = txtKeywords->GetText();
    values.index = chkIndex->isChecked();
    values.follow = chkFollowAllLinks->isChecked();
    values.revisit = chkrevisit->isChecked();
    values.revisitDays = m_revisitAsWritten.isEmpty() ? txtRevisit->text() : m_revisitAsWritten;
    // Language counts as on only if the box is ticked and a real row is chosen. The code itself is
    // returned even with the box off, so changing the language alone is still noticed as a
    // difference.
    values.languageOn = chkLanguage->isChecked() && popLanguage->currentIndex() > 0;
    values.language = popLanguage->currentIndex() > 0 ? popLanguage->currentData().toString() : QString();
    for (int row = 0; row < LSTCustomTags->ListCount(); ++row)
        values.customTags.emplace_back(LSTCustomTags->Cell(row, 0), LSTCustomTags->Cell(row, 1));
    for (int row = 0; row < LSTImages->ListCount(); ++row) {
        values.images.emplace_back(LSTImages->Cell(row, 0), LSTImages->Cell(row, 1));
        // A row whose images hold texts of their own leaves them so until the user changes its text.
        const QVariant shown = LSTImages->RowTag(row);
        if (shown.isValid() && shown.toString() == LSTImages->Cell(row, 1))
            values.imagesWithOwnTexts.append(LSTImages->Cell(row, 0));
    }
    return values;
}

SiteValues WNDMain::EditedSiteValues() const
{
    SiteValues values;
    values.footerCode = vtxtAnalytics->toPlainText();
    values.headCode = vTxtHeadCode->toPlainText();
    values.convertHTML = vchkConvertTextBoxHTML->isChecked();
    values.favicon = m_favicon;
    return values;
}

// Writes the values in the tabs to the given record, so the tabs must still hold that record's
// values even if the list's selection has moved on. showMessage allows alerts at all; with
// intoPage false the success and exclusion messages are left out, while failures and an invalid
// tag name are still told.
PageApplier::ApplyResult WNDMain::ApplyChanges(const PageRecord &record, bool showMessage, const QString &confirmation,
                                               bool intoPage)
{
    if (!DBGlobals::MyDB)
        return {};
    const PageApplier::ApplyResult result =
        PageApplier::ApplyChanges(*DBGlobals::MyDB, record, EditedSiteValues(), EditedPageValues());
    switch (result.status) {
    case PageApplier::ApplyResult::Saved:
        if (showMessage && intoPage) {
            // A confirmation of the caller's takes the place of the usual explanation.
            const QString text = mLocalization::kChangesHaveBeenApplied();
            // The usual text has a headline, a blank line and an explanation. With a confirmation
            // only the part before the blank line is kept and the confirmation follows, so inform
            // again finds a headline and an explanation.
            inform(confirmation.isEmpty() ? text : text.left(text.indexOf(u"\n\n"_s)) + u"\n\n"_s + confirmation, this);
        }
        acceptShown();
        break;
    // Edits are not accepted here, unlike after a save. btnApply_Action does that itself;
    // askToLeave goes by the returned result.
    case PageApplier::ApplyResult::Excluded:
        if (showMessage && intoPage)
            Alerts::Inform(PageApplier::kCannotOptimize(), PageApplier::kCannotOptimizeExpl(), AlertIcon::Caution,
                           this);
        break;
    case PageApplier::ApplyResult::SaveFailed:
        if (showMessage)
            Alerts::Inform(PageApplier::kPageNotSaved(), record.file.Name() + u": "_s + result.error, AlertIcon::Stop,
                           this);
        break;
    case PageApplier::ApplyResult::PageMissing:
        if (showMessage)
            Alerts::Inform(PageApplier::kPageNotSaved(), result.error, AlertIcon::Stop, this);
        break;
    case PageApplier::ApplyResult::InvalidTagName:
        // Shows the faulty tag: index 4 is the custom tags tab, and the row is selected before the
        // alert appears, so the user sees which name is meant. The edits stay unapplied.
        TabPanel1->setCurrentIndex(4);
        LSTCustomTags->SetListIndex(result.invalidTag);
        if (showMessage)
            Alerts::Inform(PageApplier::kInvalidTagName(), PageApplier::kInvalidTagNameExpl(), AlertIcon::Caution,
                           this);
        break;
    case PageApplier::ApplyResult::NotAPage:
        // A site or folder row holds only site values, and those are stored now.
        if (record.file.IsFolder() && record.siteId >= 0)
            acceptShown();
        break;
    }
    return result;
}

void WNDMain::btnApply_Action()
{
    if (!m_state.Shown())
        return;
    const PageApplier::ApplyResult result = ApplyChanges(*m_state.Shown(), true);
    // A second try on an excluded page would end the same way, so the tabs are accepted as they
    // are and the edit mark goes away. Leaving the page then asks no question about them.
    if (result.status == PageApplier::ApplyResult::Excluded) {
        acceptShown();
        return;
    }
    // A page that was not written keeps Apply and its edits, so that the user can try again.
    btnApply->setEnabled(result.status == PageApplier::ApplyResult::SaveFailed ||
                         result.status == PageApplier::ApplyResult::PageMissing ||
                         result.status == PageApplier::ApplyResult::InvalidTagName);
}

void WNDMain::btnRevert_Action()
{
    if (!m_state.Shown())
        return;
    // Copied, because LoadHTMLFile passes the record to m_state.Show, which replaces the very
    // record that Shown() refers to.
    const std::optional<PageRecord> record = m_state.Shown();
    LoadHTMLFile(record);
}

void WNDMain::LSTWebSites_CollapseRow(int row)
{
    if (BatchRunning())
        return;
    // The user chose to stay on a page whose row this collapse removed. Its folder is opened again
    // here, where clearing the selection below would empty the editor and lose the edits.
    if (m_restorePending) {
        restoreShownRow();
        return;
    }
    // The selected row itself collapsed (Left, a click on its triangle): it stays selected, so that
    // Right opens it again. A selection inside the collapsed rows is gone with them.
    if (row >= 0 && LSTWebSites->ListIndex() == row)
        return;
    LSTWebSites->SetListIndex(-1);
}

void WNDMain::LSTWebSites_WebsiteLoaded()
{
    // Nothing in the window lists the sites apart from the list itself; nothing to refill.
}

void WNDMain::chkrevisit_Action()
{
    // Switching the box either way drops the page's own wording in favour of days. Ticking it with
    // an empty field fills in 10. The final OptionChanged covers the switch itself, as the field
    // reports only a change of its text.
    showRevisitAsWritten(QString());
    if (chkrevisit->isChecked() && txtRevisit->text().isEmpty())
        txtRevisit->setText(u"10"_s);
    OptionChanged();
}

void WNDMain::AddRemoveButtons1_Add()
{
    // The row starts with a placeholder name that is opened for editing and fully selected, so
    // typing replaces it. The new row is an edit from the start, even if the user types nothing.
    LSTCustomTags->AddRow(QStringList { u"Name"_s, QString() });
    LSTCustomTags->EditCell(LSTCustomTags->ListCount() - 1, 0);
    if (QLineEdit *editor = LSTCustomTags->ActiveCell())
        editor->selectAll();
    OptionChanged();
}

void WNDMain::AddRemoveButtons1_Remove()
{
    LSTCustomTags->RemoveSingleRow(LSTCustomTags->ListIndex());
    OptionChanged();
}

void WNDMain::LSTCustomTags_CellAction(int row, int column)
{
    // An invalid name is warned about but stays in the cell and counts as an edit. Nothing wrong
    // reaches a page through it, since ApplyChanges ends with InvalidTagName for such a name.
    OptionChanged();
    if (column == 0 && !PageApplier::IsValidCustomTagName(LSTCustomTags->Cell(row, 0)))
        Alerts::Inform(PageApplier::kInvalidTagName(), PageApplier::kInvalidTagNameExpl(), AlertIcon::Caution, this);
}

void WNDMain::LSTImages_Change()
{
    const int row = LSTImages->ListIndex();
    if (row < 0)
        return;
    const FolderItem pageFile = m_state.Shown() ? m_state.Shown()->file : FolderItem();
    // Emptied first, so that a picture that is missing, outside the site or unreadable leaves a
    // blank preview instead of the one from the row selected before.
    m_imagePreview = QImage();
    if (FileCommands::FileIsOK(pageFile)) {
        // Pictures may sit above the page's folder (../Media/p.jpg), never above the site's.
        const FolderItem image =
            mURLs::ResolveRelativeURL(LSTImages->Cell(row, 0), pageFile, m_state.Shown()->siteFolder);
        if (!image.IsNil())
            m_imagePreview = previewPicture(image.Path(), m_state.Shown()->siteFolder.Path());
    } else {
        Alerts::Inform(kCantFindRoot(), QString(), AlertIcon::Caution, this);
    }
    CNVPicturePreview->Redraw();
}

void WNDMain::paintPreview(QPainter &g)
{
    drawCentred(g, m_imagePreview, CNVPicturePreview->size());
}

void WNDMain::paintFavicon(QPainter &g)
{
    drawCentred(g, m_favicon, CVFavIcon->size());
}

void WNDMain::vApplyToEntireSite_Action()
{
    // Record and site values are read before the question, so what gets stored is what stood in
    // the tabs when the button was pressed, whatever the save or the reload after the question
    // does to them.
    const std::optional<PageRecord> record = m_state.Shown();
    const SiteValues site = EditedSiteValues();
    // The site's code and switch are what this command stores and applies: only the shown page's
    // own edits are asked about, and nothing is stored until that question has been answered.
    if (!readyToReapply(true))
        return;
    if (record && record->siteId >= 0 && DBGlobals::MyDB) {
        iwebDb &db = *DBGlobals::MyDB;
        // The run works from the stored settings, so the three values must be in the database
        // before ApplyAllTagsWithTimer starts. acceptShown then clears the edit mark, and the
        // change of row at the start of the run asks nothing.
        db.SetConvertHTMLinTextBoxes(record->siteId, site.convertHTML);
        db.SetAnalyticsCode(record->siteId, site.footerCode);
        db.SetHeaderCode(record->siteId, site.headCode);
    }
    acceptShown();
    ApplyAllTagsWithTimer();
}

void WNDMain::PBSelectFavicon_Action()
{
    const FolderItem chosen = chooseFaviconFile ? chooseFaviconFile() : FolderItem();
    if (chosen.IsNil())
        return;
    const QImage picture = FaviconFile::ReadChosenFavicon(chosen);
    if (picture.isNull()) {
        Alerts::Inform(FaviconFile::kUnableToOpenImage(), FaviconFile::kUnableToOpenImageExpl(), AlertIcon::Caution,
                       this);
        return;
    }
    // Replaced only once the new picture has been read, so a failed choice keeps the old icon. The
    // choice goes to the database at once, without waiting for Apply; the icon file in the site's
    // folder is written by CreateFavIcon when publishing.
    m_favicon = picture;
    if (m_state.Shown() && m_state.Shown()->siteId >= 0 && DBGlobals::MyDB)
        DBGlobals::MyDB->SaveFaviconData(FaviconFile::ToPNG(m_favicon), m_state.Shown()->siteId);
    CVFavIcon->Redraw();
}

void WNDMain::CreateFavIcon()
{
    // Does nothing without a favicon or a shown site, which leaves an icon file already in the
    // folder alone. A failed write is reported but does not stop the publishing that called it.
    if (m_favicon.isNull() || !m_state.Shown() || m_state.Shown()->siteFolder.IsNil())
        return;
    QString error;
    if (!FaviconFile::WriteFaviconIco(m_favicon, m_state.Shown()->siteFolder, error))
        Alerts::Inform(FaviconFile::kFaviconNotWritten(), error, AlertIcon::Stop, this);
}

void WNDMain::btnApplyAll_Action()
{
    // The run puts the stored site settings into every page: a Save of them is in the pages after.
    if (readyToReapply(false, true))
        ApplyAllTagsWithTimer();
}

// The common gate for both re-apply commands. A run in progress refuses silently, a missing
// selection with an explanation, and the rest depends on the answer to the question about
// unapplied edits.
bool WNDMain::readyToReapply(bool pageEditsOnly, bool siteRunFollows)
{
    if (BatchRunning())
        return false;
    if (LSTWebSites->ListIndex() < 0) {
        Alerts::Inform(kSelectWebsiteToApply(), kSelectWebsiteToApplyExpl(), AlertIcon::Caution, this);
        return false;
    }
    // Edits of the shown page are asked about first rather than dropped.
    return askToLeave(pageEditsOnly, siteRunFollows);
}

void WNDMain::ApplyAllTagsWithTimer()
{
    const int siteRow = LSTWebSites->GetRootDirectoryRow(LSTWebSites->ListIndex());
    if (siteRow <= 0 || !DBGlobals::MyDB)
        return;
    const FolderItem siteFolder = LSTWebSites->GetFile(siteRow);
    const qint64 siteId = LSTWebSites->getWebSiteId(siteRow);
    auto batch = std::make_unique<ReapplyBatch>(
        *DBGlobals::MyDB, siteFolder, siteId,
        Preferences::StringValue(u"HTML_Extensions"_s, SiteFinder::kDefaultHTMLExtensions));
    // Prepare has to succeed before the list is disabled and the progress window opened. If it
    // fails the function returns with the window just as it was, and there is nothing to undo.
    if (!batch->Prepare()) {
        Alerts::Inform(
            ReapplyBatch::kFolderGone(),
            Text::ReplacePlaceholders(PageApplier::kPageNotFound(), { siteFolder.Name(), siteFolder.Path() }) +
                u"\n\n"_s + ReapplyBatch::kFolderGoneExpl(),
            AlertIcon::Caution, this);
        return;
    }
    // The list is shown as it was while the run goes on.
    ListBuffer = LSTWebSites->grab().toImage();
    LSTWebSites->setEnabled(false);
    // Selecting the site's row loads its values into the editor and gives endRun a fixed point:
    // the list is disabled during the run, so the selection is still there when it ends.
    LSTWebSites->SetListIndex(siteRow);
    userDidCancelled = false;
    setiTag(siteRow);
    m_batch = std::move(batch);
    WNDApplyAll *progress = WNDApplyAll::Instance(this);
    // At least 1, because a QProgressBar whose range is 0 to 0 shows an endless busy animation
    // instead of a value.
    progress->ProgApplyAll->setMaximum(std::max(1, m_batch->RowCount()));
    progress->ProgApplyAll->setValue(0);
    progress->ProgApplyAll->show();
    // Cancel only marks the batch. The tidying up is left to endRun, called from the timer, so the
    // batch is not destroyed while one of its steps may still be running.
    progress->onCancel = [this] {
        userDidCancelled = true;
        if (m_batch)
            m_batch->Cancel();
    };
    TMRApplyTags->start();
}

void WNDMain::TMRApplyTags_Action()
{
    // The batch can be gone while a tick is still on its way, for instance after the window began
    // to close; the timer is then simply stopped.
    if (!m_batch) {
        TMRApplyTags->stop();
        return;
    }
    const bool done = m_batch->Tick();
    if (WNDApplyAll *progress = WNDApplyAll::Existing()) {
        progress->ProgApplyAll->setValue(m_batch->Position());
        progress->txtFileName->SetFullText(m_batch->LastName());
        // Paints the progress window at once instead of leaving it to a later turn of the event
        // loop, so the name and the bar belong to the step just done.
        progress->repaint();
    }
    if (done)
        endRun(m_batch->Cancelled());
}

void WNDMain::endRun(bool cancelled)
{
    TMRApplyTags->stop();
    // Moved out of m_batch first, so the handlers that run below no longer find a batch, while the
    // local pointer keeps it alive for the summary at the end.
    std::unique_ptr<ReapplyBatch> batch = std::move(m_batch);
    if (WNDApplyAll *progress = WNDApplyAll::Existing())
        progress->CloseQuietly();
    ListBuffer = QImage();
    LSTWebSites->setEnabled(true);
    userDidCancelled = false;
    const int siteRow = LSTWebSites->GetRootDirectoryRow(LSTWebSites->ListIndex());
    // The shown values are those of before the run.
    m_state.Show(std::nullopt);
    if (siteRow > 0) {
        // Only the site's first level is listed again; the selected site row stays selected
        // through its own collapse.
        LSTWebSites->SetListIndex(siteRow);
        LSTWebSites->SetExpanded(siteRow, false);
        LSTWebSites->SetExpanded(siteRow, true);
    }
    // Clearing the selection empties the editor, and it also makes the next selection count as a
    // change. After a cancelled run the site's row is selected again just below; without this step
    // the row would already be current and nothing would load.
    LSTWebSites->SetListIndex(-1);
    if (cancelled) {
        // The site's values stand in the editor again.
        if (siteRow > 0)
            LSTWebSites->SetListIndex(siteRow);
        return;
    }
    // Three endings besides Cancel: the folder vanished, no page failed, or some did. The vanished
    // folder is tested first, because a run cut short that way may have no failed page and would
    // otherwise be reported as a success.
    if (batch->FolderGone())
        Alerts::Inform(ReapplyBatch::kFolderGone(), ReapplyBatch::kFolderGoneExpl() + u"\n\n"_s + batch->Summary(),
                       AlertIcon::Caution, this);
    else if (batch->Failures().isEmpty())
        inform(batch->Headline() + u"\n\n"_s + batch->Summary(), this);
    else
        Alerts::Inform(ReapplyBatch::kNotEveryPageUpdated(),
                       ReapplyBatch::kNotEveryPageUpdatedExpl() + u"\n\n"_s + batch->Summary(), AlertIcon::Caution,
                       this);
}

void WNDMain::TLBMainWindow1_Action(const QString &caption)
{
    if (caption.compare(u"Open Website"_s, Qt::CaseInsensitive) == 0) {
        LSTWebSites->AddNewWebsite();
    } else if (caption.compare(u"Publish"_s, Qt::CaseInsensitive) == 0) {
        // Publish nothing while a re-apply is half way through the pages.
        if (BatchRunning())
            return;
        // The root of the selected row is used, so publishing from any page or folder row sends
        // the whole site.
        const FolderItem folder = LSTWebSites->GetRootDirectory(LSTWebSites->ListIndex());
        if (folder.IsNil()) {
            Alerts::Inform(kSelectWebsiteToPublish(), kSelectWebsiteToPublishExpl(), AlertIcon::Caution, this);
            return;
        }
        // A site is selected, but its folder is gone: there is nothing to send, and edits could
        // not be written; they stay in the tabs.
        if (!FileCommands::FileIsOK(folder)) {
            Alerts::Inform(ReapplyBatch::kFolderGone(),
                           Text::ReplacePlaceholders(PageApplier::kPageNotFound(), { folder.Name(), folder.Path() }) +
                               u"\n\n"_s + ReapplyBatch::kFolderGoneExpl(),
                           AlertIcon::Caution, this);
            return;
        }
        // Edits not yet applied would be missing from what is sent: ask about them first.
        if (!askToLeave())
            return;
        // Comes after the question, so Cancel leaves the folder untouched, and before the publish
        // window gets the folder, so the icon file is already among the site's files.
        CreateFavIcon();
        WNDFinished::Instance()->ShowMe(folder, this);
    }
}

void WNDMain::TLBMainWindow1_DropDownMenuAction(const QString &entry)
{
    // A desktop style may add "&" shortcut marks to menu captions. They are taken out before
    // comparing, so "&Video Tutorials" still matches "Video Tutorials".
    const QString plain = QString(entry).remove(u'&');
    if (plain.compare(u"Video Tutorials"_s, Qt::CaseInsensitive) == 0)
        openURL(MakerSite::Page(u"/blog/2011/09/15/pagelark-instructions/"_s,
                                u"utm_source=pagelark&utm_medium=helpbutton&utm_campaign=freevideos"_s));
    else if (plain.compare(u"Step by Step SEO Video Course"_s, Qt::CaseInsensitive) == 0)
        openURL(MakerSite::Page(u"/educate.php"_s,
                                u"utm_source=pagelark&utm_medium=helpbutton&utm_campaign=pagelarkvideo"_s));
    else if (plain.compare(u"PDF Manual"_s, Qt::CaseInsensitive) == 0)
        if (showHelpManual)
            showHelpManual();
}

void WNDMain::ActionBar1_ButtonAction(ActionButton *button)
{
    if (!button)
        return;
    if (button->Identifier.compare(u"Add Web Site"_s, Qt::CaseInsensitive) == 0)
        LSTWebSites->AddNewWebsite();
    else if (button->Identifier.compare(u"Delete Web Site"_s, Qt::CaseInsensitive) == 0)
        DeleteWebSite();
}

void WNDMain::DeleteWebSite()
{
    const int row = LSTWebSites->ListIndex();
    // Only a site's own row can be removed. With a page, a subfolder or nothing selected there is
    // just a beep and no question about edits.
    if (row < 0 || !LSTWebSites->IsMainFolder(row)) {
        QApplication::beep();
        return;
    }
    // Unsaved edits are asked about first, whether the row is open or not; Cancel (or a save that
    // failed) keeps the edited page, and so its site. The site leaves the list: no word of putting
    // its settings into its pages later.
    if (!askToLeave(false, true))
        return;
    // Closing the site first takes its pages and folders off the list, so a single row is left to
    // remove. They stand below the site, so its row number stays the same.
    LSTWebSites->SetExpanded(row, false);
    // Asked again because the question and the collapse both run handlers that can change the
    // list. The selection is cleared before the row goes, which empties the editor while the list
    // is still intact.
    if (row < LSTWebSites->ListCount() && LSTWebSites->IsMainFolder(row)) {
        LSTWebSites->SetListIndex(-1);
        LSTWebSites->RemoveRow(row);
    }
}

bool WNDMain::_FileOpen_Action()
{
    LSTWebSites->AddNewWebsite();
    return true;
}

void WNDMain::TMRBanner_Action()
{
    // Switches between the two banners: from 0 the sum is 1, which is kept; from 1 it is 2, which
    // is over the limit and goes back to 0.
    m_bannerNum = m_bannerNum + 1 > 1 ? 0 : m_bannerNum + 1;
    Canvas1->Redraw();
}

void WNDMain::paintBanner(QPainter &g)
{
    const float factor = GeneralAppMethods::ScalingFactor(this);
    const QString name = m_bannerNum == 0 ? u"Loomstead Banner 1.jpg"_s : u"Loomstead Banner 2.jpg"_s;
    const FolderItem file = Resources::GetFile(name, u"Banners"_s, factor > 1, false);
    const QImage picture = file.Exists() ? QImage(file.Path()) : QImage();
    if (picture.isNull()) {
        // The timer repaints the banner every two seconds, so without this flag a missing picture
        // would add a line to the log each time. The flag covers both banners: only the first one
        // found missing is named.
        if (!m_bannerMissingLogged)
            RuntimeExceptionPlus::DebugLog(u"The banner picture \""_s + name + u"\" is missing."_s);
        m_bannerMissingLogged = true;
        return;
    }
    // The scale follows the name of the file actually found, not the screen, since the two may
    // differ. An "@2x" picture of 1200 by 146 is drawn at 600 by 73, and another picture at its
    // own size.
    const qreal ratio = file.Name().contains(u"@2x"_s) ? 2.0 : 1.0;
    const int w = int(picture.width() / ratio);
    const int h = int(picture.height() / ratio);
    const int x = (Canvas1->width() - w) / 2;
    const int y = (Canvas1->height() - h) / 2;
    g.drawImage(QRect(x, y, w, h), picture);
    g.setPen(QColor(0xC0, 0xC0, 0xC0));
    // Leaves one pixel of space around the picture. For a picture 600 wide at x 100, covering 100
    // to 699, the lines fall on 98 and on 98 + 603 = 701, as drawRect puts its right line at x
    // plus width.
    g.drawRect(x - 2, y - 2, w + 3, h + 3);
}

void WNDMain::Canvas1_MouseUp()
{
    openURL(MakerSite::Page(u"/"_s, u"utm_source=pagelark&utm_medium=banner&utm_campaign=loomstead"_s));
}
