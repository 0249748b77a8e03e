/*
 * Declares a subscription's stored fields on top of those of Streamable, and two queries that
 * narrow its account's articles to this feed.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/Streamable.h"

namespace tarvel {

class Folder;
class Item;

// One subscription. Thread: the thread of its database connection.
class Feed final : public Streamable {
public:
    struct Properties : Streamable::Properties {
        static constexpr platform::PropertyName url{"url"};
        static constexpr platform::PropertyName reader{"reader"};
        static constexpr platform::PropertyName folders{"folders"};
    };
    static const platform::ObjectSchema& schema();
    Feed();

    std::optional<std::string> url() const { return Object::optionalString(Properties::url); }
    void setUrl(std::optional<std::string_view> value) { Object::setOptionalString(Properties::url, value); }
    bool reader() const { return Object::boolean(Properties::reader); }
    void setReader(bool value) { Object::setBoolean(Properties::reader, value); }
    // The reverse side of a folder's feeds list, so it has no setter: membership changes through
    // the folder.
    platform::Backlinks<Folder> folders() const;

    // The account's articles of this feed; none without an account.
    platform::Results<Item> sortedItems() const override;
    // Ordered by the descending shared article list, where sortedItems keeps the account's own
    // order; both are empty for a feed not yet stored.
    platform::Results<Item> newestItems() const override;
};

} // namespace tarvel
