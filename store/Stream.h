#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"
#include "store/Counter.h"
#include "store/ObjectDataViews.h"
#include "store/TypedDataValues.h"

namespace tarvel {

class ObjectData;
class Streamable;
class User;

// Posted by the connectors when a feed got a new title, with the feed's Stream as object and the new title (a
// std::string) under "title". The misspelling is the name the observers have always listened for.
inline constexpr std::string_view kStreamDidRenameNotification = "Stream.didRenameNotificiation";
// Main: posts it for the row with this id as main's connection reads it; nothing when the row is gone.
void postStreamDidRename(const std::string& streamId, const std::string& title);

// The sidebar row of a feed, folder, tag or saved search; it shares the id of the object it represents and carries
// what the sidebar and the counts need. Its newest counts also live in counter(), which every thread reads. Thread:
// the thread of its database connection; counter() any.
class Stream final : public platform::Object, public TypedDataValues<Stream> {
public:
    struct Object; // a sidebar row's snapshot; so the base is spelled platform::Object here
    class Observer;

    // The typed values under keys of `data`; these two names are also the object layer's column accessors.
    using TypedDataValues::integer;
    using TypedDataValues::setInteger;

    struct Properties {
        static constexpr platform::PropertyName representedObjectType{"representedObjectType"};
        static constexpr platform::PropertyName extId{"extId"};
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName user{"user"};
        static constexpr platform::PropertyName listed{"listed"};
        static constexpr platform::PropertyName title{"title"};
        static constexpr platform::PropertyName link{"link"};
        static constexpr platform::PropertyName data{"data"};
        static constexpr platform::PropertyName unreadCount{"unreadCount"};
        static constexpr platform::PropertyName starredCount{"starredCount"};
        static constexpr platform::PropertyName readLaterCount{"readLaterCount"};
    };
    static const platform::ObjectSchema& schema();
    Stream();

    // A new, unsaved row for a new object of the account; the caller adds both in its write transaction.
    static std::shared_ptr<Stream> make(const std::shared_ptr<User>& user, const std::shared_ptr<Streamable>& object);
    static Counter& counter(); // the process's one counter of stream counts

    // The feed, folder, tag or saved search of this row, looked up once found and then kept with this instance;
    // absent when the type names none of the four or the object is missing (a later call looks again).
    std::shared_ptr<Streamable> representedObject() const;
    bool isFeed() const { return representedObjectType() == "Feed"; }
    bool isFolder() const { return representedObjectType() == "Folder"; }

    Counter::Counts counts() const;            // the counter's entries, the stored counts where it has none
    void registerCounts() const;               // the stored counts into the counter where it has no entry yet
    bool isVisible() const;                    // under the current article filter
    bool isVisible(std::int64_t filter) const; // under the given one (1 starred, 2 unread, 3 all)
    std::string countDescription() const;
    void copyTitleAndLink(Stream& to) const;

    std::optional<std::string> representedObjectType() const {
        return platform::Object::optionalString(Properties::representedObjectType);
    }
    void setRepresentedObjectType(std::optional<std::string_view> value) {
        platform::Object::setOptionalString(Properties::representedObjectType, value);
    }
    std::string extId() const { return platform::Object::string(Properties::extId); }
    void setExtId(std::string_view value) { platform::Object::setString(Properties::extId, value); }
    std::string id() const { return platform::Object::string(Properties::id); }
    void setId(std::string_view value) { platform::Object::setString(Properties::id, value); }
    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    bool listed() const { return platform::Object::boolean(Properties::listed); }
    void setListed(bool value) { platform::Object::setBoolean(Properties::listed, value); }
    std::string title() const { return platform::Object::string(Properties::title); }
    void setTitle(std::string_view value) { platform::Object::setString(Properties::title, value); }
    std::optional<std::string> link() const { return platform::Object::optionalString(Properties::link); }
    void setLink(std::optional<std::string_view> value) {
        platform::Object::setOptionalString(Properties::link, value);
    }
    platform::List<ObjectData> data() const;
    std::int64_t unreadCount() const { return platform::Object::integer(Properties::unreadCount); }
    void setUnreadCount(std::int64_t value); // also records it in counter()
    std::int64_t starredCount() const { return platform::Object::integer(Properties::starredCount); }
    void setStarredCount(std::int64_t value); // also records it in counter()
    std::int64_t readLaterCount() const { return platform::Object::integer(Properties::readLaterCount); }
    void setReadLaterCount(std::int64_t value) { platform::Object::setInteger(Properties::readLaterCount, value); }

    // One entry of the string dictionary under the key; an absent value removes it. Inside a write transaction.
    void setDictionaryEntry(std::string_view entryKey, std::optional<std::string_view> entryValue,
                            std::string_view key) {
        ObjectDataViews::setDictionaryEntry(entryKey, entryValue, key, data());
    }

private:
    mutable std::shared_ptr<Streamable> m_representedObject; // same thread as this row
};

} // namespace tarvel
