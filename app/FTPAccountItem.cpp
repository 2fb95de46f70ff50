#include "app/FTPAccountItem.h"

#include "app/CredentialStore.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportManager.h"
#include "framework/Alerts.h"
#include "framework/Localized.h"

#include <QHash>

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

        if (!password.isEmpty()) {
            // An older file kept the password here; it belongs in the credential store.
            m_passwordMovedFromFile = SavePassword();
            return;
        }
        const QString key = CredentialStore::AccountKey(server, login);
        if (const auto it = sessionPasswords().constFind(key); it != sessionPasswords().cend()) {
            password = *it;
            return;
        }
        const CredentialStore::Result stored = CredentialStore::Current().ReadPassword(server, login);
        if (stored.status == CredentialStore::Status::Ok)
            password = stored.password;
        else if (stored.status == CredentialStore::Status::Unavailable)
            RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not read a password: "_s + stored.error);
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"FTPAccountItem.Constructor"_s);
    }
}

bool FTPAccountItem::SavePassword() const
{
    const QString key = CredentialStore::AccountKey(server, login);
    CredentialStore &store = CredentialStore::Current();
    const CredentialStore::Result result =
        password.isEmpty() ? store.RemovePassword(server, login) : store.WritePassword(server, login, password);
    if (result.ok()) {
        sessionPasswords().remove(key);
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
    sessionPasswords().remove(CredentialStore::AccountKey(server, login));
    const CredentialStore::Result result = CredentialStore::Current().RemovePassword(server, login);
    if (!result.ok())
        RuntimeExceptionPlus::DebugLog(u"FTPAccountItem: could not remove a password: "_s + result.error);
}

void FTPAccountItem::ResetSession()
{
    sessionPasswords().clear();
    toldUnavailable() = false;
}
