#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class SessionWin;

// What the remote folder browser's connection is doing, with an Abort button; modal to the browser.
class ProgressWin : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressWin(QWidget *parent = nullptr);
    void Set(SessionWin *owner);
    void Update(const QString &task, const QString &message);
    void Transfer(double bytesDone, double bytesTotal, double bytesThisChunk);
    // Hides the sheet and clears it for the next report.
    void HideSheet();

    QLabel *TaskField = nullptr;
    QLabel *ProgressField = nullptr;
    QProgressBar *TransferBar = nullptr;
    QLabel *TransferDetails = nullptr;
    QPushButton *AbortButton = nullptr;

protected:
    void reject() override;

private:
    SessionWin *Parent = nullptr;
};

// One failure of the browser: a caution icon, a bold title, a message and OK; modal to the browser.
class ErrorWin : public QDialog
{
    Q_OBJECT
public:
    explicit ErrorWin(QWidget *parent = nullptr);
    void Set(QWidget *parent, const QString &title, const QString &message);

    QLabel *TitleField = nullptr;
    QLabel *MessageField = nullptr;
    QPushButton *OKButton = nullptr;
};
