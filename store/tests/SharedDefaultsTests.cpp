#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/SharedDefaults.h"
#include "store/testsupport/SettingsTestHome.h"

namespace tarvel {
namespace {

using platform::PropertyValue;
using Tags = std::vector<std::string>;

class SharedDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        test::settingsTestHome();
        sharedGroupDefaults().removeObject(kReadLaterTagsKey);
    }
};

TEST_F(SharedDefaultsTest, TagsAreSavedSortedStablyWithDuplicates) {
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81"; // the same name to the collation
    saveReadLaterTags({"work", decomposed, "Apple", "news", composed, "work", "banana"});
    const Tags sorted{"Apple", "banana", decomposed, composed, "news", "work", "work"};
    EXPECT_EQ(readLaterTags(), sorted);
    // What the extensions read: the file of the group suite holds the sorted list itself.
    auto extension =
        platform::UserDefaults::open(sharedGroupDefaults().file(), platform::UserDefaults::Sharing::acrossProcesses);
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

TEST_F(SharedDefaultsTest, EachSuiteIsOpenedOnceUnderItsName) {
    auto favicons = faviconsDefaults();
    ASSERT_TRUE(favicons);
    EXPECT_EQ(faviconsDefaults(), favicons);
    EXPECT_EQ(favicons->file().filename(), "com.tarvelapp.favicons.json");
    EXPECT_EQ(&sharedGroupDefaults(), &sharedGroupDefaults());
    EXPECT_EQ(sharedGroupDefaults().file().filename(), "Q7XW2KM9PZ.com.tarvelapp.json");
}

} // namespace
} // namespace tarvel
