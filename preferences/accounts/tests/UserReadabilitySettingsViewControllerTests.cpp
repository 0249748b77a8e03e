// The reader-mode feeds page over a store on a temporary folder: the listed feeds in title order with the sticky
// feed first, a click written for its feed alone, and the two buttons for every listed feed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "preferences/accounts/UserReadabilitySettingsViewController.h"
#include "preferences/accounts/testsupport/PageTestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::accounts {
namespace {

class ReadabilityPageTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        // Listed feeds titled out of id order, an unlisted feed and a listed folder, which get no row.
        feed("b", "Beta", true, true);
        feed("a", "Gamma", true, false);
        feed("c", "Alpha", true, false);
        feed("hidden", "Hidden", false, false);
        write([&] {
            auto stream = Streamable::fetchOrCreate<Folder>(m_user, "folder", true, *database());
            stream->setTitle("A folder");
            stream->setListed(true);
            (void)database()->add(stream->representedObject());
            (void)database()->add(stream);
        });
    }
    void TearDown() override {
        corekit::CoreFace::setCurrent(nullptr);
        ModelTest::TearDown();
    }

    void feed(const std::string& extId, const std::string& title, bool listed, bool reader) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<Feed>(m_user, extId, true, *database());
            stream->setTitle(title);
            stream->setListed(listed);
            auto object = std::static_pointer_cast<Feed>(stream->representedObject());
            object->setReader(reader);
            (void)database()->add(object);
            (void)database()->add(stream);
        });
    }
    std::string feedId(const std::string& extId) const {
        return Streamable::fetchOrCreate<Feed>(m_user, extId, false, *database())->id();
    }
    bool storedReader(const std::string& extId) const {
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {}); // the clicks' writes are in
        return database()->object<Feed>(feedId(extId))->reader();
    }
    std::shared_ptr<UserReadabilitySettingsViewController> page(std::optional<std::string> sticky = std::nullopt) {
        auto controller = std::make_shared<UserReadabilitySettingsViewController>(m_user);
        controller->stickyStreamId = std::move(sticky);
        controller->view();
        return controller;
    }
    static void press(forms::FormViewController& controller, const std::string& key) {
        if (auto button = test::rowWithKey<forms::FormView::ButtonCell>(controller, key))
            button->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        if (auto feedRow = test::rowWithKey<forms::FormView::MultiButtonCell>(controller, key))
            feedRow->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    }
};

TEST_F(ReadabilityPageTest, ListsTheListedFeedsByTitleWithTheStickyFeedFirst) {
    const std::string alpha = feedId("c"), beta = feedId("b"), gamma = feedId("a");
    struct Case {
        const char* name;
        std::optional<std::string> sticky;
        std::vector<std::string> feedRows; // after "info", "all", "none", "feeds"
    };
    for (const Case& c : {Case{"no sticky feed", std::nullopt, {alpha, beta, gamma}},
                          Case{"the shown article's feed", gamma, {gamma, "after-sticky-space", alpha, beta}},
                          Case{"a sticky id of no listed feed", feedId("hidden"), {alpha, beta, gamma}}}) {
        SCOPED_TRACE(c.name);
        auto controller = page(c.sticky);
        std::vector<std::string> expected{"info", "all", "none", "feeds"};
        expected.insert(expected.end(), c.feedRows.begin(), c.feedRows.end());
        EXPECT_EQ(test::rowKeys(*controller), expected);
    }
    auto controller = page();
    const auto rows = controller->feedRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->button()->isSelected());
    EXPECT_TRUE(rows[1]->button()->isSelected()) << "Beta opens in Reader View";
    EXPECT_EQ(rows[0]->button()->decoration, corekit::CoreMultiButton::Decoration::checkbox);
}

TEST_F(ReadabilityPageTest, AClickFlipsTheRowAtOnceAndStoresThatFeedAlone) {
    auto controller = page();
    press(*controller, feedId("b"));
    EXPECT_FALSE(controller->feedRows()[1]->button()->isSelected());
    EXPECT_FALSE(storedReader("b"));
    press(*controller, feedId("c"));
    EXPECT_TRUE(storedReader("c"));
    EXPECT_FALSE(storedReader("a")) << "untouched";
}

TEST_F(ReadabilityPageTest, SelectAllAndDeselectAllTickEveryRowAndWriteEveryListedFeed) {
    auto controller = page();
    press(*controller, "all");
    for (const auto& row : controller->feedRows())
        EXPECT_TRUE(row->button()->isSelected());
    for (const char* extId : {"a", "b", "c"})
        EXPECT_TRUE(storedReader(extId)) << extId;
    EXPECT_FALSE(storedReader("hidden")) << "not listed";

    press(*controller, "none");
    for (const auto& row : controller->feedRows())
        EXPECT_FALSE(row->button()->isSelected());
    for (const char* extId : {"a", "b", "c"})
        EXPECT_FALSE(storedReader(extId)) << extId;
}

TEST_F(ReadabilityPageTest, WithoutNavigationTheLeadingItemIsBack) {
    auto controller = page();
    EXPECT_EQ(controller->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"navback.*", "title.reader", "dummy.reader"}));
    auto item =
        std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(controller->itemWithIdentifier("title.reader"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->labels()->regular->text(), "Reader View");
    EXPECT_EQ(controller->itemWithIdentifier("dummy.reader"), nullptr);
}

} // namespace
} // namespace tarvel::accounts
