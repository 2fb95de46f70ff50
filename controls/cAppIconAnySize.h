#pragma once

#include <QImage>
#include <QWidget>

// The icon the desktop shows for the application, as a square as wide as the control, fetched at
// twice the size on high-resolution displays.
class cAppIconAnySize : public QWidget
{
    Q_OBJECT
public:
    explicit cAppIconAnySize(QWidget *parent = nullptr);

    void OpenControl();
    // The application's icon at `edge` pixels: the desktop theme's "pagelark" icon, else our own.
    static QImage ApplicationIcon(int edge);

    bool isRetina = false;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};
