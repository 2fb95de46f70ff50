#pragma once

// Readable Qt values in test failure messages; included into every test source by the build.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &value, std::ostream *out)
{
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QByteArray &value, std::ostream *out)
{
    *out << "QByteArray(\"" << value.toStdString() << "\")";
}

inline void PrintTo(const QStringList &value, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < value.size(); ++i)
        *out << (i ? ", " : "") << '"' << value.at(i).toStdString() << '"';
    *out << '}';
}
