#pragma once

#include <QLabel>

#include <functional>

// A label that behaves as a link to the address in sURL: blue and underlined at rest, darker under
// the pointer, lighter while pressed; a release inside the label opens the address. Black and inert
// while sURL is empty.
class LinkText : public QLabel
{
    Q_OBJECT
public:
    explicit LinkText(QWidget *parent = nullptr);
    explicit LinkText(const QString &text, QWidget *parent = nullptr);

    virtual void Open();
    std::function<void()> onOpen;

    QString sURL() const { return msURL; }
    void sURL(const QString &url);

    QColor TextColor() const;
    // The open step; runs once, at the first show unless called before.
    void OpenControl();

    // The mouse, in the label's coordinates. MouseDown answers whether the release is wanted.
    void MouseEnter();
    void MouseExit();
    bool MouseDown(int x, int y);
    void MouseUp(int x, int y);

protected:
    // Opens the address with the desktop's handler.
    virtual void OpenURL(const QString &url);

    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isLive() const { return !msURL.isEmpty(); }
    void setStyle(const QColor &colour, bool underline);

    QString msURL;
    bool m_opened = false;
    bool m_pressed = false;
};
