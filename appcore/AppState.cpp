/*
 * Holds the current account, sidebar row and article, with the filter, and tells observers when
 * one changes. A setter compares the new id with the current one, fixes the selection direction,
 * saves, and only then walks a copy of its observers, so an observer that reads the state sees the
 * new value. The account and row are cached here after a first read from the settings, while the
 * filter and article go through the store's state functions. Setters may nest, because an observer
 * of one change can start another; they share one pending direction, and setting a value again
 * ends the chain.
 */
#include "appcore/AppState.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Check.h"
#include "store/Item.h"
#include "store/Settings.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Accounts.h"

namespace tarvel::app {
namespace {

constexpr std::string_view kUserKey = "app.state.user";
constexpr std::string_view kStreamUserKey = "app.state.stream.user";
constexpr std::string_view kStreamStreamKey = "app.state.stream.stream";
constexpr std::string_view kStreamParentKey = "app.state.stream.parent";
constexpr std::string_view kStreamTypeKey = "app.state.stream.type";

// Every saved selection and column key, in the order they are removed.
constexpr std::array<std::string_view, 10> kSavedStateKeys = {
    "app.state.controller",
    "app.state.user",
    "app.state.stream.user",
    "app.state.stream.stream",
    "app.state.stream.parent",
    "app.state.stream.type",
    "app.state.item",
    "app.state.controller.users",
    "app.state.controller.streams",
    "app.state.controller.items",
};

platform::UserDefaults& standard() {
    return *platform::UserDefaults::standard();
}

void setOrRemove(const std::optional<std::string>& value, std::string_view key) {
    if (value)
        standard().set(*value, key);
    else
        standard().removeObject(key);
}

// Copies, so that observers may add and remove observers while an announcement walks the copy.
template <typename Map> std::vector<typename Map::mapped_type> snapshot(const Map& observers) {
    std::vector<typename Map::mapped_type> copy;
    copy.reserve(observers.size());
    for (const auto& [token, observer] : observers)
        copy.push_back(observer);
    return copy;
}

} // namespace

// The current registration is removed before the other one is taken over. Without the self test,
// assigning a token to itself would remove the observer it is meant to keep.
ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        m_id = other.release();
    }
    return *this;
}

// The id is taken out before the removal, so a second reset, or the destructor after a reset,
// finds nothing to remove.
void ObserverToken::reset() {
    if (auto id = release())
        AppState::shared().removeObserver(id);
}

std::optional<int> ObserverToken::release() {
    return std::exchange(m_id, std::nullopt);
}

AppState& AppState::shared() {
    static auto* state = new AppState; // observer tokens of static owners may outlive any static
    return *state;
}

std::int64_t AppState::filter() const {
    return stateFilter();
}

// The flag tells "not read yet" from "read, and there is no account". Testing the optional alone
// would go back to the settings on each call while no account is selected.
const std::optional<std::string>& AppState::userId() {
    if (!m_userLoaded) {
        m_userId = standard().string(kUserKey);
        m_userLoaded = true;
    }
    return m_userId;
}

const std::optional<Stream::Object::ID>& AppState::streamId() {
    if (!m_streamLoaded) {
        m_streamLoaded = true;
        m_streamId.reset();
        // Without the account key the other three are leftovers and mean nothing.
        if (auto user = standard().string(kStreamUserKey)) {
            Stream::Object::ID id;
            id.user = std::move(*user);
            id.parent = standard().string(kStreamParentKey);
            id.stream = standard().string(kStreamStreamKey);
            id.type = standard().integer(kStreamTypeKey);
            m_streamId = std::move(id);
        }
    }
    return m_streamId;
}

std::optional<std::string> AppState::itemId() const {
    return stateItemId();
}

void AppState::setFilter(std::int64_t filter) {
    const auto old = stateFilter();
    if (filter == old)
        return;
    saveStateFilter(filter);
    Settings::postDidChange(Settings::Key::filter);
    // Going from 3 to 1 gives -1 and from 1 to 2 gives 1; equal values have already returned. The
    // filter neither uses nor sets the pending selection direction.
    const int direction = filter > old ? 1 : -1;
    for (const auto& observer : snapshot(m_filterObservers))
        observer(filter, direction);
}

void AppState::setUser(const User* user, int direction) {
    std::optional<std::string> id;
    if (user)
        id = user->id();
    if (id == userId())
        return;
    // An account change starts a new selection, so its direction wins over any pending one.
    m_pendingSelectionDirection = direction;
    saveUser(user);
    // The direction is worked out again for each observer. A nested setStream or setItem clears
    // the pending one when it finishes, and the observers after it then get this call's own
    // argument.
    for (const auto& observer : snapshot(m_userObservers))
        observer(user, directionFor(direction));
    m_pendingSelectionDirection.reset();
}

void AppState::setStream(const Stream::Object* stream, int direction) {
    std::optional<Stream::Object::ID> id;
    if (stream)
        id = stream->id;
    if (id == streamId())
        return;
    // An outer direction is kept. If setUser runs with 1 and its observer calls setStream with 0,
    // the stream observers are told 1; called on its own, setStream with 0 announces 0.
    if (!m_pendingSelectionDirection)
        m_pendingSelectionDirection = direction;
    saveStream(stream);
    for (const auto& observer : snapshot(m_streamObservers))
        observer(stream, directionFor(direction));
    m_pendingSelectionDirection.reset();
}

