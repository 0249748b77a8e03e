#include "lists/SubscriptionTree.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "platform/objectdb/Database.h"
#include "platform/text/LocalizedCompare.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/ObjectData.h"
#include "store/User.h"

namespace tarvel::lists {
namespace {

// The title's collation key: comparing two keys bytewise is comparing the titles, so a sort converts each title once.
std::string sortKey(const std::string& title) {
    const UCollator* collator = finderCollator();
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
        Field(Stream::Properties::user) == user && Field(Stream::Properties::data)
                                                       .any(Field(ObjectData::Properties::key) == "request-error" &&
                                                            Field(ObjectData::Properties::value) != nullptr));
    std::unordered_set<std::string> ids;
    for (const auto& value : failing.values(Stream::Properties::id))
        if (const auto* id = std::get_if<std::string>(&value))
            ids.insert(*id);
    return ids;
}

// One stream's place in a sort: the count that sort 3 orders by (0 for the others), then the title's collation key.
struct SortKey {
    std::int64_t count = 0;
    std::string title;
};

SortKey sortKeyOf(const std::string& title, const Stream& stream, std::int64_t sort, std::int64_t stateFilter) {
    SortKey key{0, sortKey(title)};
    if (sort == 3)
        key.count = stateFilter == kFilterStarred ? stream.starredCount() : stream.unreadCount();
    return key;
}

bool precedes(const SortKey& left, const SortKey& right) {
    if (left.count != right.count)
        return left.count > right.count;
    return left.title < right.title;
}

// The positions of the keys in sorted order; equal keys keep their order.
std::vector<std::size_t> sortedOrder(const std::vector<SortKey>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t left, std::size_t right) { return precedes(keys[left], keys[right]); });
    return order;
}

// The kinds of stream a build tells apart, read once per stream.
enum class Kind { feed, folder, tag, savedSearch, other };

Kind kindOf(const std::optional<std::string>& type) {
    if (type == "Feed")
        return Kind::feed;
    if (type == "Folder")
        return Kind::folder;
    if (type == "Tag")
        return Kind::tag;
    if (type == "SavedSearch")
        return Kind::savedSearch;
    return Kind::other;
}

struct Build {
    const SourceInputs& inputs;
    std::shared_ptr<User> user;
    std::string userId;
    std::int64_t sort = 0;
    bool hasErrors = false;
    // Each list starts with the place of its header.
    std::vector<Stream::Object> feeds = std::vector<Stream::Object>(1), folders = feeds, tags = feeds,
                                savedSearches = feeds;
    // The given streams in sorted order, with their sort keys and the columns their rows show: each column is read
    // once, and a folder's feeds are ordered by the keys at hand.
    std::vector<std::shared_ptr<Stream>> sorted;
    std::vector<SortKey> keys;
    std::vector<std::string> ids, titles;
    std::vector<std::optional<std::string>> types;
    std::vector<Kind> kinds;
    std::unordered_map<std::string_view, std::size_t> placeOf; // keyed into `ids`

    Stream::Object::Columns columns(std::size_t place) const {
        return Stream::Object::Columns{userId, ids[place], titles[place], types[place]};
    }
    bool isVisible(const Stream& stream) const { return stream.isVisible(inputs.stateFilter); }
    bool isSelected(const Stream::Object& row) const {
        return inputs.selectedStream && inputs.selectedStream->id == row.id;
    }
    void addIfShown(std::vector<Stream::Object>& list, Stream::Object row, const Stream& stream) {
        if (isSelected(row) || isVisible(stream))
            list.push_back(std::move(row));
    }

