#pragma once

#include <QWidget>

#include <functional>

// A joined pair of buttons under a list: plus on the left (columns 1 to 22), minus on the right
// (23 to the width). Each segment can be enabled on its own; the control is always 45 x 22.
// A press raises Add or Remove only when released over the segment where it began, so a click that
// slips onto the other segment does nothing.
class AddRemoveButtons : public QWidget
{
    Q_OBJECT
public:
    explicit AddRemoveButtons(QWidget *parent = nullptr);
    Q_DISABLE_COPY(AddRemoveButtons)

    virtual void Add();
    virtual void Remove();
    virtual void Open();
    virtual void MouseDown(int x, int y, int button);
    std::function<void()> onAdd;
    std::function<void()> onRemove;
    std::function<void()> onOpen;
    std::function<void(int, int, int)> onMouseDown;

    bool AddEnabled() const { return mAddEnabled; }
    void AddEnabled(bool value);
    bool RemoveEnabled() const { return mRemoveEnabled; }
    void RemoveEnabled(bool value);
    void PushAdd() { Add(); }
    void PushRemove() { Remove(); }

    void Update(QPainter &g);
    // The open step; runs once, at the first show unless called before.
    void OpenControl();

    // The mouse, in the control's coordinates.
    void Press(int x, int y);
    void Drag(int x, int y);
    void Release(int x, int y);
    // The segment drawn pressed: 0 none, 1 plus, 2 minus.
    int PressedSegment() const { return mButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The enabled segment under x, ignoring y: 0 none, 1 plus, 2 minus.
    int segmentAt(int x) const;

    int mButton = 0;
    int m_pressedOn = 0;
    bool mAddEnabled = false;
    bool mRemoveEnabled = false;
    bool m_opened = false;
};