void AppState::setItem(const Item* item, int direction) {
    // Returning before anything is touched also keeps the pending article id, so the reselection
    // planned for after the reload survives the selection changes in between.
    if (m_pendingItemReload)
        return;
    m_pendingItemId.reset(); // a real selection wins over the reselection the list planned
    std::optional<std::string> id;
    if (item)
        id = item->id();
    // The planned reselection has been dropped by now, even when the chosen article is already the
    // current one and nothing is announced.
    if (id == stateItemId())
        return;
    if (!m_pendingSelectionDirection)
        m_pendingSelectionDirection = direction;
    saveItem(item);
    for (const auto& observer : snapshot(m_itemObservers))
        observer(item, directionFor(direction));
    m_pendingSelectionDirection.reset();
}

// Setting the loaded flag keeps a later userId() from reading the settings over this value, also
// when the save comes before the first read.
void AppState::saveUser(const User* user) {
    m_userLoaded = true;
    m_userId = user ? std::optional<std::string>(user->id()) : std::nullopt;
    setOrRemove(m_userId, kUserKey);
}

// The four keys describe one row and must change together. The account and type are written for
// each row, while an absent stream or parent has its key removed; otherwise, moving from a row
// with a parent to one without would leave the old parent to be read at the next launch.
void AppState::saveStream(const Stream::Object* stream) {
    m_streamLoaded = true;
    m_streamId = stream ? std::optional<Stream::Object::ID>(stream->id) : std::nullopt;
    if (!m_streamId) {
        for (auto key : {kStreamUserKey, kStreamStreamKey, kStreamParentKey, kStreamTypeKey})
            standard().removeObject(key);
        return;
    }
    standard().set(m_streamId->user, kStreamUserKey);
    setOrRemove(m_streamId->stream, kStreamStreamKey);
    setOrRemove(m_streamId->parent, kStreamParentKey);
    standard().set(m_streamId->type, kStreamTypeKey);
}

void AppState::saveItem(const Item* item) {
    saveStateItemId(item ? std::optional<std::string>(item->id()) : std::nullopt);
}

// One counter serves all four kinds of observer, so a token belongs to at most one entry across
// the maps. The first token is 1, and the check stops the program before the increment could
// overflow.
int AppState::nextToken() {
    TARVEL_CHECK(m_observerCounter < std::numeric_limits<int>::max());
    return ++m_observerCounter;
}

ObserverToken AppState::addFilterObserver(FilterObserver observer) {
    const int token = nextToken();
    m_filterObservers.emplace(token, std::move(observer));
    return ObserverToken(token);
}

ObserverToken AppState::addUserObserver(UserObserver observer) {
    const int token = nextToken();
    m_userObservers.emplace(token, std::move(observer));
    return ObserverToken(token);
}

ObserverToken AppState::addStreamObserver(StreamObserver observer) {
    const int token = nextToken();
    m_streamObservers.emplace(token, std::move(observer));
    return ObserverToken(token);
}

ObserverToken AppState::addItemObserver(ItemObserver observer) {
    const int token = nextToken();
    m_itemObservers.emplace(token, std::move(observer));
    return ObserverToken(token);
}

// The token does not say which kind it belongs to, so each map is tried; erasing an absent key
// does nothing. An announcement already under way still calls the removed observer, because it
// walks its copy.
void AppState::removeObserver(std::optional<int> token) {
    if (!token)
        return;
    m_filterObservers.erase(*token);
    m_userObservers.erase(*token);
    m_streamObservers.erase(*token);
    m_itemObservers.erase(*token);
}

void AppState::resetSavedState(bool alsoInMemory) {
    for (auto key : kSavedStateKeys)
        standard().removeObject(key);
    // Without alsoInMemory the running selection goes on unchanged, and the next setter or save
    // that stores a value writes its keys again.
    if (!alsoInMemory)
        return;
    // Marking both as loaded makes the empty values the answer, with no further look at the
    // settings.
    m_userLoaded = m_streamLoaded = true;
    m_userId.reset();
    m_streamId.reset();
    saveStateItemId(std::nullopt);
}

// The title for unread depends on the current account and not only on the argument. A value that
// is neither starred nor unread gets the title for all items.
std::string AppState::filterTitle(std::int64_t filter) {
    if (filter == kFilterStarred)
        return platform::localizedString("Starred");
    if (filter == kFilterUnread)
        return User::Accounts::isReadLaterSelected(userId()) ? platform::localizedString("Reading List")
                                                             : platform::localizedString("Unread");
    return platform::localizedString("All Items");
}

AppState::PlaceholderTexts AppState::placeholderTexts() {
    // Main's own connection: the texts are for the page on screen.
    auto database = Store::realm();
    // A row that is not in the database, has no stream or parent key, or names a stream that is
    // not stored falls through to the account below.
    if (const auto& id = streamId()) {
        if (auto row = Stream::Object::withId(*id)) {
            // The row's own stream comes first; the parent stands in only when the row has none.
            const auto& streamKey = row->id.stream ? row->id.stream : row->id.parent;
            if (streamKey) {
                if (auto stream = database->object<Stream>(*streamKey))
                    return {stream->title(), stream->countDescription()};
            }
        }
    }
    if (const auto& user = userId()) {
        if (auto account = database->object<User>(*user))
            return {account->title(), account->countText()};
    }
    return {};
}

void AppState::discardForTesting() {
    // Clearing the flags makes the next read go back to the saved settings. The token counter is
    // left alone on purpose of uniqueness: a token still held from before cannot match, and so
    // cannot remove, an observer added later.
    m_userLoaded = m_streamLoaded = false;
    m_userId.reset();
    m_streamId.reset();
    m_pendingSelectionDirection.reset();
    m_pendingItemId.reset();
    m_pendingItemReload = false;
    m_filterObservers.clear();
    m_userObservers.clear();
    m_streamObservers.clear();
    m_itemObservers.clear();
    discardStateForTesting();
}

} // namespace tarvel::app
