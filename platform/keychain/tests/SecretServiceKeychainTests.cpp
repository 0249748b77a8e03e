/*
 * Runs SecretServiceKeychain against a real Secret Service in a test session, and checks the
 * stored attributes by reading the keyring directly through libsecret. The fixture's tests share
 * that keyring, and their items are kept apart by a service name made from the test's name. The
 * last two tests need an environment without a Secret Service, so each runs its calls in a child
 * process and reports through the exit status.
 */
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/testsupport/SecretServiceSession.h"

namespace tarvel::platform {
namespace {

KeychainBytes bytes(std::string_view text) {
    return KeychainBytes(text.begin(), text.end());
}

// Tests of one process share the keyring, so each test has a service of its own.
std::string testService() {
    return std::string("com.tarvelapp.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The access group is set for device-only queries too, so the tests can show that it is left out
// of what gets stored.
KeychainQuery query(bool synchronizable) {
    return KeychainQuery{.service = testService(),
                         .account = "reader@example.com",
                         .synchronizable = synchronizable,
                         .accessGroup = "Q7XW2KM9PZ.com.tarvelapp"};
}

// Every item of the test's service, locked or not, as stored (attribute names and values).
std::vector<std::map<std::string, std::string>> storedItems() {
    // Goes around the class under test, so a mistake in its attributes or search can't hide itself
    // here.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    EXPECT_NE(service, nullptr);
    // With no schema and no attributes, the search matches every item in the keyring; the filter
    // below narrows it down.
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    GList* items = secret_service_search_sync(service, nullptr, none, SECRET_SEARCH_ALL, nullptr, nullptr);
    std::vector<std::map<std::string, std::string>> result;
    for (GList* entry = items; entry; entry = entry->next) {
        // The table belongs to the caller, while the names and values met during iteration belong
        // to the table. They are copied into `stored` before the table is released.
        GHashTable* attributes = secret_item_get_attributes(SECRET_ITEM(entry->data));
        std::map<std::string, std::string> stored;
        GHashTableIter iter;
        gpointer name = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iter, attributes);
        while (g_hash_table_iter_next(&iter, &name, &value))
            stored.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
        g_hash_table_unref(attributes);
        // libsecret stores the schema name under "xdg:schema". Indexing adds an empty entry for an
        // absent name, but a map that passes both comparisons already had both names, so what is
        // returned is exactly what was stored.
        if (stored["xdg:schema"] == "com.tarvelapp.GenericPassword" && stored["service"] == testService())
            result.push_back(std::move(stored));
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(none);
    g_object_unref(service);
    return result;
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& session = test::SecretServiceSession::shared();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a session that did not
        // start is reported once with its reason, not as a series of keychain errors.
        ASSERT_TRUE(session.isRunning()) << session.failure();
    }
    SecretServiceKeychain keychain;
};

TEST_F(SecretServiceKeychainTest, SavesReadsUpdatesAndReadsAgain) {
    // Nothing has been added yet, so update has to answer like a read and must not create the
    // item.
    EXPECT_EQ(keychain.copyMatching(query(true)).error().code, kKeychainItemNotFound);
    EXPECT_EQ(keychain.update(query(true), bytes("x")).error().code, kKeychainItemNotFound);

    ASSERT_TRUE(keychain.add(query(true), bytes("first secret")));
    EXPECT_EQ(keychain.copyMatching(query(true)), bytes("first secret"));

    // The zero bytes at the start and end would cut the data short if it were handled as a C
    // string anywhere on the way. The empty value that follows checks that a secret of no bytes is
    // stored and read back, not taken for a missing one.
    const KeychainBytes binary = {0x00, 0xff, 0xc3, 0x28, 0x00};
    for (const auto& data : {binary, KeychainBytes{}}) {
        ASSERT_TRUE(keychain.update(query(true), data));
        EXPECT_EQ(keychain.copyMatching(query(true)), data);
    }
    // One item after an add and two updates shows that update replaces the secret and adds no
    // second item.
    auto stored = storedItems();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["access-group"], "Q7XW2KM9PZ.com.tarvelapp");
    EXPECT_EQ(stored[0]["synchronizable"], "true");
}

TEST_F(SecretServiceKeychainTest, KeepsSynchronizableAndDeviceOnlyItemsApart) {
    ASSERT_TRUE(keychain.add(query(true), bytes("password")));
    // Asked while only the synchronizable item exists, so a lookup that ignored the flag would
    // find "password" and fail here.
    EXPECT_EQ(keychain.copyMatching(query(false)).error().code, kKeychainItemNotFound);
    ASSERT_TRUE(keychain.add(query(false), bytes("token")));

    EXPECT_EQ(keychain.copyMatching(query(true)), bytes("password"));
    EXPECT_EQ(keychain.copyMatching(query(false)), bytes("token"));
    auto stored = storedItems();
    ASSERT_EQ(stored.size(), 2u);
    // The order of search results isn't relied on; the device-only item is recognised by its
    // attribute.
    for (auto& item : stored) {
        if (item["synchronizable"] == "false") {
            EXPECT_EQ(item.count("access-group"), 0u) << "a device-only item carries the access group";
        }
    }
}

TEST_F(SecretServiceKeychainTest, RemovesTheMatchingKindOnly) {
    ASSERT_TRUE(keychain.add(query(true), bytes("password")));
    ASSERT_TRUE(keychain.add(query(false), bytes("token")));

    ASSERT_TRUE(keychain.remove(query(false)));
    EXPECT_EQ(keychain.copyMatching(query(false)).error().code, kKeychainItemNotFound);
    EXPECT_EQ(keychain.copyMatching(query(true)), bytes("password"));
    // Counted directly in the keyring, so a leftover that the lookups above might miss would still
    // show.
    EXPECT_EQ(storedItems().size(), 1u);
    EXPECT_EQ(keychain.remove(query(false)).error().code, kKeychainItemNotFound);
}

// Locking cannot be undone without a password prompt, so this stays the last test of the process.
TEST_F(SecretServiceKeychainTest, LockedCollectionAnswersLockedWithoutPrompting) {
    ASSERT_TRUE(keychain.add(query(false), bytes("token")));
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_NE(collection, nullptr);
    // The list only borrows the collection: g_list_free releases the nodes, and the collection's
    // own reference is dropped separately. The lock call returns how many objects it locked, here
    // the one collection.
    GList* objects = g_list_append(nullptr, collection);
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    // Locked items still turn up in a search, which is why these answers are "locked" and not "not
    // found".
    EXPECT_EQ(keychain.copyMatching(query(false)).error().code, kKeychainInteractionNotAllowed);
    EXPECT_EQ(keychain.update(query(false), bytes("new")).error().code, kKeychainInteractionNotAllowed);
    // No synchronizable item exists in this test, so this answer comes from the locked default
    // collection and not from a matching item.
    EXPECT_EQ(keychain.add(query(true), bytes("new")).error().code, kKeychainInteractionNotAllowed);
    EXPECT_EQ(keychain.remove(query(false)).error().code, kKeychainInteractionNotAllowed);
    EXPECT_EQ(storedItems().size(), 1u) << "a locked item stays";
}

TEST(SecretServiceKeychain, ReportsAMissingSecretServiceInsteadOfFallingBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, whose session bus is not the test's one
    // The address has to be set before the first D-Bus call of the child, since the session
    // connection is made from it. Nothing listens there, so this covers the failure to connect,
    // for a read and for an add.
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvel-bus", 1);
            SecretServiceKeychain keychain;
            const bool unavailable = keychain.copyMatching(query(false)).error().code == kKeychainNotAvailable &&
                                     keychain.add(query(false), bytes("x")).error().code == kKeychainNotAvailable;
            std::exit(unavailable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A desktop without a keyring still has a session bus: the service's name is missing from it, and no service file
// can start one.
TEST(SecretServiceKeychain, ReportsASessionBusWithoutASecretServiceAsMissing) {
    // Here the bus connection succeeds and the first call to the service fails, which exercises
    // the sorting of D-Bus errors and not the connection failure of the test above. Starting the
    // test bus points the child's session address at it, so that must come before the keychain is
    // used. On a mismatch the details go to stderr, because the parent sees only the exit status.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE); // a bus of its own, with no service files
            g_test_dbus_up(bus);
            SecretServiceKeychain keychain;
            const auto found = keychain.copyMatching(query(false));
            const auto added = keychain.add(query(false), bytes("x"));
            const bool unavailable = !found && found.error().code == kKeychainNotAvailable && !added &&
                                     added.error().code == kKeychainNotAvailable;
            if (!unavailable)
                std::fprintf(stderr, "%s | %s\n", found ? "found" : found.error().detail.c_str(),
                             added ? "added" : added.error().detail.c_str());
            g_test_dbus_down(bus);
            g_object_unref(bus);
            std::exit(unavailable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tarvel::platform
