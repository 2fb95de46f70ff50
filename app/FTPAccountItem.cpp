#include "app/FTPAccountItem.h"

#include "app/CredentialStore.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportManager.h"
#include "framework/Alerts.h"
#include "framework/Localized.h"
#include "framework/Text.h"

#include <QHash>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

PAGELARK_TEXT("FTPAccountItem", kKeyringUnavailable,
              "Your FTP password could not be saved, because your desktop's keyring could not be used.")
PAGELARK_TEXT("FTPAccountItem", kKeyringUnavailableExplanation,
              "The password was not kept: Pagelark remembers it only until you quit. Make sure your keyring (such "
              "as GNOME Keyring or KDE Wallet) is running and unlocked; Pagelark saves the password when you next "
              "close the FTP window.")
PAGELARK_TEXT("FTPAccountItem", kPasswordUnread,
              "The password of “^0” could not be read, because your desktop's keyring could not be used.")
PAGELARK_TEXT("FTPAccountItem", kPasswordUnreadExplanation,
              "Type the password to publish with this account; Pagelark saves it when you close the FTP window. "
              "Or make sure your keyring (such as GNOME Keyring or KDE Wallet) is running and unlocked, and open "
              "the FTP window again.")

// Passwords the credential store could not take, kept for this session only.
QHash<QString, QString> &sessionPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

bool &toldUnavailable()
{
    static bool told = false;
    return told;
}

void tellUnavailableOnce(const QString &error)
{
    RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: the credential store is not available: "_s + error);
    if (toldUnavailable())
        return;
    toldUnavailable() = true;
    AlertRequest request;
    request.message = kKeyringUnavailable();
    request.explanation = kKeyringUnavailableExplanation();
    request.details = error;
    Alerts::Current().Show(request);
}

QString decodeText(const XmlNode *element)
{
    return QString::fromUtf8(TransportManager::DecodeBase64(element->FirstChild()->Value()));
}

QString encodeText(const QString &text)
{
    return TransportManager::EncodeBase64Lines(text.toUtf8());
}

QString newAccountId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Only the exact form this program writes names a password: any other spelling of a UUID could be
// another account's identifier, which it must not share.
bool isAccountId(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    return !id.isNull() && id.toString(QUuid::WithoutBraces) == text;
}

} // namespace

int FTPAccountItem::Type() const
{
    return TransportManager::kTypeRecord;
}

std::optional<XmlNode> FTPAccountItem::AsXMLElement() const
{
    try {
        XmlNode element = TransportManager::NewXMLElement(u"AccountItem"_s);
        element.AppendChild(TransportManager::NewTextElement(u"directory"_s, encodeText(directory)));
        element.AppendChild(TransportManager::NewTextElement(u"login"_s, encodeText(login)));
        element.AppendChild(TransportManager::NewTextElement(u"name"_s, encodeText(Name)));
        element.AppendChild(TransportManager::NewTextElement(u"pass"_s, QString()));
        element.AppendChild(TransportManager::NewTextElement(u"secure"_s, secure ? u"1"_s : u"0"_s));
        element.AppendChild(TransportManager::NewTextElement(u"server"_s, encodeText(server)));
        // Last, so that older versions, which read the children by position, still read the rest.
        // Until the password has reached the account's own key, the next start looks under the old key again.
        element.AppendChild(
            TransportManager::NewTextElement(u"id"_s, m_pendingSharedKey.isEmpty() ? accountId : QString()));
        return element;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"FTPAccountItem.AsXMLElement"_s);
    }
}

FTPAccountItem::FTPAccountItem(const XmlNode &node)
{
    try {
        read(node, nullptr);
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"FTPAccountItem.Constructor"_s);
    }
}

FTPAccountItem::FTPAccountItem(const XmlNode &node, QSet<QString> &takenIds)
{
    try {
        read(node, &takenIds);
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"FTPAccountItem.Constructor"_s);
    }
}

