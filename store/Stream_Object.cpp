#include "store/Stream_Object.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/objectdb/Database.h"
#include "store/ConnectorHooks.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/User_Defaults.h"

namespace tarvel {
namespace {

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::string accountId(const Stream& stream, const User* user) {
    if (user)
        return user->id();
    auto owner = stream.user();
    return owner ? owner->id() : std::string();
}

std::string collapsedKey(const Stream::Object::ID& id) {
    return "section.collapsed." + id.section;
}

Stream::Object streamRow(const std::shared_ptr<Stream>& stream, std::int64_t type, Stream::Object::Columns& columns) {
    Stream::Object row;
    row.id.user = std::move(columns.userId);
    row.id.stream = columns.id;
    row.id.type = type;
    row.title = std::move(columns.title);
    row.link = stream->link();
    row.initialCounts = Stream::counter().counts(columns.id, {stream->unreadCount(), stream->starredCount()});
    row.representedStream = stream;
    row.representedStreamId = std::move(columns.id);
    return row;
}

} // namespace

std::size_t Stream::Object::ID::hash() const {
    // Views, not copies: the same values std::hash<std::string> gives, without an allocation per long id.
    std::hash<std::string_view> text;
    std::size_t seed = text(user);
    combine(seed, text(parent ? std::string_view(*parent) : std::string_view("parent")));
    combine(seed, text(stream ? std::string_view(*stream) : std::string_view("stream")));
    combine(seed, std::hash<std::int64_t>()(type));
    combine(seed, text(section));
    return seed;
}

Stream::Object::Columns Stream::Object::columnsOf(const Stream& stream, const User* user) {
    return Columns{accountId(stream, user), stream.id(), stream.title(), stream.representedObjectType()};
}

Stream::Object Stream::Object::topLevel(const std::shared_ptr<Stream>& stream, std::int64_t type, const User* user) {
    return topLevel(stream, type, columnsOf(*stream, user));
}

Stream::Object Stream::Object::topLevel(const std::shared_ptr<Stream>& stream, std::int64_t type, Columns columns) {
    const auto kind = std::move(columns.kind);
    Object row = streamRow(stream, type, columns);
    row.isFolder = kind == "Folder";
    row.isFeed = kind == "Feed";
    row.isTag = kind == "Tag";
    row.isSavedSearch = kind == "SavedSearch";
    return row;
}

Stream::Object Stream::Object::inFolder(const std::shared_ptr<Stream>& stream, const Stream& parent, std::int64_t type,
                                        const User* user) {
    return inFolder(stream, parent.id(), type, columnsOf(*stream, user));
}

Stream::Object Stream::Object::inFolder(const std::shared_ptr<Stream>& stream, std::string parentId, std::int64_t type,
                                        Columns columns) {
    const bool isFeed = columns.kind == "Feed";
    Object row = streamRow(stream, type, columns);
    row.id.parent = std::move(parentId);
    row.isFeed = isFeed;
    return row;
}

Stream::Object Stream::Object::scopeOf(const std::shared_ptr<Stream>& stream, std::int64_t type, const User* user) {
    Object row;
    row.id.user = accountId(*stream, user);
    row.id.parent = stream->id();
    row.id.type = type;
    row.title = "%@ in " + stream->title();
    row.initialCounts = stream->counts();
    row.representedStream = stream;
    row.representedStreamId = stream->id();
    return row;
}

Stream::Object Stream::Object::allOf(const std::shared_ptr<User>& user, std::int64_t type) {
    Object row;
    row.isAll = type != 1;
    row.id.user = user->id();
    row.id.type = type;
    row.title = type == 1 ? platform::localizedString("Archive") : "%@";
    row.initialCounts = Counter::Counts{user->unreadCount(), user->starredCount()};
    row.representedUser = user;
    row.representedUserId = user->id();
    return row;
}

Stream::Object Stream::Object::sectionOf(const User& user, std::string_view section) {
    Object row;
    row.id.user = user.id();
    row.id.type = -1;
    row.id.section = std::string(section);
    row.title = ConnectorHooks::current().sectionTitle(section).value_or("");
    return row;
}

std::optional<Stream::Object> Stream::Object::withId(const ID& id) {
    // The calling thread's connection: the sidebar restores its saved rows on main, where they are shown.
    auto database = Store::realm();
    auto stream = id.stream ? database->object<Stream>(*id.stream) : nullptr;
    auto parent = id.parent ? database->object<Stream>(*id.parent) : nullptr;
    if (stream && parent)
        return inFolder(stream, *parent, id.type);
    if (parent)
        return scopeOf(parent, id.type);
    if (stream)
        return topLevel(stream, id.type);
    if (auto user = database->object<User>(id.user))
        return allOf(user, id.type);
    return std::nullopt;
}

bool Stream::Object::isExpanded() const {
    if (id.type != -1)
        return false;
    auto stored = User::Defaults::forUserId(id.user)->value(collapsedKey(id));
    if (!stored || !stored->isBool())
        return true;
    return !*stored->boolValue();
}

void Stream::Object::setExpanded(bool value) {
    if (id.type != -1)
        return;
    User::Defaults::forUserId(id.user)->setForRawKey(platform::PropertyValue(!value), collapsedKey(id));
}

bool Stream::Object::applyRename(std::string_view newTitle, const platform::NotificationObject& object) {
    auto stream = object.as<Stream>();
    if (!stream || !representedStreamId || *representedStreamId != stream->id())
        return false;
    title = std::string(newTitle);
    return true;
}

} // namespace tarvel
