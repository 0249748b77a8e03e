/*
 * Drives the process-wide AppState through its setters and checks the outcomes side by side: what
 * the getters return, what the observers are told and which keys end up in the settings. State and
 * settings outlive a single test, so both fixtures clear the keys and the memory before and after
 * each one. A relaunch is played by dropping the memory alone, which leaves the next getter
 * nothing but the saved keys. The first fixture has no database of its own; the second adds the
 * model store for texts made from titles and unread counts.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Item.h"
#include "store/Settings.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/testsupport/ModelTestSupport.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

// Both fixtures remove these keys around each test and the reset test walks them, so a saved key
// left out here would leak into the next test. "app.filter" is listed for that cleaning even
// though resetSavedState() keeps it.
constexpr std::string_view kStateKeys[] = {"app.filter",
                                           "app.state.controller",
                                           "app.state.user",
                                           "app.state.stream.user",
                                           "app.state.stream.stream",
                                           "app.state.stream.parent",
                                           "app.state.stream.type",
                                           "app.state.item",
                                           "app.state.controller.users",
                                           "app.state.controller.streams",
                                           "app.state.controller.items"};

// The tests read and write raw keys here, past AppState, so a check of what was saved does not
// lean on AppState's own getters.
platform::UserDefaults& settings() {
    return *tarvel::test::TempStore::programSettings();
}

// Every test starts as a first launch: nothing saved, nothing in memory, no observers.
class AppStateTest : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        // Both halves are needed: keys left behind would be loaded again after the discard, and
        // memory left behind would hide that the keys are gone.
        for (auto key : kStateKeys)
            settings().removeObject(key);
        state().discardForTesting();
    }
    static AppState& state() { return AppState::shared(); }
    // As the next process finds it: the settings stay, memory is gone.
    static void relaunch() { state().discardForTesting(); }

    // Carries an id and nothing else, and is in no store. Callers pass `.get()` of the temporary,
    // which keeps the object alive to the end of that statement and so through the observers
    // called within it.
    static std::shared_ptr<User> user(std::string id) {
        auto made = std::make_shared<User>();
        made->setId(id);
        return made;
    }
    static std::shared_ptr<Item> item(std::string id) {
        auto made = std::make_shared<Item>();
        made->setId(id);
        return made;
    }
    // Leaves id.section at its default; the test that needs another section sets it by hand.
    static Stream::Object row(std::string user, std::optional<std::string> stream,
                              std::optional<std::string> parent = std::nullopt, std::int64_t type = 0) {
        Stream::Object object;
        object.id.user = std::move(user);
        object.id.stream = std::move(stream);
        object.id.parent = std::move(parent);
        object.id.type = type;
        return object;
    }
};

TEST_F(AppStateTest, SavedValuesComeBackAfterARelaunch) {
    // `stored` without a value means the key is absent. An absent key and a stored 0 both read as
    // 3, while 7 comes back as 7: the value is not clamped to the filters used elsewhere in these
    // tests.
    struct FilterCase {
        std::optional<std::int64_t> stored;
        std::int64_t read;
    };
    for (const auto& c :
         {FilterCase{std::nullopt, 3}, FilterCase{0, 3}, FilterCase{1, 1}, FilterCase{2, 2}, FilterCase{7, 7}}) {
        // -1 in a failure trace stands for the absent key.
        SCOPED_TRACE(c.stored.value_or(-1));
        if (c.stored)
            settings().set(*c.stored, "app.filter");
        else
            settings().removeObject("app.filter");
        // Drops the filter read in the previous round, so filter() has to go back to the key just
        // written.
        relaunch();
        EXPECT_EQ(state().filter(), c.read);
    }

    // Account, stream, parent and type are all set, so the comparison after the relaunch covers
    // each of the saved stream keys.
    const auto feed = row("Feedly/a", "Feedly/a/Feed/1", "Feedly/a/Folder/2", 1);
    state().setUser(user("Feedly/a").get(), 0);
    state().setStream(&feed, 0);
    state().setItem(item("Feedly/a/x").get(), 0);
    relaunch();
    EXPECT_EQ(state().userId(), "Feedly/a");
    ASSERT_TRUE(state().streamId());
    EXPECT_EQ(*state().streamId(), feed.id) << "the reloaded id carries the base section as a built row does";
    EXPECT_EQ(state().itemId(), "Feedly/a/x");

    int announced = 0;
    // The token has to stay in scope: an observer lasts only as long as its token, and without one
    // the zero below would prove nothing.
    auto token = state().addStreamObserver([&](const Stream::Object*, int) { ++announced; });
    state().setStream(&feed, 1);
    EXPECT_EQ(announced, 0) << "reselecting the restored row is no change";

    // Stream keys without their account key are leftovers.
    settings().removeObject("app.state.stream.user");
    // The stream, parent and type keys are still there; without the account key they must not be
    // put together into a row.
    relaunch();
    EXPECT_FALSE(state().streamId());
}

TEST_F(AppStateTest, ChangesAreAnnouncedOnceAndPersistedAsTheyHappen) {
    // An empty first half records an announcement that no account is selected.
    std::vector<std::pair<std::optional<std::string>, int>> users;
    auto userToken = state().addUserObserver([&](const User* u, int direction) {
        users.emplace_back(u ? std::optional(u->id()) : std::nullopt, direction);
    });
    std::vector<std::pair<std::int64_t, int>> filters;
    auto filterToken = state().addFilterObserver([&](std::int64_t f, int d) { filters.emplace_back(f, d); });
    int filterNotes = 0;
    // Watches the setting itself, apart from AppState's own filter observers, so the two counts
    // can be compared.
    auto note = Settings::addObserver(Settings::Key::filter, [&](const platform::Notification&) { ++filterNotes; });

    // Four calls, two announcements: clearing an already empty selection is no change, and neither
    // is a second User object with the same id, since ids are compared and not pointers. The -1
    // passed with that repeat is therefore never seen.
    state().setUser(nullptr, 1);
    state().setUser(user("Feedly/a").get(), 1);
    state().setUser(user("Feedly/a").get(), -1);
    EXPECT_EQ(settings().string("app.state.user"), "Feedly/a");
    state().setUser(nullptr, -1);
    EXPECT_FALSE(settings().hasValue("app.state.user"));
    EXPECT_EQ(users, (std::vector<std::pair<std::optional<std::string>, int>>{{"Feedly/a", 1}, {std::nullopt, -1}}));

    // setFilter() takes no direction and derives it from the values: 3 to 2 gives -1, the second 2
    // is no change, and 2 to 3 gives 1. The start is 3 because the key is absent.
    state().setFilter(2); // from 3
    state().setFilter(2);
    state().setFilter(3);
    EXPECT_EQ(filters, (std::vector<std::pair<std::int64_t, int>>{{2, -1}, {3, 1}}));
    EXPECT_EQ(filterNotes, 2);
    EXPECT_EQ(settings().integer("app.filter"), 3);
}

// Each variant differs from the base row in a single field, so a comparison that skipped that
// field would announce nothing and fail under its name.
TEST_F(AppStateTest, AStreamIdDifferingInAnyFieldIsAChange) {
    const auto base = row("Feedly/a", "Feedly/a/Feed/1");
    struct StreamCase {
        const char* name;
        Stream::Object next;
    };
    auto header = base;
    header.id.section = "Feed";
    auto archive = base;
    archive.id.type = 1;
    auto inFolder = base;
    inFolder.id.parent = "Feedly/a/Folder/2";
    auto other = base;
    other.id.user = "Feedly/b";
    const StreamCase cases[] = {{"section", header}, {"type", archive}, {"parent", inFolder}, {"user", other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the base row before the observer is added; otherwise the step from the previous
        // variant would be counted too.
        state().setStream(&base, 0);
        int announced = 0;
        auto token = state().addStreamObserver([&](const Stream::Object*, int) { ++announced; });
        state().setStream(&c.next, 1);
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(*state().streamId(), c.next.id);
    }
    // No row means no keys, not empty ones.
    state().setStream(nullptr, 0);
    for (auto key :
         {"app.state.stream.user", "app.state.stream.stream", "app.state.stream.parent", "app.state.stream.type"})
        EXPECT_FALSE(settings().hasValue(key)) << key;
}

TEST_F(AppStateTest, ASelectionDuringAnItemReloadChangesNothing) {
    // The article has to be selected before the reload flag goes up, because setItem() is ignored
    // while it is set.
    state().setItem(item("Feedly/a/1").get(), 0);
    state().setStatePendingItemId("Feedly/a/1");
    state().setStatePendingItemReload(true);
    int announced = 0;
    auto token = state().addItemObserver([&](const Item*, int) { ++announced; });

    // Neither another article nor an empty selection may get through: the announcements, the id in
    // memory, the pending id and the saved key are each checked for it.
    state().setItem(item("Feedly/a/2").get(), 1);
    state().setItem(nullptr, -1);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(state().itemId(), "Feedly/a/1");
    EXPECT_EQ(state().statePendingItemId(), "Feedly/a/1");
    EXPECT_EQ(settings().string("app.state.item"), "Feedly/a/1");

    // With the flag down, selecting the same id clears the pending id but still announces nothing,
    // because the selected article has not changed.
    state().setStatePendingItemReload(false);
    state().setItem(item("Feedly/a/1").get(), 0);
    EXPECT_FALSE(state().statePendingItemId()) << "a real selection, even of the same article, ends the reselection";
    EXPECT_EQ(announced, 0);
}

// setUser() with -1 calls `first`, whose nested setStream() passes 0, yet the stream observer is
// told -1. The pending direction is used up by that one nested selection: it is already empty when
// setStream() returns, and `second` gets its -1 as an argument.
TEST_F(AppStateTest, ANestedSelectionTakesTheAccountsDirectionAndEndsIt) {
    const auto feed = row("Feedly/a", "Feedly/a/Feed/1");
    std::vector<int> streamDirections, laterUserDirections;
    std::vector<std::optional<int>> pendingAfterNested;
    auto streams = state().addStreamObserver([&](const Stream::Object*, int d) { streamDirections.push_back(d); });
    // Added before `second`, so the nested selection has already happened when that observer is
    // called.
    auto first = state().addUserObserver([&](const User*, int) {
        state().setStream(&feed, 0); // the column selects the account's first row
        pendingAfterNested.push_back(state().pendingSelectionDirection());
    });
    auto second = state().addUserObserver([&](const User*, int d) { laterUserDirections.push_back(d); });

    state().setUser(user("Feedly/a").get(), -1);
    EXPECT_EQ(streamDirections, std::vector<int>{-1});
    EXPECT_EQ(pendingAfterNested, std::vector<std::optional<int>>{std::nullopt});
    EXPECT_EQ(laterUserDirections, std::vector<int>{-1}) << "the account's own argument, the same value";
    EXPECT_FALSE(state().pendingSelectionDirection());
}

TEST_F(AppStateTest, AnnouncementsWalkTheObserversAsTheyStoodAndForgetGoneOwners) {
    std::vector<std::string> calls;
    // Declared outside the callback so that the subscription made during an announcement outlives
    // it.
    std::optional<ObserverToken> added;
    auto adder = state().addItemObserver([&](const Item*, int) {
        calls.push_back("adder");
        // Without this check each announcement would replace the token and with it the observer.
        if (!added)
            added = state().addItemObserver([&](const Item*, int) { calls.push_back("added"); });
    });
    {
        struct Owner {
            std::vector<std::string>* calls;
            ObserverToken token;
        };
        auto owner = std::make_unique<Owner>(Owner{&calls, {}});
        // The lambda copies the pointer to `calls` and not the owner, so it holds nothing that
        // dies with the owner.
        owner->token = state().addItemObserver([c = owner->calls](const Item*, int) { c->push_back("owner"); });
    } // the owner goes, and its token with it

    state().setItem(item("Feedly/a/1").get(), 0);
    // "owner" is missing because its token is destroyed, "added" because it joined while this
    // announcement was under way; it is first called for the next article.
    EXPECT_EQ(calls, std::vector<std::string>{"adder"});
    state().setItem(item("Feedly/a/2").get(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "adder", "added"}));

    // Removing nothing, or an id that is already gone, must be harmless. The last selection then
    // reaches "added" alone, which makes four calls in all.
    state().removeObserver(std::nullopt);
    state().removeObserver(adder.id());
    state().removeObserver(adder.id());
    state().setItem(item("Feedly/a/3").get(), 0);
    EXPECT_EQ(calls.back(), "added");
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(AppStateTest, AResetClearsTheSavedKeysAndOnRequestTheMemory) {
    const auto feed = row("Feedly/a", "Feedly/a/Feed/1");
    const auto select = [&] {
        state().setUser(user("Feedly/a").get(), 0);
        state().setStream(&feed, 0);
        state().setItem(item("Feedly/a/1").get(), 0);
        state().setFilter(1);
        settings().set(std::string("items"), "app.state.controller");
        settings().set(std::string("x"), "app.state.controller.items");
    };
    select();
    state().resetSavedState(false);
    // Only "app.filter" may still have a value; for the other keys the expected result is false.
    for (auto key : kStateKeys)
        EXPECT_EQ(settings().hasValue(key), key == std::string_view("app.filter")) << key;
    EXPECT_EQ(state().userId(), "Feedly/a") << "the running selection stays";
    EXPECT_TRUE(state().streamId());

    // Memory still holds the ids of the first round, and selecting them again would count as no
    // change. Dropping it lets the second select() save its keys anew.
    state().discardForTesting();
    select();
    state().resetSavedState(true);
    EXPECT_FALSE(settings().hasValue("app.state.user"));
    EXPECT_FALSE(state().userId());
    EXPECT_FALSE(state().streamId());
    EXPECT_FALSE(state().itemId());
    EXPECT_EQ(state().filter(), 1);
    // Shows that the keys went as well: ids left in the settings would come back here.
    relaunch();
    EXPECT_FALSE(state().userId());
    EXPECT_FALSE(state().itemId());
}

class AppStateStoreTest : public tarvel::test::ModelTest {
protected:
    // The store is set up before AppState is touched and taken down after it, the reverse order in
    // TearDown().
    void SetUp() override {
        ModelTest::SetUp();
        AppState::shared().discardForTesting();
        for (auto key : kStateKeys)
            settings().removeObject(key);
    }
    void TearDown() override {
        for (auto key : kStateKeys)
            settings().removeObject(key);
        AppState::shared().discardForTesting();
        ModelTest::TearDown();
    }
};

TEST_F(AppStateStoreTest, PlaceholderTextsNameTheRowsStreamElseTheAccount) {
    auto& state = AppState::shared();
    EXPECT_EQ(state.placeholderTexts().title, "");
    write([&] {
        // The title holds format specifiers on purpose: used as a format string, it would not come
        // back unchanged.
        m_user->setTitle("My %@ %s account");
        m_user->setUnreadCount(3);
        auto stream = std::make_shared<Stream>();
        stream->setId(m_user->id() + "/Feed/1");
        stream->setTitle("Feed %@");
        stream->setUser(m_user);
        stream->setUnreadCount(1);
        ASSERT_TRUE(database()->add(stream).has_value());
    });
    state.saveUser(m_user.get());
    auto texts = state.placeholderTexts();
    EXPECT_EQ(texts.title, "My %@ %s account") << "titles are text, never formats";
    EXPECT_EQ(texts.subtitle, "3 unread items");

    // The row carries only ids, so the title and the count have to come from the stored stream.
    // Its count of 1 also checks the singular, where the account's 3 took the plural.
    Stream::Object feed;
    feed.id.user = m_user->id();
    feed.id.stream = m_user->id() + "/Feed/1";
    state.saveStream(&feed);
    texts = state.placeholderTexts();
    EXPECT_EQ(texts.title, "Feed %@");
    EXPECT_EQ(texts.subtitle, "1 unread item");

    feed.id.stream = m_user->id() + "/Feed/gone";
    state.saveStream(&feed);
    EXPECT_EQ(state.placeholderTexts().title, "My %@ %s account") << "a row whose stream is gone: the account";
}

// Filter 2 reads "Unread" with no account and "Reading List" once a ReadLater account is saved. 0
// gets the title of 3, in line with a stored 0 being read as 3.
TEST_F(AppStateStoreTest, FilterTitlesFollowTheAccount) {
    auto& state = AppState::shared();
    EXPECT_EQ(state.filterTitle(2), "Unread");
    state.saveUser(addUser("ReadLater", "me").get());
    EXPECT_EQ(state.filterTitle(1), "Starred");
    EXPECT_EQ(state.filterTitle(2), "Reading List");
    EXPECT_EQ(state.filterTitle(3), "All Items");
    EXPECT_EQ(state.filterTitle(0), "All Items");
}

} // namespace
} // namespace tarvel::app
