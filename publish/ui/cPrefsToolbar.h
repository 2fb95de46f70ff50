#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

// A row of items, each a picture above a title, of which exactly one is selected. A press and a
// release on the same item select it and raise ItemSelected. Draws itself; takes no keyboard focus.
class cPrefsToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit cPrefsToolbar(QWidget *parent = nullptr);

    void AddItem(const QString &title, const QImage &picture);
    // By title: equal ignoring case, else the first title that begins with it, else item 0.
    void SelectItem(const QString &title);
    void SelectItem(int index);
    int SelectedIndex() const { return iSelectedIndex; }
    int Count() const { return int(sItemTitle.size()); }
    QString Title(int index) const { return sItemTitle.value(index); }
    int ItemX(int index) const { return iItemX.at(size_t(index)); }
    int ItemWidth(int index) const { return iItemW.at(size_t(index)); }
    // -1 outside every item; both edges belong to the item.
    int ItemAtXY(int x, int y) const;
    bool ItemDown() const { return bItemDown; }

    // The mouse, in the control's coordinates (the mouse events call these).
    bool Press(int x, int y);
    void Drag(int x, int y);
    void Release(int x, int y);

    // (index, title, by the user)
    std::function<void(int, const QString &, bool)> onItemSelected;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void RefreshItem(int index);
    QFont ItemFont() const;
    bool HighResolution() const;

    std::vector<QImage> pItemImage;
    QStringList sItemTitle;
    std::vector<int> iItemX;
    std::vector<int> iItemW;
    std::vector<int> iItemSW;
    int iLastX = 4;
    int iSelectedIndex = 0;
    int iMouseAtItem = -1;
    bool bItemDown = false;
};
