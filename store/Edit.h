#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/Object.h"
#include "platform/objectdb/Results.h"

namespace tarvel {

class Item;
class Stream;
class Tag;
class User;

// A local change waiting for the next edit phase of its account; written once with the change it describes, never
// modified, deleted once the server took it. The queue of an account runs by stamp, then by insertion order, and a
// new stamp is never earlier than one written before, so a clock stepping back cannot reorder a read and an unread.
// Thread: the thread of its database connection.
class Edit final : public platform::Object {
public:
    class Phase;
    struct TagData;

    // The stored codes; data holds an external id unless said otherwise.
    enum class Action : std::int64_t {
        read = 0,
        unread = 1,
        starred = 2,
        unstarred = 3,
        itemAdded = 4, // or a link's URL as given, for the read-later services
        itemDeleted = 5,
        itemContentChanged = 6,
        itemsRead = 7,    // external ids joined with ","
        tagsChanged = 10, // the JSON of a TagData
        streamAdded = 100,
        itemsChanged = 101,     // external ids joined with ","
        feedItemsChanged = 102, // external ids joined with ","
        streamChanged = 103,
    };
    static constexpr std::size_t kReadEditsChunk = 1000; // external ids per itemsRead edit of the common writer

    struct Properties {
        static constexpr platform::PropertyName stamp{"stamp"};
        static constexpr platform::PropertyName user{"user"};
        static constexpr platform::PropertyName action{"action"};
        static constexpr platform::PropertyName data{"data"};
    };
    static const platform::ObjectSchema& schema();
    Edit(); // stamped now, or just after the newest stamp this process handed out

    double stamp() const { return Object::real(Properties::stamp); }
    void setStamp(double value) { Object::setReal(Properties::stamp, value); }
    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    std::int64_t action() const { return Object::integer(Properties::action); }
    void setAction(std::int64_t value) { Object::setInteger(Properties::action, value); }
    std::string data() const { return Object::string(Properties::data); }
    void setData(std::string_view value) { Object::setString(Properties::data, value); }

    static Action unreadAction(std::int64_t unread) { return unread == 1 ? Action::unread : Action::read; }
    static Action starredAction(std::int64_t starred) { return starred == 1 ? Action::starred : Action::unstarred; }

    // Adds one edit of the account to the caller's write transaction; its stamp is never earlier than the account's
    // newest stored one.
    static void record(platform::Database& database, const std::shared_ptr<User>& user, Action action,
                       std::string_view data);
    // An article's edit with its external id, for its own account; nothing for an article without one.
    static void record(platform::Database& database, const Item& item, Action action);
    // A sidebar row's edit with its external id, for its account.
    static void record(platform::Database& database, const Stream& stream, Action action);
    // The articles' external ids as itemsRead edits of at most chunk ids each, in the order given. An id holding a
    // "," would be split apart when sent, so it goes as a read edit of its own. Nothing for an empty list.
    static void recordReadEdits(platform::Database& database, const std::shared_ptr<User>& user,
                                const std::vector<std::shared_ptr<Item>>& items, std::size_t chunk = kReadEditsChunk);

    // The account's queue in sending order, and its head.
    static platform::Results<Edit> queue(platform::Database& database, const User& user);
    static std::shared_ptr<Edit> next(platform::Database& database, const User& user);
};

// The payload of a tags change. Every field is optional in the JSON and written only when present; reading accepts
// any subset of the keys and ignores other keys.
struct Edit::TagData {
    std::optional<std::string> itemId;                     // "i"
    std::optional<std::string> createdTagId;               // "c"
    std::optional<std::vector<std::string>> addedTagIds;   // "a"
    std::optional<std::vector<std::string>> removedTagIds; // "r"

    // "i" the article's id, "c" the created tag's id when there is one, "a" and "r" the tags' ids (maybe empty).
    static TagData make(const Item& item, const Tag* createdTag, const std::vector<std::shared_ptr<Tag>>& added,
                        const std::vector<std::shared_ptr<Tag>>& removed);
    std::string json() const;                                    // compact, the keys in declaration order
    static std::optional<TagData> decode(std::string_view json); // none for text that is no JSON object
    bool operator==(const TagData&) const = default;
};

} // namespace tarvel
