#include "app/FTPAccountItem.h"

#include "app/CredentialStore.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportManager.h"
#include "framework/Alerts.h"
#include "framework/Localized.h"

#include <QHash>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

PAGELARK_TEXT("FTPAccountItem", kKeyringUnavailable, "Your FTP password could not be saved in the keyring.")
PAGELARK_TEXT("FTPAccountItem", kKeyringUnavailableExplanation,
              "Pagelark keeps it until it quits, and you will have to enter it again next time. Pagelark never "
              "writes passwords into its settings file.")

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
    Alerts::Inform(kKeyringUnavailable(), kKeyringUnavailableExplanation() + u"\n\n"_s + error);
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

// Identifiers this program writes are UUIDs; anything else in the file is not trusted as a key.
QString readAccountId(const XmlNode *element)
{
    const QString text = element->FirstChild()->Value().trimmed();
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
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
        element.AppendChild(TransportManager::NewTextElement(u"id"_s, m_sharedLookupPending ? QString() : accountId));
        return element;
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"FTPAccountItem.AsXMLElement"_s);
    }
}

FTPAccountItem::FTPAccountItem(const XmlNode &node)
{
    try {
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
        if (const XmlNode *child = textAt(6))
            accountId = readAccountId(child);
        const bool ownKey = !accountId.isEmpty();
        if (!ownKey)
            accountId = newAccountId();

        if (!password.isEmpty()) {
            // An older file kept the password here; it belongs in the credential store.
            m_passwordMovedFromFile = SavePassword();
            return;
        }
        if (const auto it = sessionPasswords().constFind(CredentialStore::AccountKey(accountId));
            it != sessionPasswords().cend()) {
            password = *it;
            return;
        }
        CredentialStore &store = CredentialStore::Current();
        const QString sharedKey = CredentialStore::ServerLoginKey(server, login);
        const CredentialStore::Result stored =
            store.ReadPassword(ownKey ? CredentialStore::AccountKey(accountId) : sharedKey);
        if (stored.status == CredentialStore::Status::Ok) {
            password = stored.password;
            // Copied, not moved: every account of the older file with this server and login needs it.
            if (!ownKey && SavePassword())
                m_sharedKey = sharedKey;
        } else if (stored.status == CredentialStore::Status::Unavailable) {
            RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not read a password: "_s + stored.error);
            m_sharedLookupPending = !ownKey;
        }
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"FTPAccountItem.Constructor"_s);
    }
}

FTPAccountItem::FTPAccountItem()
    : accountId(newAccountId())
{
}

bool FTPAccountItem::SavePassword() const
{
    const QString key = CredentialStore::AccountKey(accountId);
    CredentialStore &store = CredentialStore::Current();
    const CredentialStore::Result result =
        password.isEmpty() ? store.RemovePassword(key) : store.WritePassword(key, password);
    if (result.ok()) {
        sessionPasswords().remove(key);
        m_sharedLookupPending = false;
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
    if (!result.ok())
        RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not remove a password: "_s + result.error);
}

void FTPAccountItem::ResetSession()
{
    sessionPasswords().clear();
    toldUnavailable() = false;
}
