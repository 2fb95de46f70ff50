#pragma once

#include <QComboBox>
#include <QVariant>

#include <functional>

// A pop-up menu that tells a choice made by the user (with the mouse, the keyboard or the wheel)
// from a change made by code, remembers the index selected before the current change, and selects
// a row by its text or its row tag (the item data).
class EnhancedPopup : public QComboBox
{
    Q_OBJECT
public:
    explicit EnhancedPopup(QWidget *parent = nullptr);

    virtual void Change();
    virtual void UserSelected();
    // The mouse on the control, in its coordinates. A press that MouseDown answers true for is
    // the owner's: the menu stays closed and the release comes to MouseUp.
    virtual bool MouseDown(int x, int y);
    virtual bool MouseUp(int x, int y);
    std::function<void()> onChange;
    std::function<void()> onUserSelected;
    std::function<bool(int, int)> onMouseDown;
    std::function<bool(int, int)> onMouseUp;

    void SelectText(const QString &text);
    void SelectRowTag(const QString &tag);
    void SelectRowTagVariant(const QVariant &tag);
    void SelectRowTagInt64(qint64 tag);

    bool UserMouseDown = false;
    // The index as it stood after the last change; during a change's handlers, the one before.
    int LastSelectedIndex = -1;

    void showPopup() override;
    void hidePopup() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void selectionChanged();
    void selectFirst(const std::function<bool(int)> &matches);

    bool m_pressTaken = false;
};
