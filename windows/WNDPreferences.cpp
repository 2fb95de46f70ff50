/*
 * Lists the stored rules and turns adding, editing and removing into changes of rows and rule
 * objects. Each rule travels as a shared pointer in the tag of its row's second cell: loading puts
 * it there, RuleAt() fetches it, and closing gathers the tags into a new array for the settings.
 * Adding and editing both run a WNDFilterRules dialog and copy its control values only after OK.
 * An edit changes the rule object in place, while added and removed rows reach the settings only
 * on closing.
 */
#include "windows/WNDPreferences.h"

#include "app/FileFilter.h"
#include "app/Preferences.h"
#include "app/TransportableArray.h"
#include "app/ui/MenuHandlers.h"
#include "controls/AddRemoveButtons.h"
#include "controls/MegaListbox.h"
#include "framework/EventGuard.h"
#include "framework/ui/WindowKeys.h"
#include "windows/SecondaryWindows.h"
#include "windows/WNDFilterRules.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

// Lets a QVariant hold the shared pointer. The cell tag then shares ownership, so a new rule stays
// alive as long as its row does.
Q_DECLARE_METATYPE(std::shared_ptr<FileFilter>)

QPointer<WNDPreferences> WNDPreferences::s_instance;

WNDPreferences *WNDPreferences::Instance()
{
    // The window deletes itself on closing, which empties the pointer; the next call builds a
    // fresh window that reads the settings again.
    if (!s_instance)
        s_instance = new WNDPreferences();
    return s_instance;
}

WNDPreferences *WNDPreferences::Existing()
{
    return s_instance;
}

WNDPreferences::WNDPreferences()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Preferences"));
    setFixedSize(545, 244);
    // A plain QWidget, unlike a QDialog, does not react to Escape by itself.
    WindowKeys::CloseOnEscape(this);

    StaticText1 = new QLabel(tr("Do not optimize documents that meet these conditions;"), this);
    SecondaryWindows::UseSmallFont(StaticText1);

    LSTFileFilters = new MegaListbox(this);
    LSTFileFilters->SetColumnCount(2);
    LSTFileFilters->SetColumnWidths(u"20,*"_s);
    LSTFileFilters->SetHasHeading(true);
    LSTFileFilters->SetHeading(0, u" "_s);
    LSTFileFilters->SetHeading(1, tr("Condition"));
    LSTFileFilters->SetDefaultRowHeight(20);
    LSTFileFilters->setFont(StaticText1->font());
    LSTFileFilters->UseAlternateRows = true;
    LSTFileFilters->EvenColor = 0xEDF3FE;
    LSTFileFilters->OddColor = 0xFFFFFF;
    LSTFileFilters->UseGradient = false;
    LSTFileFilters->drawRowBorders = false;
    LSTFileFilters->EnableTypeSelection = false;
    // Must be set before EnsureOpen() at the end of the constructor, which leads to this callback;
    // set later, the list would start empty.
    LSTFileFilters->onOpen = [this] { LSTFileFilters_Open(); };
    LSTFileFilters->onDoubleClick = [this](int row) { LSTFileFilters_DoubleClick(row); };

    AddRemoveButtons1 = new AddRemoveButtons(this);
    AddRemoveButtons1->onAdd = [this] { AddRemoveButtons1_Add(); };
    AddRemoveButtons1->onRemove = [this] { AddRemoveButtons1_Remove(); };

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 20);
    grid->addWidget(StaticText1, 0, 0);
    grid->addWidget(LSTFileFilters, 1, 0);
    grid->addWidget(AddRemoveButtons1, 2, 0, Qt::AlignRight);
    // Spare height goes to the list alone.
    grid->setRowStretch(1, 1);

    MenuHandlers::AddMenuHandler(
        u"FileCloseWindow"_s, [this] { return _FileCloseWindow_Action(); }, this);
    // The rules are read while the window is made, not at its first show.
    LSTFileFilters->EnsureOpen();
}

WNDPreferences::~WNDPreferences()
{
    // Removes the handler that captures this window, which would otherwise be called after its
    // deletion.
    MenuHandlers::RemoveMenuHandlers(this);
}

// Gives the row's own object and not a copy, so changes made through the result alter the listed
// rule.
std::shared_ptr<FileFilter> WNDPreferences::RuleAt(int row) const
{
    // Covers the -1 of an empty selection, so callers can pass ListIndex() unchecked.
    if (row < 0 || row >= LSTFileFilters->ListCount())
        return nullptr;
    const QVariant tag = LSTFileFilters->CellTag(row, 1);
    if (!tag.canConvert<std::shared_ptr<FileFilter>>())
        return nullptr;
    return tag.value<std::shared_ptr<FileFilter>>();
}

