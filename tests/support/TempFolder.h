#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards.
class TempFolder
{
public:
    TempFolder();

    QString path() const { return m_dir.path(); }
    // The absolute path of `relative` inside the folder.
    QString file(const QString &relative) const;
    // Writes a file (making its folders) and returns its absolute path.
    QString write(const QString &relative, const QByteArray &content) const;
    QString makeFolder(const QString &relative) const;
    QByteArray read(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};
