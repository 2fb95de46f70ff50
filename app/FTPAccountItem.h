#pragma once

#include "app/TransportableItem.h"

#include <QString>

// One saved FTP server account. Its password lives in the credential store, never in the file.
class FTPAccountItem : public TransportableItem
{
public:
    int Type() const override;
    // "AccountItem" with "directory", "login", "name", "pass" (always empty), "secure", "server" and
    // "id", the account's own key in the credential store.
    std::optional<XmlNode> AsXMLElement() const override;
    // Reads the children by position. An account without "id" (older files) gets a new one, and its
    // password is taken from "pass" or from the key older versions used, into the account's own key.
    // Otherwise the password stored under the account's key is fetched.
    explicit FTPAccountItem(const XmlNode &node);
    // A new account, with an identifier of its own. A copy is the same account: it keeps the identifier.
    FTPAccountItem();

    // Puts `password` into the credential store (an empty one removes the stored password). Call it
    // when the account is added or edited. When the store cannot be reached the password is kept in
    // memory for this session only and the user is told once; returns false then.
    bool SavePassword() const;
    // Removes the stored password, e.g. when the account is deleted.
    void ForgetPassword() const;
    // Whether reading moved a password out of the settings file into the credential store.
    bool PasswordMovedFromFile() const { return m_passwordMovedFromFile; }
    // The key older versions filed this account's password under, when reading copied the password
    // from there to the account's own key; empty otherwise. Other accounts may have shared it, so it
    // goes only once the settings file holds every account's own key.
    const QString &SharedKeyCarriedOver() const { return m_sharedKey; }
    // Forgets the passwords kept for this session and whether the user was told (for tests).
    static void ResetSession();

    QString Name;
    QString server;
    QString password;
    QString login;
    bool secure = false;
    QString directory;
    // Names the account's password in the credential store; never changes with the other fields.
    QString accountId;

private:
    bool m_passwordMovedFromFile = false;
    QString m_sharedKey;
    // Read from an older file while the store was down: the password still waits under the old key.
    mutable bool m_sharedLookupPending = false;
};
