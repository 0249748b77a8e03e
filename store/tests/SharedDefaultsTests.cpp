/*
 * Checks the list of read-later tags that the app shares with its extensions through the defaults
 * file of the group suite, and the opening of the suites themselves. Tags are written by saving,
 * by merging or as raw values, then read back with readLaterTags. A second UserDefaults handle on
 * the same file plays the part of an extension's process.
 */
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/SharedDefaults.h"
#include "store/testsupport/SettingsTestHome.h"

namespace tarvel {
namespace {

using platform::PropertyValue;
using Tags = std::vector<std::string>;

// Removes the stored tags before each test; other keys of the suite are left alone.
class SharedDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        test::settingsTestHome();
        sharedGroupDefaults().removeObject(kReadLaterTagsKey);
    }
};

TEST_F(SharedDefaultsTest, TagsAreSavedSortedStablyWithDuplicates) {
    // Here the accented letter is one code point; below it is a plain e followed by a combining
    // accent, so the bytes differ.
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81"; // the same name to the collation
    // The decomposed name comes before the composed one and must still do so after sorting, since
    // equal names keep their order. The repeated "work" stays twice.
    saveReadLaterTags({"work", decomposed, "Apple", "news", composed, "work", "banana"});
    const Tags sorted{"Apple", "banana", decomposed, composed, "news", "work", "work"};
    EXPECT_EQ(readLaterTags(), sorted);
    // What the extensions read: the file of the group suite holds the sorted list itself.
    auto extension =
        platform::UserDefaults::open(sharedGroupDefaults().file(), platform::UserDefaults::Sharing::acrossProcesses);
    // The key is spelled out instead of using the constant, so renaming it in the code alone makes
    // this fail.
    EXPECT_EQ(extension->stringArray("read-later.tags"), sorted);

    saveReadLaterTags({});
    EXPECT_EQ(sharedGroupDefaults().array(kReadLaterTagsKey), PropertyValue::Array{});
    EXPECT_EQ(readLaterTags(), Tags{});
}

TEST_F(SharedDefaultsTest, StoredTagsAreReadAsTheyAreOrNotAtAll) {
    struct Case {
        const char* name;
        PropertyValue stored;
        Tags read;
    };
    // Reading neither sorts nor repairs: one element that is not a string voids the whole list, so
    // "news" next to 3 gives no tags, not one.
    const Case cases[] = {
        {"unsorted, as another writer left it", PropertyValue::Array{"b", "a"}, {"b", "a"}},
        {"a single string", "news", {}},
        {"a list holding a number", PropertyValue::Array{"news", 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sharedGroupDefaults().set(c.stored, kReadLaterTagsKey);
        EXPECT_EQ(readLaterTags(), c.read);
    }
}

TEST_F(SharedDefaultsTest, MergingAddsEachNameOnceSortedAndReplacesAValueThatIsNoList) {
    struct Case {
        const char* name;
        std::optional<PropertyValue> stored;
        Tags names;
        Tags read;
    };
    // Names are compared exactly when duplicates are dropped: "work", "Work", "work" gives two
    // tags, the lower-case one first. A stored value that is not a list of strings counts as
    // empty, and its readable part is not rescued.
    const Case cases[] = {
        {"nothing stored", std::nullopt, {"work", "Work", "work"}, {"work", "Work"}},
        {"names already there and new ones", PropertyValue::Array{"b", "news"}, {"news", "a"}, {"a", "b", "news"}},
        {"a single string", "news", {"work"}, {"work"}},
        {"a list holding a number", PropertyValue::Array{"news", 3}, {"work"}, {"work"}},
        {"a dictionary", PropertyValue::Dictionary{{"a", 1}}, {"work"}, {"work"}},
        {"no names leave a broken value for the clean step", "news", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional means that the key is absent, which differs from a stored empty list.
        if (c.stored)
            sharedGroupDefaults().set(*c.stored, kReadLaterTagsKey);
        else
            sharedGroupDefaults().removeObject(kReadLaterTagsKey);
        mergeReadLaterTags(c.names);
        EXPECT_EQ(readLaterTags(), c.read);
    }
    // A list that holds every name is left in its writer's order.
    sharedGroupDefaults().set(PropertyValue::Array{"b", "a"}, kReadLaterTagsKey);
    // "a" is already there, so nothing is added and the sorting is skipped as well.
    mergeReadLaterTags({"a"});
    EXPECT_EQ(readLaterTags(), (Tags{"b", "a"}));
}

TEST_F(SharedDefaultsTest, MergesFromTwoWritersAtOnceLoseNoName) {
    // The extension's process as a second handle on the same file: its own descriptor, so the file lock decides.
    auto extension =
        platform::UserDefaults::open(sharedGroupDefaults().file(), platform::UserDefaults::Sharing::acrossProcesses);
    auto mergeThrough = [](platform::UserDefaults& defaults, const std::string& prefix) {
        for (int i = 0; i < 40; ++i) {
            // Reading and writing back happen inside one update call. Done as two separate calls,
            // a name stored by the other writer in between would be overwritten.
            defaults.update(kReadLaterTagsKey, [&](std::optional<PropertyValue> current) {
                // A missing value, or one that is not a list of strings, starts an empty list.
                auto tags = current ? current->stringArray().value_or(Tags{}) : Tags{};
                tags.push_back(prefix + std::to_string(i));
                return std::optional<PropertyValue>(PropertyValue::Array(tags.begin(), tags.end()));
            });
        }
    };
    std::thread other([&] { mergeThrough(*extension, "ext-"); });
    for (int i = 0; i < 40; ++i)
        mergeReadLaterTags({"app-" + std::to_string(i)});
    other.join();
    // The prefixes keep the two sets of names apart, so 40 from each writer must add up to 80; a
    // lower count means a lost merge.
    EXPECT_EQ(readLaterTags().size(), 80u);
}

TEST_F(SharedDefaultsTest, EachSuiteIsOpenedOnceUnderItsName) {
    auto favicons = faviconsDefaults();
    ASSERT_TRUE(favicons);
    // Compares the handles, not their contents: a second call has to return the same object.
    EXPECT_EQ(faviconsDefaults(), favicons);
    EXPECT_EQ(favicons->file().filename(), "com.tarvelapp.favicons.json");
    EXPECT_EQ(&sharedGroupDefaults(), &sharedGroupDefaults());
    EXPECT_EQ(sharedGroupDefaults().file().filename(), "Q7XW2KM9PZ.com.tarvelapp.json");
}

} // namespace
} // namespace tarvel
