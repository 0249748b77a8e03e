/*
 * Exercises how the set of expanded folder ids is loaded from the "expanded" setting, changed and
 * written back. Folder keeps that set in memory between calls, so the fixture discards it around
 * each test. Tests also discard it midway, which makes the next read come from the settings again,
 * as after a launch.
 */
#include <future>

#include <gtest/gtest.h>

#include "store/Folder.h"
#include "store/Stream.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

class FolderTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Folder::discardExpandedIdsForTesting();
    }
    void TearDown() override {
        settings().removeObject("expanded");
        Folder::discardExpandedIdsForTesting();
        ModelTest::TearDown();
    }
    void addRow(std::string_view id, bool listed) {
        write([&] {
            auto stream = std::make_shared<Stream>();
            stream->setId(id);
            stream->setListed(listed);
            ASSERT_TRUE(database()->add(stream).has_value());
        });
    }
};

TEST_F(FolderTest, LoadsTheSavedFoldersThatAreStillListed) {
    addRow("a", true);
    addRow("b", true);
    addRow("gone", false);
    struct Case {
        const char* name;
        std::optional<platform::PropertyValue> saved;
        std::set<std::string> ids;
    };
    // The first case loads as a and b because the row of "gone" is stored with listed false. One
    // number in the array empties the whole result, so "a" is lost too.
    const Case cases[] = {
        {"an unlisted one is dropped", platform::PropertyValue::Array{"a", "gone", "b"}, {"a", "b"}},
        {"a number spoils the array", platform::PropertyValue::Array{"a", 5}, {}},
        {"not an array", platform::PropertyValue("a"), {}},
        {"nothing saved", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved)
            settings().set(*c.saved, "expanded");
        else
            settings().removeObject("expanded");
        // Without this, the set loaded for the previous case would still be in memory and the new
        // setting would not be read.
        Folder::discardExpandedIdsForTesting();
        EXPECT_EQ(Folder::expandedIds(), c.ids);
    }
}

TEST_F(FolderTest, ASavedToggleIsWhatTheNextLaunchFinds) {
    addRow("a", true);
    addRow("b", true);
    Folder::setExpanded(true, "a", true);
    // The last argument decides whether the change is saved: "b" is expanded in memory while the
    // setting still holds only "a".
    Folder::setExpanded(true, "b", false);
    EXPECT_TRUE(Folder::isExpanded("b"));
    EXPECT_EQ(settings().stringArray("expanded"), (std::vector<std::string>{"a"}));
    // A save writes the whole set, so collapsing "a" also stores the "b" that was left unsaved
    // above.
    Folder::setExpanded(false, "a", true);
    EXPECT_EQ(settings().stringArray("expanded"), (std::vector<std::string>{"b"}));
    Folder::discardExpandedIdsForTesting();
    EXPECT_EQ(Folder::expandedIds(), (std::set<std::string>{"b"}));
}

TEST_F(FolderTest, TogglesFromSeveralThreadsLoseNothing) {
    Folder::expandedIds(); // loaded here; the threads below only change it
    std::vector<std::future<void>> togglers;
    for (int thread = 0; thread < 4; ++thread)
        togglers.push_back(std::async(std::launch::async, [thread] {
            for (int index = 0; index < 50; ++index)
                Folder::setExpanded(true, std::to_string(thread) + "/" + std::to_string(index), false);
        }));
    for (auto& toggler : togglers)
        ASSERT_EQ(toggler.wait_for(20s), std::future_status::ready);
    // Four threads add 50 distinct ids each, "0/0" to "3/49"; an overwritten update would leave
    // fewer than 200.
    EXPECT_EQ(Folder::expandedIds().size(), 200u);
}

} // namespace
} // namespace tarvel
