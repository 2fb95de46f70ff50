#pragma once

#include <QLabel>

// A one-line label for paths and file names: when its text is wider than the label, the middle
// gives way to "…" so that both ends stay readable; the whole text is its tool tip.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void SetFullText(const QString &text);
    const QString &FullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShownText();

    QString m_fullText;
};
