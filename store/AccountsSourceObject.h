#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

class Service;
class User;

// One row of an accounts list: the account and its service as the list shows them, copied into every snapshot. Its
// identity is the account's id alone, so a renamed account that keeps its place is the same row. Thread: any (a
// value).
struct AccountsSourceObject {
    AccountsSourceObject() = default;
    // A missing service or title reads as empty.
    AccountsSourceObject(std::string id, std::int64_t type, const Service* service, std::optional<std::string> title);

    // The rows of the accounts, in their order, once each account's connector exists: the lists make sure of them
    // from their first load on. An account whose service is gone keeps its row, of type 0, so that the rows stay
    // one to one with the query's results. On the thread of the accounts' connection.
    static std::vector<AccountsSourceObject> rows(const std::vector<std::shared_ptr<User>>& users);

    std::string id;
    std::string serviceId;
    std::string serviceTitle;
    std::string title;
    std::int64_t type = 0;             // the service's type: names the row's section
    std::string imageName = "Service"; // the interface's image: "Service" followed by serviceId

    friend bool operator==(const AccountsSourceObject& a, const AccountsSourceObject& b) { return a.id == b.id; }
};

} // namespace tarvel

template <> struct std::hash<tarvel::AccountsSourceObject> {
    std::size_t operator()(const tarvel::AccountsSourceObject& row) const { return std::hash<std::string>{}(row.id); }
};
