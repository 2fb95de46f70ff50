#pragma once

#include <QWidget>

// The application's icon with its mask applied, drawn into the top-left 64 x 64 points.
class cAppIcon : public QWidget
{
    Q_OBJECT
public:
    explicit cAppIcon(QWidget *parent = nullptr);

    // The open step: draws the icon's mask picture into the shared icon's mask.
    void OpenControl();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};
