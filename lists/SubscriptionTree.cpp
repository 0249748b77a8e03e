#include "lists/SubscriptionTree.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include "platform/objectdb/Database.h"
#include "platform/support/Handle.h"
#include "platform/support/Log.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/ObjectData.h"
#include "store/User.h"

namespace tarvel::lists {
namespace {

using Collator = platform::Handle<UCollator, ucol_close>;

// The order a file browser shows names in: the user's locale at secondary strength (case does not count, accents
// do) with digit runs compared by value, so "Item 2" comes before "Item 10". One per thread, since each build
// asks it thousands of times and a collator with its attributes set is cheapest used by one thread.
const UCollator* titleCollator() {
    thread_local const Collator collator = [] {
        std::string_view locale = uloc_getDefault();
        UErrorCode status = U_ZERO_ERROR;
        // The C locale's collation is byte order: the language-neutral root order serves it instead.
        Collator made(ucol_open(locale == "en_US_POSIX" ? "" : locale.data(), &status));
        if (U_FAILURE(status)) {
            logLine(std::string("Subscriptions: cannot open the collator (") + u_errorName(status) +
                    "); ordering titles by bytes");
            return Collator();
        }
        ucol_setStrength(made.get(), UCOL_SECONDARY);
        ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return made;
    }();
    return collator.get();
}

// The title's collation key: comparing two keys bytewise is comparing the titles, so a sort converts each title once.
std::string sortKey(const std::string& title) {
    const UCollator* collator = titleCollator();
    if (!collator)
        return title;
    std::u16string text(title.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Ill-formed UTF-8 becomes U+FFFD rather than failing the conversion.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), static_cast<std::int32_t>(text.size()), &length,
                         title.data(), static_cast<std::int32_t>(title.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return title;
    std::string key(static_cast<std::size_t>(length) * 4 + 16, '\0');
    for (;;) {
        const std::int32_t needed =
            ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.data()), length,
                            reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
        if (needed <= static_cast<std::int32_t>(key.size())) {
            key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0); // without the closing NUL
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

// The folder's feed ids in folder order, read as one column without making an object per feed.
std::vector<std::string> feedIds(const Folder& folder) {
    const auto feeds = folder.feeds();
    std::vector<std::string> ids;
    ids.reserve(feeds.count());
    for (std::size_t i = 0, count = feeds.count(); i < count; ++i)
        if (auto id = feeds.valueAt(i, Feed::Properties::id); std::holds_alternative<std::string>(id))
            ids.push_back(std::get<std::string>(std::move(id)));
    return ids;
}

// The account's streams holding a "request-error", in one query rather than one data list read per stream.
std::unordered_set<std::string> failingStreamIds(const User& user, platform::Database& database) {
    using platform::Field;
    // Most of the time no stream anywhere has one, which a look at the values alone tells.
    const auto anyError = database.query<ObjectData>().filter(Field(ObjectData::Properties::key) == "request-error" &&
                                                              Field(ObjectData::Properties::value) != nullptr);
    if (anyError.isEmpty())
        return {};
    const auto failing = database.query<Stream>().filter(
        Field(Stream::Properties::user) == user &&
        Field(Stream::Properties::data)
            .any(Field(ObjectData::Properties::key) == "request-error" &&
                 Field(ObjectData::Properties::value) != nullptr));
    std::unordered_set<std::string> ids;
    for (const auto& value : failing.values(Stream::Properties::id))
        if (const auto* id = std::get_if<std::string>(&value))
            ids.insert(*id);
    return ids;
}

struct Build {
    const SourceInputs& inputs;
    std::shared_ptr<User> user;
    std::int64_t sort = 0;
    bool hasErrors = false;
    // Each list starts with the place of its header.
    std::vector<Stream::Object> feeds = std::vector<Stream::Object>(1), folders = feeds, tags = feeds,
                                savedSearches = feeds;
    std::unordered_map<std::string_view, std::shared_ptr<Stream>> byId; // the given streams, keyed into run()'s ids
    std::unordered_map<std::string, std::vector<std::string>> folderContents; // listed folders' feed ids

    bool isVisible(const Stream& stream) const { return stream.isVisible(inputs.stateFilter); }
    bool isSelected(const Stream::Object& row) const {
        return inputs.selectedStream && inputs.selectedStream->id == row.id;
    }
    void addIfShown(std::vector<Stream::Object>& list, Stream::Object row, const Stream& stream) {
        if (isSelected(row) || isVisible(stream))
            list.push_back(std::move(row));
    }

    // The feeds of an expanded folder under it, in the column's order; a feed without a row is left out.
    void addChildren(const std::vector<std::string>& feedIds, const Stream& folderStream,
                     std::vector<Stream::Object>& list) {
        std::vector<std::shared_ptr<Stream>> children;
        children.reserve(feedIds.size());
        for (const auto& id : feedIds) {
            // Listed rows are at hand; an unlisted one is shown all the same and read from the database.
            if (auto known = byId.find(id); known != byId.end())
                children.push_back(known->second);
            else if (auto stream = inputs.database->object<Stream>(id))
                children.push_back(std::move(stream));
        }
        for (const auto& child : sortStreams(std::move(children), sort, inputs.stateFilter))
            addIfShown(list, Stream::Object::inFolder(child, folderStream, 0, user.get()), *child);
    }

    // Each list keeps its first place for the header, so the section is the list itself and no row moves again.
    void addSection(Tree& tree, std::string_view type, std::vector<Stream::Object>& list) const {
        if (list.size() == 1)
            return;
        list.front() = Stream::Object::sectionOf(*user, type);
        if (!list.front().isExpanded())
            list.resize(1);
        tree.push_back(std::move(list));
    }

    SourceTree run() {
        auto& database = *inputs.database;
        user = database.object<User>(inputs.userId);
        if (!user)
            return SourceTree{Tree(1), std::nullopt};
        sort = inputs.userDefaults ? inputs.userDefaults->integer(User::Defaults::Key::sortSubscriptions) : 0;
        if (sort < 0 || sort > 3)
            sort = 0;
        const bool separated = sort == 1 || sort == 2;
        const bool opensFolders = inputs.folderLayout == 0;
        const auto sorted = sortStreams(inputs.streams, sort, inputs.stateFilter);

        // Each stream's id and type read once: the walk below asks for them several times.
        std::vector<std::string> ids;
        std::vector<std::optional<std::string>> types;
        ids.reserve(sorted.size());
        types.reserve(sorted.size());
        for (const auto& stream : sorted) {
            ids.push_back(stream->id());
            types.push_back(stream->representedObjectType());
        }
        std::unordered_set<std::string_view> folderFeeds;
        byId.reserve(sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (types[i] == "Folder")
                if (auto folder = std::dynamic_pointer_cast<Folder>(sorted[i]->representedObject())) {
                    auto& contents = folderContents[ids[i]] = feedIds(*folder);
                    folderFeeds.insert(contents.begin(), contents.end());
                }
            byId.emplace(ids[i], sorted[i]);
        }

        // A folder column lists its folder's feeds, when folder and row still exist; else the account's lists.
        std::shared_ptr<Folder> columnFolder =
            inputs.folderId ? database.object<Folder>(*inputs.folderId) : nullptr;
        std::shared_ptr<Stream> columnFolderStream =
            columnFolder ? database.object<Stream>(columnFolder->id()) : nullptr;
        std::unordered_set<std::string> columnFeeds;
        if (columnFolderStream)
            for (auto& id : feedIds(*columnFolder))
                columnFeeds.insert(std::move(id));
        const auto expanded = opensFolders ? Folder::expandedIds() : std::set<std::string>();
        const auto failing = failingStreamIds(*user, database);
        feeds.reserve(sorted.size());

        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const auto& stream = sorted[i];
            const std::string& id = ids[i];
            const auto& type = types[i];
            // Every stream counts, listed below or not: a collapsed section still shows its error.
            if (!hasErrors && !failing.empty() && failing.contains(id))
                hasErrors = true;
            if (columnFolderStream) {
                if (type == "Feed" && columnFeeds.contains(id))
                    addIfShown(feeds, Stream::Object::inFolder(stream, *columnFolderStream, 0, user.get()), *stream);
                continue;
            }
            if (type == "SavedSearch") {
                addIfShown(savedSearches, Stream::Object::topLevel(stream, 0, user.get()), *stream);
                continue;
            }
            if (type == "Tag") {
                addIfShown(tags, Stream::Object::topLevel(stream, 0, user.get()), *stream);
                continue;
            }
            // A feed in a folder is only ever shown under its folders (or in a folder column).
            if (type == "Feed" && folderFeeds.contains(id))
                continue;
            const bool isFolder = type == "Folder";
            auto& list = separated && isFolder ? folders : feeds;
            auto row = Stream::Object::topLevel(stream, 0, user.get());
            if (isSelectedOrSelectionParent(row, inputs.selectedStream) || isVisible(*stream))
                list.push_back(std::move(row));
            if (isFolder && expanded.contains(id))
                if (auto contents = folderContents.find(id); contents != folderContents.end())
                    addChildren(contents->second, *stream, list);
        }

        Tree tree;
        std::vector<Stream::Object> first;
        if (columnFolderStream) {
            first.push_back(Stream::Object::scopeOf(columnFolderStream, 0, user.get()));
            if (inputs.stateFilter == kFilterAll)
                first.push_back(Stream::Object::scopeOf(columnFolderStream, 1, user.get()));
        } else {
            first.push_back(Stream::Object::allOf(user, 0));
            if (inputs.stateFilter == kFilterAll)
                first.push_back(Stream::Object::allOf(user, 1));
        }
        tree.push_back(std::move(first));
        addSection(tree, "SavedSearch", savedSearches);
        addSection(tree, "Tag", tags);
        if (sort == 2)
            addSection(tree, "Folder", folders);
        addSection(tree, "Feed", feeds);
        if (sort == 1)
            addSection(tree, "Folder", folders);
        return SourceTree{std::move(tree), hasErrors};
    }
};

} // namespace

SourceTree buildSections(const SourceInputs& inputs) {
    SourceTree result;
    // One read transaction: the build sees one state of the file, and each row's columns are read from it once.
    inputs.database->read([&] { result = Build{inputs}.run(); });
    return result;
}

std::vector<std::shared_ptr<Stream>> sortStreams(std::vector<std::shared_ptr<Stream>> streams, std::int64_t sort,
                                                 std::int64_t stateFilter) {
    struct Key {
        std::int64_t count = 0;
        std::string title;
    };
    std::vector<Key> keys(streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        keys[i].title = sortKey(streams[i]->title());
        if (sort == 3)
            keys[i].count = stateFilter == kFilterStarred ? streams[i]->starredCount() : streams[i]->unreadCount();
    }
    std::vector<std::size_t> order(streams.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        if (keys[left].count != keys[right].count)
            return keys[left].count > keys[right].count;
        return keys[left].title < keys[right].title;
    });
    std::vector<std::shared_ptr<Stream>> sorted;
    sorted.reserve(streams.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(streams[i]));
    return sorted;
}

std::vector<std::shared_ptr<Stream>> columnStreams(std::vector<std::shared_ptr<Stream>> results,
                                                   const std::optional<std::string>& folderId,
                                                   platform::Database& database) {
    if (!folderId)
        return results;
    auto folder = database.object<Folder>(*folderId);
    if (!folder)
        return results; // the folder is gone: the column falls back to the account's lists
    const auto contents = feedIds(*folder);
    const std::unordered_set<std::string> ids(contents.begin(), contents.end());
    std::erase_if(results, [&](const std::shared_ptr<Stream>& stream) {
        return !stream->isFeed() || !ids.contains(stream->id());
    });
    return results;
}

bool isSelectedOrSelectionParent(const Stream::Object& row, const std::optional<Stream::Object>& selected) {
    if (!selected)
        return false;
    return selected->id == row.id || (selected->id.parent && selected->id.parent == row.id.stream);
}

} // namespace tarvel::lists
