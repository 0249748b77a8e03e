#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

class Item;
class User;

// The application's version, fixed when it is built; the launch compares it with the one it stored last time.
std::string_view appVersion();

// The one object holding every article of every account newest first; the lists of accounts, feeds and folders are
// filters over it. It is made with the schema, so it always exists and nobody creates it inside or outside a
// transaction. `ascending` is `descending` read backwards: change `descending` only, with Item::insertSorted().
// Thread: the thread of its database connection; the resets any.
class Items final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName ascending{"ascending"};
        static constexpr platform::PropertyName descending{"descending"};
    };
    static const platform::ObjectSchema& schema();
    Items();

    // The calling thread's instance of the one row.
    static std::shared_ptr<Items> shared(platform::Database& database);
    // The account's articles of one of the lists, deleted ones left out.
    static platform::Results<Item> ofUser(const User& user, const platform::List<Item>& list);

    // Sets every temporary read or unstarred marker (a value above 1) back to 0, in two bulk writes: at once inside
    // the caller's write transaction, else posted to the writer. Keeping the current item spares the article on
    // screen, the one the state names when this is called.
    static void resetTemporaryStates();
    static void resetTemporaryStates(bool keepingCurrentItem);

    platform::List<Item> ascending() const;
    platform::List<Item> descending() const;
};

} // namespace tarvel
