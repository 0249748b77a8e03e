#pragma once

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
};

} // namespace tarvel::app
