/*
 * Keeps the state of a login in one string-keyed dictionary of QVariants. The typed getters and
 * setters are thin wrappers that fix the key, the default and the conversion, and go through
 * Retrieve and Set.
 */
#include "ftp/FTPStatus.h"

#include <QStringConverter>

using namespace Qt::StringLiterals;

QVariant FTPStatus::Retrieve(const QString &key, const QVariant &fallback)
{
    if (!m_values.HasKey(key))
        m_values.SetValue(key, fallback);
    return m_values.Value(key);
}

void FTPStatus::Set(const QString &key, const QVariant &value)
{
    m_values.SetValue(key, value);
}

bool FTPStatus::HasSetting(const QString &key) const
{
    // Also true for a key that was only read so far: after LoggedIn() on a fresh object,
    // "LoggedIn" is present with the value false.
    return m_values.HasKey(key);
}

bool FTPStatus::LoggedIn()
{
    return Retrieve(u"LoggedIn"_s, false).toBool();
}

void FTPStatus::SetLoggedIn(bool value)
{
    Set(u"LoggedIn"_s, value);
}

double FTPStatus::TransferOffset()
{
    return Retrieve(u"TransferOffset"_s, 0).toDouble();
}

void FTPStatus::SetTransferOffset(double value)
{
    Set(u"TransferOffset"_s, value);
}

double FTPStatus::TransferMax()
{
    return Retrieve(u"TransferMax"_s, 0).toDouble();
}

void FTPStatus::SetTransferMax(double value)
{
    Set(u"TransferMax"_s, value);
}

QString FTPStatus::CurrentDirectory()
{
    return Retrieve(u"CurrentDirectory"_s, QString()).toString();
}

void FTPStatus::SetCurrentDirectory(const QString &value)
{
    Set(u"CurrentDirectory"_s, value);
}

bool FTPStatus::DataProtected()
{
    return Retrieve(u"DataProtected"_s, false).toBool();
}

void FTPStatus::SetDataProtected(bool value)
{
    Set(u"DataProtected"_s, value);
}

int FTPStatus::Encoding()
{
    // Stored as a plain int, which ListAction casts back to the enum. Latin-1 gives every byte a
    // character, so decoding cannot fail before another encoding is set.
    return Retrieve(u"Encoding"_s, int(QStringConverter::Latin1)).toInt();
}

void FTPStatus::SetEncoding(int encoding)
{
    Set(u"Encoding"_s, encoding);
}
