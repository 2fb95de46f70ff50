/*
 * Steps forward through rows held in memory and gives fields of the current row by position or by
 * name. Reading past the end throws OutOfBoundsException.
 */
#include "sitedb/RecordSet.h"

#include "framework/RuntimeException.h"

RecordSet::RecordSet(QStringList columns, std::vector<QVariantList> rows)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows))
{
}

void RecordSet::MoveNext()
{
    if (m_current < m_rows.size())
        ++m_current;
}

const QVariantList &RecordSet::currentRow() const
{
    if (AtEnd())
        throw OutOfBoundsException(QStringLiteral("RecordSet: no current row"));
    return m_rows[m_current];
}

// Positions count from 1: in a row of three values 1 to 3 are valid, and 3 reads row[2].
QVariant RecordSet::IdxField(int index) const
{
    const QVariantList &row = currentRow();
    if (index < 1 || index > row.size())
        throw OutOfBoundsException(QString::number(index));
    return row[index - 1];
}

// Moves the values out without advancing, so call MoveNext before reading fields again.
QVariantList RecordSet::TakeRow()
{
    if (AtEnd())
        throw OutOfBoundsException(QStringLiteral("RecordSet: no current row"));
    return std::move(m_rows[m_current]);
}

QVariant RecordSet::Field(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        // The first column whose name matches, ignoring case, wins when names repeat.
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return currentRow()[i];
    }
    throw OutOfBoundsException(name);
}
