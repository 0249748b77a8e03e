#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "store/Stream_Object.h"

namespace tarvel {
class Item;
class User;
} // namespace tarvel

namespace tarvel::app {

// Keeps one observer of the application state registered while it lives: the owner holds it as a field, so its
// destruction removes the observer. Move-only. Thread: main.
class ObserverToken final {
public:
    ObserverToken() = default;
    explicit ObserverToken(int id) : m_id(id) {}
    ObserverToken(ObserverToken&& other) noexcept : m_id(other.release()) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ~ObserverToken() { reset(); }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    std::optional<int> id() const { return m_id; }
    void reset();                 // removes the observer now
    std::optional<int> release(); // hands the registration over without removing it

private:
    std::optional<int> m_id;
};

// The selection the whole window works on: the article filter (1 starred, 2 unread, 3 all), the current account, the
// current sidebar row and the current article. Each value is read from the standard settings on first use and then
// kept in memory, and every change writes through, so the next launch starts where the user left. The filter and
// the article live in the store's atomics (store/State.h), which the models read on their threads; the account and
// the row live here.
//
// Every setter announces a real change to the observers of its kind, synchronously, with a selection direction
// (negative upwards, positive downwards, 0 when no selection moved). A setter called from an observer of another
// change hands on the outer direction (streams and articles) or replaces it (accounts); whichever setter finishes
// clears it. An announcement walks the observers as they stood when it began. Thread: main.
class AppState final {
public:
    using FilterObserver = std::function<void(std::int64_t filter, int direction)>;
    using UserObserver = std::function<void(const User* user, int direction)>;
    using StreamObserver = std::function<void(const Stream::Object* stream, int direction)>;
    using ItemObserver = std::function<void(const Item* item, int direction)>;

    static AppState& shared(); // made on first use, never destroyed

    std::int64_t filter() const;
    const std::optional<std::string>& userId();
    const std::optional<Stream::Object::ID>& streamId();
    std::optional<std::string> itemId() const;

    // The filter change also posts "Settings.DidChangeNotification.app.filter".
    void setFilter(std::int64_t filter);
    void setUser(const User* user, int direction);
    void setStream(const Stream::Object* stream, int direction);
    // Ignored altogether while statePendingItemReload() is set.
    void setItem(const Item* item, int direction);

    // Store and persist without announcing: for a whole selection put in place at once.
    void saveUser(const User* user);
    void saveStream(const Stream::Object* stream);
    void saveItem(const Item* item);

    [[nodiscard]] ObserverToken addFilterObserver(FilterObserver observer);
    [[nodiscard]] ObserverToken addUserObserver(UserObserver observer);
    [[nodiscard]] ObserverToken addStreamObserver(StreamObserver observer);
    [[nodiscard]] ObserverToken addItemObserver(ItemObserver observer);
    // From every registry; none, or a token not registered, does nothing.
    void removeObserver(std::optional<int> token);

    std::optional<int> pendingSelectionDirection() const { return m_pendingSelectionDirection; }

    // The article list swapping its data source: the article to select again afterwards, and the flag that keeps the
    // selection changes of the reload from changing the current article.
    const std::optional<std::string>& statePendingItemId() const { return m_pendingItemId; }
    void setStatePendingItemId(std::optional<std::string> itemId) { m_pendingItemId = std::move(itemId); }
    bool statePendingItemReload() const { return m_pendingItemReload; }
    void setStatePendingItemReload(bool reload) { m_pendingItemReload = reload; }

    // Removes every saved selection and column key, so the next launch starts afresh; with alsoInMemory the current
    // account, row and article are forgotten now as well (the filter stays). Announces nothing.
    void resetSavedState(bool alsoInMemory);

    // "Starred", "Unread" ("Reading List" for a read-later account) or "All Items", localised.
    std::string filterTitle(std::int64_t filter);

    // The two lines of the empty article page: the current row's stream (else the current account) with its count
    // line under the current filter; two empty texts when neither exists. Reads main's connection.
    struct PlaceholderTexts {
        std::string title;
        std::string subtitle;
    };
    PlaceholderTexts placeholderTexts();

    // Forgets everything in memory (values, observers, pending states), as a new process would start.
    void discardForTesting();

private:
    AppState() = default;
    int nextToken();
    int directionFor(int given) const { return m_pendingSelectionDirection.value_or(given); }

    bool m_userLoaded = false;
    std::optional<std::string> m_userId;
    bool m_streamLoaded = false;
    std::optional<Stream::Object::ID> m_streamId;
    std::optional<int> m_pendingSelectionDirection;
    std::optional<std::string> m_pendingItemId;
    bool m_pendingItemReload = false;
    int m_observerCounter = 0;
    // Ordered by token only for repeatable tests: observers must not rely on one another's order.
    std::map<int, FilterObserver> m_filterObservers;
    std::map<int, UserObserver> m_userObservers;
    std::map<int, StreamObserver> m_streamObservers;
    std::map<int, ItemObserver> m_itemObservers;
};

} // namespace tarvel::app
