#pragma once

#include "controls/MegaListbox.h"
#include "site/cListItem.h"

#include <QImage>
#include <QVariant>

#include <memory>

// The record behind a row, held in the cell tag of its column 0.
Q_DECLARE_METATYPE(std::shared_ptr<cListItem>)

// A list whose rows are grouped under header rows, like a side bar's source list: a header is a
// caption in capitals that the user can neither click nor keep selected; other rows are drawn with
// a shadowed text at an inset of 32 points, leaving room on the left for a subclass's icon.
class cLSTLibraryList : public MegaListbox
{
    Q_OBJECT
public:
    explicit cLSTLibraryList(QWidget *parent = nullptr);

    // Events of this class (besides Open and Change, passed on from the base).
    virtual void ItemDoubleClicked(int row);
    virtual void ItemClicked(int row);
    virtual bool CelltextPaint(QPainter &g, int x, int y, int row, int column);
    std::function<void(int)> onItemDoubleClicked;
    std::function<void(int)> onItemClicked;
    std::function<bool(QPainter &, int, int, int, int)> onCelltextPaint;

    void AddHeader(const QString &text);
    bool IsHeader(int row) const;
    void addItem(const QString &text, bool underHeader);
    void removeItem(int row);
    void AddToHeader(const QString &header, const QString &text, const QVariant &tag);
    bool HasHeader(const QString &header) const;
    void GetHeaderItems(const QString &header, QStringList &texts, QList<QVariant> &tags) const;
    void doEditCell(int row, int column) override;
    void RemoveSingleRow(int row) override;

    // The record of a row; null when its cell tag holds none.
    std::shared_ptr<cListItem> Record(int row) const;
    void SetRecord(int row, const std::shared_ptr<cListItem> &record);

    // The handlers of the base's events.
    void Open() override;
    void Change() override;
    bool CellTextPaint(QPainter &g, int row, int column, int x, int y) override;
    bool CellBackgroundPaint(QPainter &g, int row, int column) override;
    void PreBackGroundPaint(QPainter &g, int row, int column) override;
    bool MouseDown(int x, int y) override;
    void DoubleClick(int row) override;
    void Close() override { }
    void MouseDrag(int, int) override { }

protected:
    // Whether an ordinary row's text is drawn bold.
    virtual bool RowIsBold(int row) const;

private:
    int LastSelectedIndex = -1;
    QImage webPageIcon;
    QImage webPageIconRetina;
};
