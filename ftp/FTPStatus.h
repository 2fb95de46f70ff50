#pragma once

#include "framework/Dictionary.h"

#include <QString>
#include <QVariant>

#include <memory>

// The state of one login, handed by the connection to every action and sequence it runs.
class FTPStatus
{
public:
    // Stores the default first when the key is absent, so a read leaves the key present.
    QVariant Retrieve(const QString &key, const QVariant &fallback);
    void Set(const QString &key, const QVariant &value);
    bool HasSetting(const QString &key) const;

    bool LoggedIn();
    void SetLoggedIn(bool value);
    double TransferOffset();
    void SetTransferOffset(double value);
    double TransferMax();
    void SetTransferMax(double value);
    QString CurrentDirectory();
    void SetCurrentDirectory(const QString &value);

    // Whether data connections of this login are encrypted (PROT P accepted).
    bool DataProtected();
    void SetDataProtected(bool value);
    // The text encoding of names and listings, a QStringConverter::Encoding.
    int Encoding();
    void SetEncoding(int encoding);

private:
    Dictionary<QVariant> m_values;
};

using FTPStatusPtr = std::shared_ptr<FTPStatus>;
