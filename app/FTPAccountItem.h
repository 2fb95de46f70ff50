#pragma once

#include "app/TransportableItem.h"

#include <QString>

// One saved FTP server account. Its password lives in the credential store, never in the file.
class FTPAccountItem : public TransportableItem
{
public:
    int Type() const override;
    // "AccountItem" with "directory", "login", "name", "pass" (always empty), "secure", "server".
    std::optional<XmlNode> AsXMLElement() const override;
    // Reads the children by position. A password found in "pass" (older files) is moved into the
    // credential store; otherwise the stored password is fetched.
    explicit FTPAccountItem(const XmlNode &node);
    FTPAccountItem() = default;

    // Puts `password` into the credential store (an empty one removes the stored password). Call it
    // when the account is added or edited. When the store cannot be reached the password is kept in
    // memory for this session only and the user is told once; returns false then.
    bool SavePassword() const;
    // Removes the stored password, e.g. when the account is deleted.
    void ForgetPassword() const;
    // Whether reading moved a password out of the settings file into the credential store.
    bool PasswordMovedFromFile() const { return m_passwordMovedFromFile; }
    // Forgets the passwords kept for this session and whether the user was told (for tests).
    static void ResetSession();

    QString Name;
    QString server;
    QString password;
    QString login;
    bool secure = false;
    QString directory;

private:
    bool m_passwordMovedFromFile = false;
};
