#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "store/Counter.h"
#include "store/Stream.h"

namespace tarvel {

// The value snapshot of one row of an account's sidebar: a section header, the account's all-articles or archive
// row, a stream at the top level or inside a folder, or the all-articles row narrowed to one stream. Its identity is
// the small ID, which the application saves and turns back into a snapshot at the next launch. A snapshot does not
// follow later changes; rows get live counts through Stream::Observer and renames through applyRename().
//
// Thread: any for the values; representedUser and representedStream are objects of the thread that made the
// snapshot and are used only there. The makers read the given records on the calling thread; withId() and
// isExpanded() open the calling thread's connection.
struct Stream::Object {
    struct ID {
        std::string user;
        // The folder's stream id for a stream inside a folder; the stream narrowed to for the narrowed row.
        std::optional<std::string> parent;
        std::optional<std::string> stream; // absent for account rows, headers and the narrowed row
        // -1 a section header; on an account row 1 the archive and anything else all articles; 0 elsewhere.
        std::int64_t type = 0;
        // The kind of stream a header's section lists ("Feed", "Folder", "Tag", "SavedSearch"); "Streamable" on
        // every other row.
        std::string section = "Streamable";

        bool operator==(const ID&) const = default;
        std::size_t hash() const;
    };

    bool isFolder = false;
    bool isFeed = false;
    bool isTag = false;
    bool isSavedSearch = false;
    bool isAll = false;
    ID id;
    // For the all-articles and narrowed rows a format whose "%@" the list fills with the article filter's title.
    std::string title;
    std::optional<std::string> link;
    std::optional<Counter::Counts> initialCounts; // absent for headers
    std::shared_ptr<User> representedUser;
    std::optional<std::string> representedUserId;
    std::shared_ptr<Stream> representedStream;
    std::optional<std::string> representedStreamId;

    // The columns of a stream that the makers below read besides its link and counts, for a caller that has them at
    // hand already: a sidebar build makes a row for each of thousands of streams and reads every column once.
    struct Columns {
        std::string userId; // the account's
        std::string id;
        std::string title;
        std::optional<std::string> kind; // representedObjectType
    };
    // Without an account the stream's own one is used.
    static Columns columnsOf(const Stream& stream, const User* user = nullptr);

    static Object topLevel(const std::shared_ptr<Stream>& stream, std::int64_t type, const User* user = nullptr);
    static Object topLevel(const std::shared_ptr<Stream>& stream, std::int64_t type, Columns columns);
    static Object inFolder(const std::shared_ptr<Stream>& stream, const Stream& parent, std::int64_t type,
                           const User* user = nullptr);
    static Object inFolder(const std::shared_ptr<Stream>& stream, std::string parentId, std::int64_t type,
                           Columns columns);
    static Object scopeOf(const std::shared_ptr<Stream>& stream, std::int64_t type, const User* user = nullptr);
    static Object allOf(const std::shared_ptr<User>& user, std::int64_t type);
    static Object sectionOf(const User& user, std::string_view section);
    // The widest row the database can still give: the stream in its folder, the folder's narrowed row, the stream
    // at the top level, the account's row; none when even the account is gone.
    static std::optional<Object> withId(const ID& id);

    // Headers only: whether the section is open. The account's settings hold true under "section.collapsed.<section>"
    // for a collapsed one, so a section is open until it is first collapsed; a value of another kind reads as open.
    bool isExpanded() const;
    void setExpanded(bool value); // nothing on other rows

    // For the rename notification of a feed: takes the title when the notification's stream is this row's.
    bool applyRename(std::string_view newTitle, const platform::NotificationObject& object);

    bool operator==(const Object& other) const { return id == other.id; } // titles, counts and flags do not count
};

} // namespace tarvel

template <> struct std::hash<tarvel::Stream::Object::ID> {
    std::size_t operator()(const tarvel::Stream::Object::ID& id) const { return id.hash(); }
};
template <> struct std::hash<tarvel::Stream::Object> {
    std::size_t operator()(const tarvel::Stream::Object& object) const { return object.id.hash(); }
};
