#include <memory>

#include <gtest/gtest.h>

#include "platform/keychain/MemoryKeychain.h"
#include "sync/CoreKeychain_Item.h"

namespace tarvel {
namespace {

using KeychainError = CoreKeychain::Item::KeychainError;
using KeychainCase = KeychainError::Case;
using platform::KeychainBytes;

// The case a failed result holds, or none for a success or an error of another domain.
template <typename T> std::optional<KeychainCase> caseOf(const Result<T>& result) {
    if (result)
        return std::nullopt;
    auto error = KeychainError::from(result.error());
    return error ? std::optional(error->kind) : std::nullopt;
}

class CoreKeychainItemTest : public ::testing::Test {
protected:
    void SetUp() override { CoreKeychain::setBackend(keychain); }
    void TearDown() override { CoreKeychain::setBackend(nullptr); }

    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::Item item{"com.tarvelapp.Feedbin", "reader@example.com", CoreKeychain::accessGroup()};
};

TEST_F(CoreKeychainItemTest, ReadBeforeSaveFindsNothingAndSavesThenUpdateTheOneItem) {
    EXPECT_EQ(caseOf(item.readPassword(true)), KeychainCase::noPassword);
    ASSERT_TRUE(item.savePassword("first", true));
    ASSERT_TRUE(item.savePassword("second", true));

    EXPECT_EQ(item.readPassword(true), "second");
    ASSERT_EQ(keychain->items().size(), 1u);
    const std::map<std::string, std::string> expected{{"service", "com.tarvelapp.Feedbin"},
                                                      {"account", "reader@example.com"},
                                                      {"synchronizable", "true"},
                                                      {"access-group", "Q7XW2KM9PZ.com.tarvelapp"}};
    EXPECT_EQ(keychain->items()[0].attributes, expected);
}

TEST_F(CoreKeychainItemTest, SynchronizableAndDeviceOnlyItemsNeverFindEachOther) {
    for (bool savedSynchronizable : {true, false}) {
        SCOPED_TRACE(savedSynchronizable ? "saved synchronizable" : "saved device-only");
        CoreKeychain::setBackend(keychain = std::make_shared<platform::MemoryKeychain>());
        ASSERT_TRUE(item.saveData({1, 2, 3}, savedSynchronizable));
        EXPECT_EQ(caseOf(item.readData(!savedSynchronizable)), KeychainCase::noPassword);
        // Saving the other kind adds a second item instead of overwriting the first.
        ASSERT_TRUE(item.saveData({4}, !savedSynchronizable));
        EXPECT_EQ(item.readData(savedSynchronizable), (KeychainBytes{1, 2, 3}));
        EXPECT_EQ(keychain->items().size(), 2u);
        for (const auto& stored : keychain->items()) {
            if (stored.attributes.at("synchronizable") == "false") {
                EXPECT_EQ(stored.attributes.count("access-group"), 0u) << "a device-only item has the access group";
            }
        }
        // Removing one kind leaves the other.
        ASSERT_TRUE(item.remove(savedSynchronizable));
        EXPECT_EQ(caseOf(item.readData(savedSynchronizable)), KeychainCase::noPassword);
        EXPECT_EQ(item.readData(!savedSynchronizable), (KeychainBytes{4}));
        EXPECT_EQ(caseOf(item.remove(savedSynchronizable)), KeychainCase::noPassword);
    }
}

TEST_F(CoreKeychainItemTest, TextReadsAcceptOnlyUTF8) {
    struct Stored {
        const char* name;
        KeychainBytes data;
        bool readsAsText;
    };
    const Stored cases[] = {
        {"empty", {}, true},
        {"accented", {'c', 0xc3, 0xa9}, true},
        {"with a NUL byte", {'a', 0x00, 'b'}, true},
        {"a lone 0xff", {0xff}, false},
        {"a cut sequence", {0xc3, 0x28}, false},
        {"an overlong slash", {0xc0, 0xaf}, false},
        {"a surrogate", {0xed, 0xa0, 0x80}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(item.saveData(c.data, false));
        EXPECT_EQ(item.readData(false), c.data);
        auto text = item.readPassword(false);
        if (c.readsAsText) {
            EXPECT_EQ(text, std::string(c.data.begin(), c.data.end()));
        } else {
            EXPECT_EQ(caseOf(text), KeychainCase::unexpectedPasswordData);
            // A password save reads as text first, so it leaves such an item alone.
            EXPECT_EQ(caseOf(item.savePassword("new", false)), KeychainCase::unexpectedPasswordData);
            EXPECT_EQ(item.readData(false), c.data);
        }
    }
    ASSERT_TRUE(item.savePassword("", true));
    EXPECT_EQ(item.readPassword(true), "");
    EXPECT_EQ(keychain->items().size(), 2u);
}

TEST_F(CoreKeychainItemTest, ALockedOrMissingKeychainFailsReadsAndWritesNothing) {
    keychain->setLocked(true);
    EXPECT_EQ(caseOf(item.readPassword(true)), KeychainCase::locked);
    EXPECT_EQ(caseOf(item.savePassword("secret", true)), KeychainCase::locked);
    EXPECT_EQ(caseOf(item.saveData({1}, false)), KeychainCase::locked);
    keychain->setLocked(false);

    keychain->setAvailable(false);
    auto read = item.readData(false);
    EXPECT_EQ(KeychainError::from(read.error()),
              (KeychainError{KeychainCase::unhandledError, platform::kKeychainNotAvailable}));
    EXPECT_EQ(caseOf(item.savePassword("secret", false)), KeychainCase::unhandledError);
    keychain->setAvailable(true);

    EXPECT_TRUE(keychain->items().empty());
}

TEST(CoreKeychainItemKeychainError, SurvivesTheTripThroughAnError) {
    const KeychainError errors[] = {{KeychainCase::unhandledError, platform::kKeychainFailed},
                                    {KeychainCase::unhandledError, platform::kKeychainItemNotFound},
                                    {KeychainCase::noPassword},
                                    {KeychainCase::unexpectedPasswordData},
                                    {KeychainCase::unexpectedItemData},
                                    {KeychainCase::locked}};
    for (const auto& error : errors)
        EXPECT_EQ(KeychainError::from(error.error()), error);
    EXPECT_EQ(KeychainError::from(Error{.code = 1}), std::nullopt);
}

} // namespace
} // namespace tarvel
