/*
 * Sends alerts to one installed implementation, kept in a shared pointer that g_mutex guards. With
 * none installed, the first use creates one that logs and answers Action. The scoped recorder
 * swaps in its own implementation and puts the earlier one back when destroyed.
 */
#include "framework/Alerts.h"

#include <QDebug>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

class LoggingAlerts : public Alerts
{
public:
    AlertButton Show(const AlertRequest &request) override
    {
        qWarning().noquote() << "Alert:" << request.message << "-" << request.explanation
                             << (request.details.isEmpty() ? QString() : u"- "_s + request.details);
        return AlertButton::Action;
    }
};

QMutex g_mutex;
std::shared_ptr<Alerts> g_current;

std::shared_ptr<Alerts> current()
{
    QMutexLocker lock(&g_mutex);
    if (!g_current)
        g_current = std::make_shared<LoggingAlerts>();
    return g_current;
}

} // namespace

Alerts &Alerts::Current()
{
    // The shared pointer in g_current keeps the object alive until the next Install.
    return *current();
}

void Alerts::Install(std::shared_ptr<Alerts> alerts)
{
    QMutexLocker lock(&g_mutex);
    // After a null is installed, the next current() creates a logging implementation again.
    g_current = std::move(alerts);
}

void Alerts::Inform(const QString &message, const QString &explanation, AlertIcon icon, QObject *parent)
{
    AlertRequest request;
    request.message = message;
    request.explanation = explanation;
    request.icon = icon;
    request.parent = parent;
    Current().Show(request);
}

AlertButton RecordingAlerts::Show(const AlertRequest &request)
{
    shown.append(request);
    if (answers.empty())
        return AlertButton::Action;
    // Answers are used up from the front: with only Cancel queued, the first alert gets Cancel and
    // the second Action.
    const AlertButton answer = answers.front();
    answers.pop_front();
    return answer;
}

// current() never returns null, so there is always something to restore. Nested scopes must end in
// reverse order.
ScopedRecordingAlerts::ScopedRecordingAlerts()
    : m_recorder(std::make_shared<RecordingAlerts>())
    , m_previous(current())
{
    Alerts::Install(m_recorder);
}

ScopedRecordingAlerts::~ScopedRecordingAlerts()
{
    Alerts::Install(m_previous);
}
