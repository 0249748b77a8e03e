#pragma once

#include <optional>
#include <vector>

#include "store/AccountsSourceObject.h"

namespace tarvel {
class User;
} // namespace tarvel

namespace tarvel::app {

// The accounts column as the root controller sees it. Thread: main; the account is main's database's.
class AccountsColumn {
public:
    virtual ~AccountsColumn() = default;

    // Selects the account's row without telling the selection's delegate, scrolled to the top; false when the
    // column lists no such account (or has no data yet).
    virtual bool restore(const User& user) = 0;
    // Selects the account as a click would, so it becomes current; false without such a row.
    virtual bool select(const User& /*user*/) { return false; }
    // Opens the account setup when no account is listed; what a what's-new screen asks once it is gone.
    virtual void showAccountSetupIfEmpty() {}
    // The rows the Accounts menu lists, all sections in order; none while the column has no data source.
    virtual std::optional<std::vector<AccountsSourceObject>> accountRows() const { return std::nullopt; }
    // The menu's commands: make the row's account current, open the account setup.
    virtual bool select(const AccountsSourceObject& /*row*/) { return false; }
    virtual void showAccountSetup() {}
};

} // namespace tarvel::app