void FTPAccountItem::read(const XmlNode &node, QSet<QString> *takenIds)
{
    const auto children = node.ElementChildren();
    auto textAt = [&](size_t position) -> const XmlNode * {
        if (position >= children.size() || !children[position]->FirstChild())
            return nullptr;
        return children[position];
    };
    if (const XmlNode *child = textAt(0))
        directory = decodeText(child);
    if (const XmlNode *child = textAt(1))
        login = decodeText(child);
    if (const XmlNode *child = textAt(2))
        Name = decodeText(child);
    if (const XmlNode *child = textAt(3))
        password = decodeText(child);
    if (const XmlNode *child = textAt(4))
        secure = TransportManager::LeadingNumber(child->FirstChild()->Value()) == 1;
    if (const XmlNode *child = textAt(5))
        server = decodeText(child);
    // No "id" (or an empty one) is an older file's account; one that names no password of its own
    // gets none.
    bool foreignId = false;
    if (const XmlNode *child = textAt(6)) {
        const QString text = child->FirstChild()->Value();
        if (isAccountId(text) && !(takenIds && takenIds->contains(text)))
            accountId = text;
        else
            foreignId = !text.isEmpty();
    }
    const bool ownKey = !accountId.isEmpty();
    if (ownKey) {
        m_stored.reset();
    } else {
        accountId = newAccountId();
        m_stored = QString();
    }
    if (takenIds)
        takenIds->insert(accountId);

    if (!password.isEmpty()) {
        // An older file kept the password here; it belongs in the credential store.
        m_passwordMovedFromFile = SavePassword();
        return;
    }
    if (foreignId)
        return;
    if (const auto it = sessionPasswords().constFind(CredentialStore::AccountKey(accountId));
        it != sessionPasswords().cend()) {
        password = *it;
        return;
    }
    readStoredPassword(ownKey ? QString() : CredentialStore::ServerLoginKey(server, login));
}

void FTPAccountItem::readStoredPassword(QString sharedKey)
{
    const CredentialStore::Result stored = CredentialStore::Current().ReadPassword(
        sharedKey.isEmpty() ? CredentialStore::AccountKey(accountId) : sharedKey);
    if (stored.status == CredentialStore::Status::Unavailable) {
        RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not read a password: "_s + stored.error);
        // Until a read succeeds, nothing is written over or removed from what the store holds.
        m_unread = true;
        m_readError = stored.error;
        m_pendingSharedKey = sharedKey;
        return;
    }
    m_unread = false;
    m_readError.clear();
    password = stored.status == CredentialStore::Status::Ok ? stored.password : QString();
    if (sharedKey.isEmpty() || stored.status != CredentialStore::Status::Ok) {
        m_pendingSharedKey.clear();
        if (sharedKey.isEmpty())
            m_stored = password;
        return;
    }
    // Copied, not moved: every account of the older file with this server and login needs it. Until
    // the copy is made, the old key stays the account's.
    m_pendingSharedKey = sharedKey;
    if (SavePassword())
        m_sharedKey = sharedKey;
}

bool FTPAccountItem::ReadPasswordAgain()
{
    // A password given since the failed read is the account's, whatever the store holds.
    if (!m_unread || !password.isEmpty())
        return true;
    readStoredPassword(m_pendingSharedKey);
    return !m_unread;
}

void FTPAccountItem::TellPasswordUnread(QObject *parent) const
{
    AlertRequest request;
    request.message = Text::ReplacePlaceholders(kPasswordUnread(), { Name });
    request.explanation = kPasswordUnreadExplanation();
    request.details = m_readError;
    request.parent = parent;
    Alerts::Current().Show(request);
}

FTPAccountItem::FTPAccountItem()
    : accountId(newAccountId())
    , m_stored(QString())
{
}

bool FTPAccountItem::SavePassword() const
{
    const QString key = CredentialStore::AccountKey(accountId);
    // Nothing given in place of a password that could not be read, or nothing changed: the store
    // keeps what it holds.
    if ((m_unread && password.isEmpty()) || (m_stored && *m_stored == password)) {
        sessionPasswords().remove(key);
        return true;
    }
    CredentialStore &store = CredentialStore::Current();
    const CredentialStore::Result result =
        password.isEmpty() ? store.RemovePassword(key) : store.WritePassword(key, password);
    if (result.ok()) {
        sessionPasswords().remove(key);
        m_stored = password;
        m_unread = false;
        m_readError.clear();
        m_pendingSharedKey.clear();
        return true;
    }
    if (password.isEmpty()) {
        sessionPasswords().remove(key);
        RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not remove a password: "_s + result.error);
        return false;
    }
    sessionPasswords().insert(key, password);
    tellUnavailableOnce(result.error);
    return false;
}

void FTPAccountItem::ForgetPassword() const
{
    const QString key = CredentialStore::AccountKey(accountId);
    sessionPasswords().remove(key);
    const CredentialStore::Result result = CredentialStore::Current().RemovePassword(key);
    if (result.ok())
        m_stored = QString();
    else
        RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not remove a password: "_s + result.error);
}

void FTPAccountItem::ResetSession()
{
    sessionPasswords().clear();
    toldUnavailable() = false;
}
