#pragma once

#include "controls/ActionButton.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// A thin owner-drawn strip under a list with picture buttons laid out from either edge and an
// optional resize thumb at its right end, which widens or narrows the bar between Minimum and
// Maximum and makes registered neighbour controls follow.
class ActionBar : public QWidget
{
    Q_OBJECT
public:
    explicit ActionBar(QWidget *parent = nullptr);
    ~ActionBar() override;
    Q_DISABLE_COPY(ActionBar)

    // Events: override, or set the matching handler.
    virtual void Open();
    virtual void ButtonAction(ActionButton *button);
    virtual void ControlsResized(int delta);
    std::function<void()> onOpen;
    std::function<void(ActionButton *)> onButtonAction;
    std::function<void(int)> onControlsResized;

    // The bar keeps the button for its life.
    ActionButton *AddButton(std::unique_ptr<ActionButton> button);
    ActionButton *InTab(int x) const;
    ActionButton *GetButtonByIdentifier(const QString &id) const;
    // The button that Space presses while the bar has the keyboard focus; null without buttons.
    ActionButton *KeyButton() const;
    int ButtonCount() const { return int(m_buttons.size()); }
    void DrawActionBar(QPainter &g);
    void SetResizerPic(const QImage &picture) { ResizerImage = picture; }

    // Followers of the thumb.
    void AddControl(QWidget *control, bool adjustWidth, bool keepCenter);
    void CollectNearbyControls(int top, int bottom);
    int FollowerCount() const { return int(m_followers.size()); }

    // The open step; runs once, at the first show unless called before.
    void OpenControl();

    // The mouse, in the bar's coordinates. MouseDown answers whether the press is tracked.
    bool MouseDown(int x, int y);
    void MouseDrag(int x, int y);
    void MouseUp(int x, int y);
    void MouseMove(int x, int y);
    void MouseExit();

    ActionButton *ButtonPressed = nullptr;
    bool IncludeResizer = false;
    int Minimum = 0;
    int Maximum = 0;
    int AnchorOffset = 0;
    bool DontDrawRightBorder = false;
    QImage ActionBarBackground;
    bool isRetina = false;
    int DrawStyle = 0;
    int ButtonStartLeft = 0;
    int ButtonBuffer = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    int mLastX = 0;
    int mLastY = 0;
    QImage ResizerImage;

private:
    struct Follower
    {
        QPointer<QWidget> control;
        bool adjustWidth = false;
        bool keepCenter = false;
    };
    void ResizeControls(int delta);
    void drawFace(QPainter &g, const QImage &face, int x, int y) const;

    std::vector<std::unique_ptr<ActionButton>> m_buttons;
    std::size_t m_keyButton = 0;
    std::vector<Follower> m_followers;
    bool DoResize = false;
    bool m_tracking = false;
    bool m_opened = false;
    bool m_splitterCursor = false;
};
