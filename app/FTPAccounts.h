#pragma once

#include "app/FTPAccountItem.h"

#include <memory>
#include <vector>

// The saved FTP accounts, kept in the preferences under "FTP_Accounts".
class FTPAccounts : public TransportableItem
{
public:
    using AccountList = std::vector<std::shared_ptr<FTPAccountItem>>;

    int Type() const override;
    // "Accounts" holding one "AccountItem" per account.
    std::optional<XmlNode> AsXMLElement() const override;
    // Every element child is read as an account, whatever its name.
    explicit FTPAccounts(const XmlNode &node);
    FTPAccounts() = default;
    explicit FTPAccounts(AccountList accounts);
    // The account at a 0-based position, or none.
    std::shared_ptr<FTPAccountItem> Item(int index) const;
    int Count() const;
    // Whether reading moved any password out of the settings file.
    bool PasswordsMovedFromFile() const;

    AccountList AccountItems;
};
