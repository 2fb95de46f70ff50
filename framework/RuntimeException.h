#pragma once

#include <QString>

#include <exception>

// Runtime errors of the whole program. A catch block that cannot handle one adds a breadcrumb
// (RuntimeExceptionPlus::Cascade) and rethrows the same object; the trail travels inside it.
class RuntimeException : public std::exception
{
public:
    explicit RuntimeException(QString message = {}, int errorNumber = 0);

    const char *what() const noexcept override;

    const QString &Message() const { return m_message; }
    int ErrorNumber() const { return m_errorNumber; }

    const QString &Trail() const { return m_trail; }
    void SetTrail(const QString &trail) { m_trail = trail; }

    // The class name, as the error report shows it.
    virtual QString TypeName() const { return QStringLiteral("RuntimeException"); }
    // Throws a copy of this object with its dynamic type.
    [[noreturn]] virtual void Raise() const { throw *this; }

private:
    QString m_message;
    int m_errorNumber = 0;
    QString m_trail;
    mutable QByteArray m_what;
};

#define PAGELARK_EXCEPTION(Name)                                                                                       \
    class Name : public RuntimeException                                                                               \
    {                                                                                                                  \
    public:                                                                                                            \
        using RuntimeException::RuntimeException;                                                                      \
        QString TypeName() const override { return QStringLiteral(#Name); }                                            \
        [[noreturn]] void Raise() const override { throw *this; }                                                      \
    };

// The framework's error kinds.
PAGELARK_EXCEPTION(NilObjectException)
PAGELARK_EXCEPTION(OutOfBoundsException)
PAGELARK_EXCEPTION(IOException)
PAGELARK_EXCEPTION(KeyNotFoundException)
PAGELARK_EXCEPTION(TypeMismatchException)
PAGELARK_EXCEPTION(InvalidArgumentException)
PAGELARK_EXCEPTION(UnsupportedOperationException)
PAGELARK_EXCEPTION(UnsupportedFormatException)
