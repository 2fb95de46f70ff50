#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

// Every alert of the program goes through one injectable interface, so that code without widgets
// can ask the user and tests never block on a dialog. The application installs a message-box
// implementation; tests install RecordingAlerts.
enum class AlertIcon { Note, Caution, Stop, Question };
enum class AlertButton { Action, Cancel, Alternate };

struct AlertRequest
{
    QString message; // the headline
    QString explanation; // the smaller text below it
    QString details; // for those who want to know more (a library's own message), behind Show Details
    AlertIcon icon = AlertIcon::Caution;
    QString actionCaption; // empty: "OK"
    QString cancelCaption; // shown when showCancel; empty: "Cancel"
    QString alternateCaption; // shown when not empty
    bool showCancel = false;
    // What Escape and the close button answer. Cancel: the Cancel button when shown, else the only
    // button, else the alert closes unanswered (Cancel). Alternate suits a "No".
    AlertButton escapeAnswer = AlertButton::Cancel;
    QObject *parent = nullptr; // a window: modal to that window; none: modal to the application
};

class Alerts
{
public:
    virtual ~Alerts() = default;
    virtual AlertButton Show(const AlertRequest &request) = 0;

    // The installed implementation; without one, alerts are only logged and answered with Action.
    static Alerts &Current();
    static void Install(std::shared_ptr<Alerts> alerts);

    // Shortcut for a plain alert with an OK button.
    static void Inform(const QString &message, const QString &explanation = {}, AlertIcon icon = AlertIcon::Caution,
                       QObject *parent = nullptr);
};

// Records every alert and answers from a queue (Action when the queue is empty).
class RecordingAlerts : public Alerts
{
public:
    AlertButton Show(const AlertRequest &request) override;

    QList<AlertRequest> shown;
    std::deque<AlertButton> answers;
};

// Installs a RecordingAlerts for the lifetime of the object and restores the previous one after.
class ScopedRecordingAlerts
{
public:
    ScopedRecordingAlerts();
    ~ScopedRecordingAlerts();
    Q_DISABLE_COPY(ScopedRecordingAlerts)

    RecordingAlerts &operator*() { return *m_recorder; }
    RecordingAlerts *operator->() { return m_recorder.get(); }

private:
    std::shared_ptr<RecordingAlerts> m_recorder;
    std::shared_ptr<Alerts> m_previous;
};
