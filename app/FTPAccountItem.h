#pragma once

#include "app/TransportableItem.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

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
    // The same, for one account of a list: an "id" that an earlier account of `takenIds` holds, or
    // one not in the form this program writes, is no key to any password; the account gets a new
    // one and no password. The account's own id is added to `takenIds`.
    FTPAccountItem(const XmlNode &node, QSet<QString> &takenIds);
    // A new account, with an identifier of its own. A copy is the same account: it keeps the identifier.
    FTPAccountItem();

    // Puts `password` into the credential store when it differs from what the store holds (an empty
    // one removes the stored password). A password that could not be read and was not given since is
    // left as the store holds it. When the store cannot be reached the password is kept in memory for
    // this session only and the user is told once; returns false then.
    bool SavePassword() const;
    // Whether reading the password failed and none was given since: `password` is empty then, though
    // the store may hold one.
    bool PasswordUnread() const { return m_unread; }
    // Tells the user, modal to `parent`, that the password could not be read, with the store's own
    // words behind Show Details.
    void TellPasswordUnread(QObject *parent) const;
    // Tries the credential store again for a password that could not be read; returns false when
    // the store still cannot be reached.
    bool ReadPasswordAgain();
    // Removes the stored password, e.g. when the account is deleted.
    void ForgetPassword() const;
    // Whether reading moved a password out of the settings file into the credential store.
    bool PasswordMovedFromFile() const { return m_passwordMovedFromFile; }
    // The key older versions filed this account's password under, when reading copied the password
    // from there to the account's own key; empty otherwise. Other accounts may have shared it, so it
    // goes only once the settings file holds every account's own key.
    const QString &SharedKeyCarriedOver() const { return m_sharedKey; }
    // The key older versions filed this account's password under, while the password has not reached
    // the account's own key (its read failed, or the copy did); empty otherwise.
    const QString &SharedKeyPending() const { return m_pendingSharedKey; }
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
    void read(const XmlNode &node, QSet<QString> *takenIds);
    // Fetches the password from under the account's own key, or from under `sharedKey` of an older file
    // (taken by value: the account's own pending key may be passed, and saving clears it).
    void readStoredPassword(QString sharedKey);

    bool m_passwordMovedFromFile = false;
    QString m_sharedKey;
    // An older file's account whose password has not reached its own key yet still waits under this key.
    mutable QString m_pendingSharedKey;
    // The read of the password failed; it stays so until a read succeeds or a password is saved.
    mutable bool m_unread = false;
    // Why the store did not give the password, while it is unread.
    mutable QString m_readError;
    // What the store holds under the account's own key, when known.
    mutable std::optional<QString> m_stored;
};
