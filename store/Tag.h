#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Streamable.h"

namespace tarvel {

class Item;
class Stream;
class User;

// A tag with its own articles, each once, newest first in `descending`; `ascending` is `descending` read backwards, so
// change `descending` only. Thread: the thread of its database connection; add and remove inside a write transaction.
class Tag final : public Streamable {
public:
    struct Properties : Streamable::Properties {
        static constexpr platform::PropertyName altId{"altId"};
        static constexpr platform::PropertyName ascending{"ascending"};
        static constexpr platform::PropertyName descending{"descending"};
    };
    static const platform::ObjectSchema& schema();
    Tag();

    std::string altId() const { return Object::string(Properties::altId); }
    void setAltId(std::string_view value) { Object::setString(Properties::altId, value); }
    platform::List<Item> ascending() const;
    platform::List<Item> descending() const;

    // Oldest first only under the unread filter with the oldest-first setting; deleted articles left out.
    platform::Results<Item> sortedItems() const override;
    platform::Results<Item> newestItems() const override;

    // Inserts the article at its date unless the tag holds it already; a recount then sets the row's counts.
    void add(const std::shared_ptr<Item>& item, bool recount);
    // Takes the article out when the tag holds it; a recount then sets the row's counts.
    void remove(const std::shared_ptr<Item>& item, bool recount);

    // The listed row of the account's tag with this second identifier, read on the account's connection.
    static std::shared_ptr<Stream> stream(const User& user, std::string_view altId, platform::Database& database);
    // The tag behind a sidebar row id; none without a row, a represented object, or when that is no tag.
    static std::shared_ptr<Tag> forStream(const std::optional<std::string>& id, platform::Database& database);
    // The tags behind the row ids, in their order; ids that lead to no tag are skipped.
    static std::vector<std::shared_ptr<Tag>> tags(const std::optional<std::vector<std::string>>& streamIds,
                                                  platform::Database& database);
};

} // namespace tarvel