    // The feeds of an expanded folder under it, in the column's order (stable over the folder's); a feed without a
    // row is left out.
    void addChildren(const std::vector<std::string>& feedIds, std::size_t folder, std::vector<Stream::Object>& list) {
        // Places in `sorted`, or past its end in `unlisted`.
        std::vector<std::size_t> children;
        std::vector<std::shared_ptr<Stream>> unlisted;
        std::vector<SortKey> unlistedKeys;
        children.reserve(feedIds.size());
        for (const auto& id : feedIds) {
            // Listed rows are at hand; an unlisted one is shown all the same and read from the database.
            if (auto known = placeOf.find(id); known != placeOf.end()) {
                children.push_back(known->second);
            } else if (auto stream = inputs.database->object<Stream>(id)) {
                children.push_back(sorted.size() + unlisted.size());
                unlistedKeys.push_back(sortKeyOf(stream->title(), *stream, sort, inputs.stateFilter));
                unlisted.push_back(std::move(stream));
            }
        }
        const auto keyAt = [&](std::size_t child) -> const SortKey& {
            return child < sorted.size() ? keys[child] : unlistedKeys[child - sorted.size()];
        };
        std::stable_sort(children.begin(), children.end(),
                         [&](std::size_t left, std::size_t right) { return precedes(keyAt(left), keyAt(right)); });
        for (std::size_t child : children) {
            if (child < sorted.size()) {
                addIfShown(list, Stream::Object::inFolder(sorted[child], ids[folder], 0, columns(child)),
                           *sorted[child]);
            } else {
                const auto& stream = unlisted[child - sorted.size()];
                addIfShown(list, Stream::Object::inFolder(stream, *sorted[folder], 0, user.get()), *stream);
            }
        }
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

    void sortGivenStreams() {
        const std::size_t count = inputs.streams.size();
        std::vector<std::string> givenTitles;
        std::vector<SortKey> given;
        givenTitles.reserve(count);
        given.reserve(count);
        for (const auto& stream : inputs.streams) {
            givenTitles.push_back(stream->title());
            given.push_back(sortKeyOf(givenTitles.back(), *stream, sort, inputs.stateFilter));
        }
        const auto order = sortedOrder(given);
        sorted.reserve(count);
        keys.reserve(count);
        ids.reserve(count);
        titles.reserve(count);
        types.reserve(count);
        kinds.reserve(count);
        for (std::size_t i : order) {
            sorted.push_back(inputs.streams[i]);
            keys.push_back(std::move(given[i]));
            titles.push_back(std::move(givenTitles[i]));
            ids.push_back(sorted.back()->id());
            types.push_back(sorted.back()->representedObjectType());
            kinds.push_back(kindOf(types.back()));
        }
        placeOf.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            placeOf.emplace(ids[i], i);
    }

    SourceTree run() {
        auto& database = *inputs.database;
        user = database.object<User>(inputs.userId);
        if (!user)
            return SourceTree{Tree(1), std::nullopt};
        userId = user->id();
        sort = inputs.userDefaults ? inputs.userDefaults->integer(User::Defaults::Key::sortSubscriptions) : 0;
        if (sort < 0 || sort > 3)
            sort = 0;
        const bool separated = sort == 1 || sort == 2;
        const bool opensFolders = inputs.folderLayout == 0;
        sortGivenStreams();

        // A feed of a listed folder is only ever shown under its folders (or in a folder column); the contents of
        // the expanded ones are kept for listing under them.
        const auto expanded = opensFolders ? Folder::expandedIds() : std::set<std::string>();
        std::vector<bool> inFolder(sorted.size(), false);
        std::unordered_map<std::size_t, std::vector<std::string>> expandedContents; // by the folder's place
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (kinds[i] != Kind::folder)
                continue;
            auto folder = std::dynamic_pointer_cast<Folder>(sorted[i]->representedObject());
            if (!folder)
                continue;
            auto contents = feedIds(*folder);
            for (const auto& id : contents)
                if (auto known = placeOf.find(id); known != placeOf.end() && kinds[known->second] == Kind::feed)
                    inFolder[known->second] = true;
            if (expanded.contains(ids[i]))
                expandedContents.emplace(i, std::move(contents));
        }

        // A folder column lists its folder's feeds, when folder and row still exist; else the account's lists.
        std::shared_ptr<Folder> columnFolder = inputs.folderId ? database.object<Folder>(*inputs.folderId) : nullptr;
        std::shared_ptr<Stream> columnFolderStream =
            columnFolder ? database.object<Stream>(columnFolder->id()) : nullptr;
        std::vector<bool> inColumn;
        const std::string columnFolderId = columnFolderStream ? columnFolderStream->id() : std::string();
        if (columnFolderStream) {
            inColumn.assign(sorted.size(), false);
            for (const auto& id : feedIds(*columnFolder))
                if (auto known = placeOf.find(id); known != placeOf.end())
                    inColumn[known->second] = true;
        }
        const auto failing = failingStreamIds(*user, database);
        feeds.reserve(sorted.size() + 1);

        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const auto& stream = sorted[i];
            const Kind kind = kinds[i];
            // Every stream counts, listed below or not: a collapsed section still shows its error.
            if (!hasErrors && !failing.empty() && failing.contains(ids[i]))
                hasErrors = true;
            if (columnFolderStream) {
                if (kind == Kind::feed && inColumn[i])
                    addIfShown(feeds, Stream::Object::inFolder(stream, columnFolderId, 0, columns(i)), *stream);
                continue;
            }
            if (kind == Kind::savedSearch) {
                addIfShown(savedSearches, Stream::Object::topLevel(stream, 0, columns(i)), *stream);
                continue;
            }
            if (kind == Kind::tag) {
                addIfShown(tags, Stream::Object::topLevel(stream, 0, columns(i)), *stream);
                continue;
            }
            if (inFolder[i])
                continue;
            const bool isFolder = kind == Kind::folder;
            auto& list = separated && isFolder ? folders : feeds;
            auto row = Stream::Object::topLevel(stream, 0, columns(i));
            if (isSelectedOrSelectionParent(row, inputs.selectedStream) || isVisible(*stream))
                list.push_back(std::move(row));
            if (isFolder)
                if (auto contents = expandedContents.find(i); contents != expandedContents.end())
                    addChildren(contents->second, i, list);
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
    std::vector<SortKey> keys;
    keys.reserve(streams.size());
    for (const auto& stream : streams)
        keys.push_back(sortKeyOf(stream->title(), *stream, sort, stateFilter));
    std::vector<std::shared_ptr<Stream>> sorted;
    sorted.reserve(streams.size());
    for (std::size_t i : sortedOrder(keys))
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
