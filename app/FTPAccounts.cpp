/*
 * Turns the account list into one XML element and back, leaving each account's fields and password
 * to FTPAccountItem.
 */
#include "app/FTPAccounts.h"

#include "app/TransportManager.h"

using namespace Qt::StringLiterals;

int FTPAccounts::Type() const
{
    return TransportManager::kTypeRecord;
}

std::optional<XmlNode> FTPAccounts::AsXMLElement() const
{
    XmlNode element = TransportManager::NewXMLElement(u"Accounts"_s);
    for (const auto &account : AccountItems) {
        // Null entries are not written, so accounts after one move up a position when read back.
        if (!account)
            continue;
        if (auto child = account->AsXMLElement())
            element.AppendChild(std::move(*child));
    }
    return element;
}

FTPAccounts::FTPAccounts(const XmlNode &node)
{
    // Two accounts never share an identifier, and with it a password.
    QSet<QString> takenIds;
    // File order decides: of two accounts with the same id, the first keeps it and the second gets
    // a new one.
    for (const XmlNode *child : node.ElementChildren())
        AccountItems.push_back(std::make_shared<FTPAccountItem>(*child, takenIds));
}

FTPAccounts::FTPAccounts(AccountList accounts)
    : AccountItems(std::move(accounts))
{
}

std::shared_ptr<FTPAccountItem> FTPAccounts::Item(int index) const
{
    // With two accounts, -1 and 2 give null; a null entry within range does too.
    if (index < 0 || index >= Count())
        return nullptr;
    return AccountItems[size_t(index)];
}

int FTPAccounts::Count() const
{
    return int(AccountItems.size());
}

bool FTPAccounts::PasswordsMovedFromFile() const
{
    for (const auto &account : AccountItems) {
        if (account && account->PasswordMovedFromFile())
            return true;
    }
    return false;
}
