#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/RootTestSupport.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "lists/SidebarController.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/foundation/PropertyValue.h"
#include "store/Service.h"
#include "store/Settings.h"

namespace tarvel {
namespace {

using lists::SidebarController;

// The real sidebars in the root, the other columns recording ones, over an account with two folders and a feed.
class SidebarColumnTest : public test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        Folder::discardExpandedIdsForTesting();
        settings().removeObject("expanded");
        settings().set(std::int64_t{1}, Settings::rawValue(Settings::Key::folderLayout));
        for (const std::string id : {"streams", "folder"})
            factory->setMaker(id, [this, id] {
                auto made = SidebarController::create(id);
                sidebars[id] = made;
                return made;
            });
        auto database = Store::realm();
        database->write([&] {
            auto service = std::make_shared<Service>();
            service->setId("Reader");
            (void)database->add(service);
            (void)database->add(std::make_shared<User>(database->object<Service>("Reader"), "me"));
        });
        user = database->object<User>(User::identifier("Reader", "me"));
        User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{1}),
                                            User::Defaults::Key::sortSubscriptions);
        test::SubscriptionFixture streams(user);
        news = streams.add<Folder>("News");
        tech = streams.add<Folder>("Tech");
        alpha = streams.add<Feed>("Alpha");
        streams.putIn(*news, {alpha});
        loose = streams.add<Feed>("Loose");
    }
    void TearDown() override {
        sidebars.clear();
        RootTest::TearDown();
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        test::drainMainQueue();
        settings().removeObject(user->id());
        settings().removeObject("expanded");
        settings().removeObject(Settings::rawValue(Settings::Key::folderLayout));
        User::Defaults::discardCacheForTesting();
        Folder::discardExpandedIdsForTesting();
    }
    static void settle() {
        for (int round = 0; round < 4; ++round) {
            lists::StreamsSource::io()->performAndWait(false, [](platform::Database&) {});
            ASSERT_TRUE(test::drainMainQueue());
        }
    }
    IndexPath pathOf(SidebarController& sidebar, const std::string& title) const {
        const auto& data = sidebar.source()->data();
        for (std::size_t s = 0; s < data.size(); ++s)
            for (std::size_t r = 0; r < data[s].size(); ++r)
                if (data[s][r].title == title)
                    return makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
        ADD_FAILURE() << "no row " << title;
        return makeIndexPath(0, 0);
    }
    void select(SidebarController& sidebar, const std::string& title) {
        sidebar.tableView()->selectRow(pathOf(sidebar, title), 0);
        settle();
        frames(120);
    }

    std::map<std::string, std::shared_ptr<SidebarController>> sidebars;
    std::shared_ptr<User> user;
    std::shared_ptr<Stream> news, tech, alpha, loose;
};

// The single column centres the account's title; back beside the other columns it leads again.
TEST_F(SidebarColumnTest, TheTitleLeadsAgainAfterTheSingleColumn) {
    show(1300);
    frames(120);
    app::AppState::shared().setUser(user.get(), 0);
    settle();
    const auto alignments = [&] {
        auto streams = sidebars.at("streams");
        auto title =
            std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(corekit::barItem(*streams, "title.streams"));
        EXPECT_TRUE(title);
        return title ? std::pair(title->labels()->alignment, title->labels()->expandedAlignment)
                     : std::pair(corekit::TextAlignment::right, corekit::TextAlignment::right);
    };
    EXPECT_EQ(alignments(), std::pair(corekit::TextAlignment::left, corekit::TextAlignment::left));
    root->setAppLayout(app::AppLayout::Single);
    frames(120);
    EXPECT_EQ(alignments(), std::pair(corekit::TextAlignment::center, corekit::TextAlignment::center));
    root->setAppLayout(app::AppLayout::Automatic);
    frames(120);
    ASSERT_NE(root->layoutClass(), app::LayoutClass::Small);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(alignments(), std::pair(corekit::TextAlignment::left, corekit::TextAlignment::left));
}

TEST_F(SidebarColumnTest, AFolderOpensTheRootsFolderColumnWithItsFeedsAndAFeedClosesIt) {
    show(1300);
    frames(120);
    app::AppState::shared().setUser(user.get(), 0);
    settle();
    auto streams = sidebars.at("streams");
    ASSERT_TRUE(streams->source());

    select(*streams, "News");
    ASSERT_TRUE(root->hasFolderColumn());
    ASSERT_TRUE(sidebars.contains("folder"));
    auto folder = sidebars.at("folder");
    ASSERT_TRUE(folder->source());
    EXPECT_EQ(folder->source()->folderId(), news->id());
    EXPECT_EQ(test::describe(folder->source()->data()).back(), (std::vector<std::string>{"#Feed", "  Alpha"}));
    EXPECT_EQ(app::AppState::shared().streamId()->stream, news->id());

    // The folder column's feed becomes the current stream; the subscription list keeps its folder selected.
    select(*folder, "Alpha");
    EXPECT_EQ(app::AppState::shared().streamId()->stream, alpha->id());
    EXPECT_EQ(app::AppState::shared().streamId()->parent, news->id());

    select(*streams, "Loose");
    EXPECT_FALSE(root->hasFolderColumn());
    EXPECT_EQ(app::AppState::shared().streamId()->stream, loose->id());
}

TEST_F(SidebarColumnTest, AClickMovesTheWindowOnToTheArticlesAndTheArrowKeysNever) {
    settings().set(std::int64_t{0}, Settings::rawValue(Settings::Key::folderLayout));
    show(1000); // the large class: the articles are the target
    frames(120);
    app::AppState::shared().setUser(user.get(), 0);
    settle();
    auto streams = sidebars.at("streams");
    root->pin(streams, streams, false);
    frames(120);
    ASSERT_EQ(pinnedId(), "streams");

    // Down through the list: every row becomes current, the columns stay.
    window->makeFirstResponder(streams->tableView());
    streams->tableView()->selectRow(pathOf(*streams, "News"), 0);
    settle();
    root->pin(streams, streams, false);
    frames(120);
    ui::Event down;
    down.type = ui::EventType::keyDown;
    down.keyCode = ui::keyCode::downArrow;
    down.characters = down.charactersIgnoringModifiers = std::u32string(1, ui::functionKey::downArrow);
    down.modifierFlags = ui::modifierFlags::numericPad | ui::modifierFlags::function;
    window->sendEvent(down);
    settle();
    frames(120);
    EXPECT_EQ(app::AppState::shared().streamId()->stream, tech->id());
    EXPECT_EQ(pinnedId(), "streams");

    select(*streams, "Loose"); // no key event: a click's selection
    EXPECT_EQ(app::AppState::shared().streamId()->stream, loose->id());
    EXPECT_EQ(pinnedId(), "items");
}

} // namespace
} // namespace tarvel
