#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The rows of one query, read in full when the query ran. Values are QVariant: qint64 for integers,
// double, QString for text, QByteArray for blobs, a null QVariant for SQL NULL.
class RecordSet
{
public:
    RecordSet(QStringList columns, std::vector<QVariantList> rows);

    bool AtEnd() const { return m_current >= m_rows.size(); }
    void MoveNext();
    int RecordCount() const { return int(m_rows.size()); }
    int FieldCount() const { return int(m_columns.size()); }
    const QStringList &ColumnNames() const { return m_columns; }

    // Fields of the current row: by 1-based position, or by column name ignoring case.
    // Raise OutOfBoundsException past the end or for an unknown column.
    QVariant IdxField(int index) const;
    QVariant Field(const QString &name) const;
    // Moves the current row out, for a reader that keeps its fields; the row is empty after.
    QVariantList TakeRow();

private:
    const QVariantList &currentRow() const;

    QStringList m_columns;
    std::vector<QVariantList> m_rows;
    size_t m_current = 0;
};