// Writes the rule into a row, a new one for -1 or the given one after an edit. The display text is
// a snapshot, so this has to run again whenever the rule changes.
void WNDPreferences::AddFileFilter(const std::shared_ptr<FileFilter> &rule, int row)
{
    if (row == -1) {
        LSTFileFilters->AddRow(QStringList { QString(), QString() });
        row = LSTFileFilters->LastIndex();
    }
    LSTFileFilters->SetCell(row, 1, rule->GetDisplayString());
    LSTFileFilters->SetCellTag(row, 1, QVariant::fromValue(rule));
}

void WNDPreferences::LSTFileFilters_Open()
{
    const TransportableItemPtr stored = Preferences::ObjectValue(u"FileFilters"_s);
    // A missing value or one of another type gives null and leaves the list empty.
    const auto rules = std::dynamic_pointer_cast<TransportableArray>(stored);
    if (!rules)
        return;
    for (int index = 0; index < rules->Count(); ++index) {
        // Items that are not FileFilter objects get no row. As closing stores only what the rows
        // hold, they drop out of the settings then.
        if (auto rule = std::dynamic_pointer_cast<FileFilter>(rules->Item(index)))
            AddFileFilter(rule, -1);
    }
}

void WNDPreferences::AddRemoveButtons1_Add()
{
    // The editor lives on the stack, so its controls must be read before this method returns.
    WNDFilterRules editor(this);
    editor.ShowModalWithin(this);
    // An empty condition would match every file: it makes no rule.
    if (!editor.OK || editor.txtCondition->text().trimmed().isEmpty())
        return;
    auto rule = std::make_shared<FileFilter>();
    // The combo box indexes are stored as they are: File Name, contains and "tmp" give Filter 0,
    // Condition 1 and ConditionText "tmp". The text is kept untrimmed.
    rule->Condition = editor.popCondition->currentIndex();
    rule->Filter = editor.popFilter->currentIndex();
    rule->ConditionText = editor.txtCondition->text();
    AddFileFilter(rule, -1);
}

void WNDPreferences::LSTFileFilters_DoubleClick(int)
{
    // The selected row is used and not the one passed in. Without a rule there the double-click
    // does nothing.
    const int row = LSTFileFilters->ListIndex();
    const std::shared_ptr<FileFilter> rule = RuleAt(row);
    if (!rule)
        return;
    WNDFilterRules editor(this);
    // The controls are preset before the dialog is shown. Setting the text also fires its change
    // handler, which enables OK for a non-blank condition.
    editor.popCondition->setCurrentIndex(rule->Condition);
    editor.popFilter->setCurrentIndex(rule->Filter);
    editor.txtCondition->setText(rule->ConditionText);
    editor.ShowModalWithin(this);
    // Cancelling or leaving an empty condition keeps the old rule; it does not delete it.
    if (!editor.OK || editor.txtCondition->text().trimmed().isEmpty())
        return;
    rule->Condition = editor.popCondition->currentIndex();
    rule->Filter = editor.popFilter->currentIndex();
    rule->ConditionText = editor.txtCondition->text();
    AddFileFilter(rule, row);
}

void WNDPreferences::AddRemoveButtons1_Remove()
{
    // Only the row goes; the stored array stays as it is until the window closes.
    const int row = LSTFileFilters->ListIndex();
    if (row >= 0)
        LSTFileFilters->RemoveSingleRow(row);
}

void WNDPreferences::Event_Close()
{
    // Builds a new array in row order, so the list decides both which rules are stored and their
    // sequence. With no rows an empty array replaces the old one.
    auto rules = std::make_shared<TransportableArray>();
    for (int row = 0; row < LSTFileFilters->ListCount(); ++row) {
        if (auto rule = RuleAt(row))
            rules->Append(rule);
    }
    Preferences::SetObjectValue(u"FileFilters"_s, rules);
    Preferences::Save();
}

bool WNDPreferences::_FileCloseWindow_Action()
{
    close();
    return true;
}

void WNDPreferences::closeEvent(QCloseEvent *event)
{
    if (!m_stored) {
        // Set before storing, so a further close event, even one arriving during the save, does
        // not write the settings again.
        m_stored = true;
        EventGuard::Run([this] { Event_Close(); });
    }
    QWidget::closeEvent(event);
}
