/*
 * Carries an error's message and number; what() keeps its text in the object, so the pointer lasts
 * until the next call or destruction.
 */
#include "framework/RuntimeException.h"

using namespace Qt::StringLiterals;

RuntimeException::RuntimeException(QString message, int errorNumber)
    : m_message(std::move(message))
    , m_errorNumber(errorNumber)
{
}

const char *RuntimeException::what() const noexcept
{
    m_what = (TypeName() + u": "_s + m_message).toUtf8();
    return m_what.constData();
}
