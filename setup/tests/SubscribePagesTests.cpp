// The later pages of adding a subscription, in a presented flow: the discovered feeds, the folder choice and the
// progress pages with their alerts, against a connector that answers when the test says so.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreButton.h"
#include "corekit/forms/FormView_TextFieldCell.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/tables/tests/CutTexts.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "setup/AddSubscriptionController_Folders.h"
#include "setup/AddSubscriptionController_Search.h"
#include "setup/AddSubscriptionController_Select.h"
#include "setup/AddSubscriptionController_Subscribing.h"
#include "setup/tests/SubscribeTestSupport.h"

namespace tarvel::setup {
namespace {

using forms::FormView;
using test::feedLink;
using test::rowKeys;
using test::rowWithKey;

class SubscribePagesTest : public test::FlowTest {
protected:
    // The flow of a new account of the service, on the Select page for these feeds.
    std::shared_ptr<AddSubscriptionController::Select>
    selectPage(std::vector<Reader::FeedLink> feeds, const std::string& serviceId = "Feedbin",
               Reader::FeedSource feedSource = Reader::FeedSource::rss, const std::string& link = "example.com") {
        userId = addAccount(serviceId, "Home");
        show(AddSubscriptionController::create(connector(userId), std::nullopt));
        auto search = pinnedPage<AddSubscriptionController::Search>();
        EXPECT_TRUE(search);
        if (!search)
            return nullptr;
        auto select =
            std::make_shared<AddSubscriptionController::Select>(feedSource, std::move(feeds), link, connector(userId));
        search->pushPage(select);
        settle();
        EXPECT_EQ(pinnedPage<AddSubscriptionController::Select>(), select);
        return select;
    }
    static bool subscribeEnabled(AddSubscriptionController::Page& page) {
        auto row = rowWithKey<FormView::ButtonCell>(page, "subscribe");
        return row && row->button()->isEnabled();
    }
    std::string userId;
};

TEST_F(SubscribePagesTest, SelectOffersSubscribingOnlyWhileAFeedIsChosen) {
    auto select = selectPage({feedLink("One", "https://example.com/one"), feedLink("Two", "https://example.com/two"),
                              feedLink("Two again", "https://example.com/two")});
    ASSERT_TRUE(select);
    EXPECT_EQ(rowKeys(*select),
              (std::vector<std::string>{"header-new", "https://example.com/one", "https://example.com/two",
                                        "space-before-subscribe", "subscribe-to-folder", "subscribe"}))
        << "one row per address";
    const auto folder = rowWithKey<FormView::ButtonCell>(*select, "subscribe-to-folder");
    EXPECT_FALSE(subscribeEnabled(*select)) << "two new feeds: none is chosen for the user";
    EXPECT_FALSE(folder->button()->isEnabled());

    const auto two = rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/two");
    click(two);
    EXPECT_TRUE(two->button()->isSelected());
    EXPECT_TRUE(subscribeEnabled(*select));
    EXPECT_TRUE(folder->button()->isEnabled());
    EXPECT_EQ(select->subscribeFeeds().size(), 1u);

    click(two);
    EXPECT_FALSE(subscribeEnabled(*select)) << "switched off again";
    EXPECT_FALSE(folder->button()->isEnabled());
    EXPECT_TRUE(select->subscribeFeeds().empty());
}

// The bar's confirming item follows the choice too, and subscribes like the row.
TEST_F(SubscribePagesTest, TheBarsSubscribeItemFollowsTheChoice) {
    auto select = selectPage({feedLink("One", "https://example.com/one"), feedLink("Two", "https://example.com/two")});
    ASSERT_TRUE(select);
    using corekit::nav::CoreBarItem;
    auto bar = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController::BarViewController>(
        select->navigationBarController());
    ASSERT_TRUE(bar);
    auto ok = std::dynamic_pointer_cast<CoreBarItem::Button>(CoreBarItem::item("ok.subscribe", bar, false));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->button()->isEnabled());
    click(rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/one"));
    EXPECT_TRUE(ok->button()->isEnabled());
    EXPECT_TRUE(select->performActionForItem(*ok, {}));
    settle();
    ASSERT_TRUE(pinnedPage<AddSubscriptionController::Subscribing>());
    EXPECT_EQ(connector(userId)->subscribeCalls.at(0).hrefs, std::vector<std::string>{"https://example.com/one"});
    EXPECT_FALSE(select->performActionForItem(*ok, {})) << "a page that is no longer shown ignores its bar";
}

TEST_F(SubscribePagesTest, EscapeClosesTheFlowFromAnyPage) {
    auto select = selectPage({feedLink("One", "https://example.com/one")});
    ASSERT_TRUE(select);
    select->formView()->tryToPerform(ui::actions::cancelOperation, nullptr);
    EXPECT_FALSE(flowIsShown());
}

TEST_F(SubscribePagesTest, ASingleNewFeedStartsChosenBesideTheDimmedSubscribedOnes) {
    auto existing = feedLink("Old", "https://example.com/old");
    existing.existing = true;
    auto select = selectPage({existing, feedLink("New", "https://example.com/new")});
    ASSERT_TRUE(select);
    EXPECT_EQ(rowKeys(*select), (std::vector<std::string>{"header-new", "https://example.com/new", "header-existing",
                                                          "https://example.com/old", "space-before-subscribe",
                                                          "subscribe-to-folder", "subscribe"}));
    EXPECT_TRUE(rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/new")->button()->isSelected());
    EXPECT_TRUE(subscribeEnabled(*select));
    const auto old = rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/old");
    EXPECT_TRUE(old->button()->isSelected());
    EXPECT_FALSE(old->button()->isEnabled());
    click(old);
    EXPECT_EQ(select->subscribeFeeds().count("https://example.com/old"), 0u) << "a subscribed feed is never chosen";
}

TEST_F(SubscribePagesTest, WithEveryFeedSubscribedNothingCanBeSubmittedEvenAfterComingBack) {
    auto a = feedLink("A", "https://example.com/a");
    a.existing = true;
    auto select = selectPage({a});
    ASSERT_TRUE(select);
    EXPECT_EQ(rowKeys(*select).front(), "header-existing") << "no Feeds section";
    EXPECT_FALSE(subscribeEnabled(*select));
    EXPECT_FALSE(select->isValid());

    select->disable(std::nullopt);
    select->restore(); // what the page does after it pushed the next one
    EXPECT_FALSE(rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/a")->button()->isEnabled());
    EXPECT_FALSE(subscribeEnabled(*select));
}

TEST_F(SubscribePagesTest, RowsShowTheTitleOrTheLinkAndTheAddressOrARedditPath) {
    struct Case {
        Reader::FeedSource source;
        std::string title;
        std::string shownTitle;
        std::string shownText;
    };
    const Case cases[] = {
        {Reader::FeedSource::rss, "Daily", "Daily", "https://www.reddit.com/r/swift/.rss"},
        {Reader::FeedSource::rss, " \n ", "example.com", "https://www.reddit.com/r/swift/.rss"},
        {Reader::FeedSource::reddit, "Swift", "Swift", "/r/swift/.rss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownTitle + " " + c.shownText);
        auto select = selectPage({feedLink(c.title, "https://www.reddit.com/r/swift/.rss")}, "Feedbin", c.source);
        ASSERT_TRUE(select);
        const auto row = rowWithKey<FormView::MultiButtonCell>(*select, "https://www.reddit.com/r/swift/.rss");
        EXPECT_EQ(row->button()->shownTitle(), c.shownTitle);
        EXPECT_EQ(row->button()->text, c.shownText);
        TearDown();
        SetUp();
    }
}

TEST_F(SubscribePagesTest, SubscribingCallsTheConnectorOnceAndClosesTheFlowOnSuccess) {
    auto select = selectPage({feedLink("A", "https://example.com/a")}, "FeedWrangler");
    ASSERT_TRUE(select);
    EXPECT_FALSE(rowWithKey<FormView::ButtonCell>(*select, "subscribe-to-folder")) << "no folders on this account";
    click(rowWithKey<FormView::ButtonCell>(*select, "subscribe"));
    settle();
    auto progress = pinnedPage<AddSubscriptionController::Subscribing>();
    ASSERT_TRUE(progress);
    auto& calls = connector(userId)->subscribeCalls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hrefs, std::vector<std::string>{"https://example.com/a"});
    EXPECT_TRUE(calls[0].folders.empty());
    EXPECT_FALSE(calls[0].newFolder);
    EXPECT_TRUE(flow->shouldDisableUserInteraction()) << "nothing can be clicked while it works";
    ASSERT_TRUE(progress->spinner());
    EXPECT_DOUBLE_EQ(progress->spinner()->frame().width(), 38);
    EXPECT_NEAR(progress->spinner()->alpha(), 0.3, 1e-6) << "on a light background";

    progress->viewDidAppear(); // shown again
    EXPECT_EQ(calls.size(), 1u) << "the work starts once";

    connector(userId)->answer({});
    settle();
    EXPECT_FALSE(flowIsShown());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(SubscribePagesTest, TheSpinnerIsOpaqueOnADarkBackground) {
    corekit::CoreFace::setCurrent(corekit::CoreFace::dark());
    auto select = selectPage({feedLink("A", "https://example.com/a")});
    ASSERT_TRUE(select);
    click(rowWithKey<FormView::ButtonCell>(*select, "subscribe"));
    settle();
    auto progress = pinnedPage<AddSubscriptionController::Subscribing>();
    ASSERT_TRUE(progress && progress->spinner());
    EXPECT_DOUBLE_EQ(progress->spinner()->alpha(), 1);
}

TEST_F(SubscribePagesTest, AFailedSubscribeOffersToTryAgainOnTheUnchangedPage) {
    struct Case {
        std::optional<Error> error;
        std::string info;
    };
    const Case cases[] = {
        {std::nullopt, "Tarvel couldn't subscribe to all selected feeds. Please try again."},
        {Error{"NSURLErrorDomain", -1001, "The request timed out.", ""}, "The request timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        auto select = selectPage({feedLink("A", "https://example.com/a"), feedLink("B", "https://example.com/b")});
        ASSERT_TRUE(select);
        click(rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/b"));
        click(rowWithKey<FormView::ButtonCell>(*select, "subscribe"));
        settle();
        connector(userId)->answer(c.error ? Result<>(fail(*c.error)) : Result<>(fail(silentFailure())));
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], (forms::CoreAlert::Request{"Unable to Subscribe", c.info, "Try Again", "Cancel"}));
        EXPECT_FALSE(flow->shouldDisableUserInteraction());

        answerAlert(true);
        EXPECT_EQ(pinnedPage<AddSubscriptionController::Select>(), select) << "back one page";
        EXPECT_TRUE(flowIsShown());
        EXPECT_TRUE(rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/b")->button()->isSelected());
        EXPECT_TRUE(subscribeEnabled(*select)) << "usable again";
        EXPECT_EQ(connector(userId)->subscribeCalls.size(), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(SubscribePagesTest, CancelAfterAFailureClosesTheFlow) {
    auto select = selectPage({feedLink("A", "https://example.com/a")});
    ASSERT_TRUE(select);
    click(rowWithKey<FormView::ButtonCell>(*select, "subscribe"));
    settle();
    connector(userId)->answer(fail(silentFailure()));
    settle();
    answerAlert(false);
    EXPECT_FALSE(flowIsShown());
}

class FolderPageTest : public SubscribePagesTest {
protected:
    std::shared_ptr<AddSubscriptionController::Folders> foldersPage(const std::string& serviceId) {
        userId = addAccount(serviceId, "Home");
        for (const auto& [extId, title] : std::vector<std::pair<std::string, std::string>>{
                 {"f-banana", "banana"}, {"f-apple", "Apple"}, {"f-Banana", "Banana"}, {"f-blank", "  "}})
            addStream<Folder>(userId, extId, title);
        addStream<Folder>(userId, "f-hidden", "Hidden", std::nullopt, false);
        show(AddSubscriptionController::create(connector(userId), std::nullopt));
        auto search = pinnedPage<AddSubscriptionController::Search>();
        auto select = std::make_shared<AddSubscriptionController::Select>(
            Reader::FeedSource::rss, std::vector<Reader::FeedLink>{feedLink("A", "https://example.com/a")},
            "example.com", connector(userId));
        search->pushPage(select);
        settle();
        click(rowWithKey<FormView::ButtonCell>(*select, "subscribe-to-folder"));
        settle();
        return pinnedPage<AddSubscriptionController::Folders>();
    }
    std::shared_ptr<FormView::MultiButtonCell> folderRow(AddSubscriptionController::Folders& page,
                                                         const std::string& extId) {
        return rowWithKey<FormView::MultiButtonCell>(page, userId + "/Folder/" + extId);
    }
    static void type(AddSubscriptionController::Folders& page, const std::string& text) {
        auto field = rowWithKey<FormView::TextFieldCell>(page, "new");
        field->textField()->setStringValue(text);
        field->textFieldDidChange(*field->textField());
    }
    test::SubscribeCall subscribed(AddSubscriptionController::Folders& page) {
        click(rowWithKey<FormView::ButtonCell>(page, "subscribe"));
        settle();
        const auto& calls = connector(userId)->subscribeCalls;
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? test::SubscribeCall{} : calls.back();
    }
};

TEST_F(FolderPageTest, ListsTheListedFoldersByTitleWithoutCaseAndBlankOnes) {
    auto page = foldersPage("Feedbin");
    ASSERT_TRUE(page);
    const std::string folder = userId + "/Folder/";
    EXPECT_EQ(rowKeys(*page),
              (std::vector<std::string>{"header-folders", "new", "folder-sep", folder + "f-apple", folder + "f-banana",
                                        folder + "f-Banana", "space-before-subscribe", "subscribe"}));
    EXPECT_TRUE(subscribeEnabled(*page)) << "no folder is needed";
}

TEST_F(FolderPageTest, MultipleChoiceTogglesFoldersAndKeepsANameBesideThem) {
    auto page = foldersPage("Feedbin");
    ASSERT_TRUE(page);
    click(folderRow(*page, "f-apple"));
    click(folderRow(*page, "f-banana"));
    click(folderRow(*page, "f-Banana"));
    click(folderRow(*page, "f-Banana"));
    type(*page, " Later ");
    EXPECT_TRUE(folderRow(*page, "f-apple")->button()->isSelected());
    const auto call = subscribed(*page);
    EXPECT_EQ(call.folders, (std::vector<std::string>{"f-apple", "f-banana"}));
    EXPECT_EQ(call.newFolder, " Later ") << "a name goes as typed";
}

TEST_F(FolderPageTest, SingleChoiceKeepsOneFolderOrOneName) {
    auto page = foldersPage("TheOldReader");
    ASSERT_TRUE(page);
    click(folderRow(*page, "f-apple"));
    click(folderRow(*page, "f-banana"));
    click(folderRow(*page, "f-banana"));
    EXPECT_FALSE(folderRow(*page, "f-apple")->button()->isSelected());
    EXPECT_TRUE(folderRow(*page, "f-banana")->button()->isSelected()) << "clicked again, it stays chosen";
    EXPECT_EQ(page->folderIdSet(), std::set<std::string>{"f-banana"});

    type(*page, "New");
    EXPECT_FALSE(folderRow(*page, "f-banana")->button()->isSelected()) << "a typed name clears the folder";
    EXPECT_TRUE(page->folderIdSet().empty());
    click(folderRow(*page, "f-apple"));
    EXPECT_EQ(rowWithKey<FormView::TextFieldCell>(*page, "new")->textField()->stringValue(), "")
        << "a chosen folder clears the name";
    const auto call = subscribed(*page);
    EXPECT_EQ(call.folders, std::vector<std::string>{"f-apple"});
    EXPECT_FALSE(call.newFolder);
}

TEST_F(FolderPageTest, ANameOfWhiteSpaceIsNoNewFolder) {
    auto page = foldersPage("Feedbin");
    ASSERT_TRUE(page);
    type(*page, " \n\t ");
    const auto call = subscribed(*page);
    EXPECT_TRUE(call.folders.empty());
    EXPECT_FALSE(call.newFolder);
}

class ImportingTest : public SubscribePagesTest {
protected:
    // The import of the file from the account's search page, answered with the result.
    void import(const std::filesystem::path& file) {
        userId = addAccount("Local", "On My Mac", 1);
        show(AddSubscriptionController::create(connector(userId), std::nullopt));
        auto search = pinnedPage<AddSubscriptionController::Search>();
        ASSERT_TRUE(search);
        search->pushPage(std::make_shared<AddSubscriptionController::Importing>(connector(userId), file));
        settle();
        ASSERT_TRUE(pinnedPage<AddSubscriptionController::Importing>());
    }
    std::filesystem::path opmlFile() {
        const auto path = store.home() / "subscriptions.opml";
        std::ofstream(path) << "<opml version=\"1.0\"><body/></opml>";
        return path;
    }
};

TEST_F(ImportingTest, AnUnreadableFileFailsWithoutAskingTheAccountAndGoesBackToTheSearch) {
    import(store.home() / "missing.opml");
    EXPECT_TRUE(connector(userId)->imports.empty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (forms::CoreAlert::Request{"Unable to Import",
                                                    "\"missing.opml\" is no longer where it was chosen: it was moved, "
                                                    "renamed or deleted. Choose it again, then try again.",
                                                    "Try Again", "Cancel"}));
    answerAlert(true);
    EXPECT_TRUE(pinnedPage<AddSubscriptionController::Search>());
}

TEST_F(ImportingTest, APartialImportOnlyCloses) {
    import(opmlFile());
    ASSERT_EQ(connector(userId)->imports.size(), 1u);
    EXPECT_NE(connector(userId)->imports[0].find("<opml"), std::string::npos);
    connector(userId)->answer(fail(importIncompleteError()));
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              (forms::CoreAlert::Request{"Unable to Import", "Tarvel couldn't import all feeds from the OPML file.",
                                         "OK", std::nullopt}));
    answerAlert(true);
    EXPECT_FALSE(flowIsShown());
}

TEST_F(ImportingTest, ASuccessfulImportClosesTheFlow) {
    import(opmlFile());
    connector(userId)->answer({});
    settle();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(flowIsShown());
}

// subscribe-select.png: the one new feed, chosen, and one the account has, dimmed.
TEST_F(SubscribePagesTest, TheSelectPageOnScreen) {
    auto existing = feedLink("Example Comments", "https://example.com/comments.xml");
    existing.existing = true;
    auto select = selectPage({feedLink("Example News", "https://example.com/feed.xml"), existing}, "Local");
    ASSERT_TRUE(select);
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(tarvel::test::showAtWindowSize(host));
    tarvel::test::waitForFrames(host.host().widget(), 2);
    const auto shot = tarvel::test::Screenshot::take(*window, "subscribe-select");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto chosen = rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/feed.xml");
    const auto dimmed = rowWithKey<FormView::MultiButtonCell>(*select, "https://example.com/comments.xml");
    const auto subscribe = rowWithKey<FormView::ButtonCell>(*select, "subscribe");
    const ui::Rect chosenRow = test::rectInPicture(*chosen, *window);
    EXPECT_TRUE(shot.shows("the chosen feed's checkbox filled in the accent colour", chosenRow.maxX() - 21,
                           chosenRow.midY(), corekit::CoreButton::accentColor(), 0.12));
    const ui::Rect dimmedRow = test::rectInPicture(*dimmed, *window);
    // The address line under each title.
    const auto textBand = [](ui::Rect row) { return ui::Rect(row.minX() + 8, row.maxY() - 18, 140, 12); };
    const double chosenInk = test::darkestInk(shot, textBand(chosenRow));
    const double dimmedInk = test::darkestInk(shot, textBand(dimmedRow));
    EXPECT_LT(chosenInk, 0.5) << "a new feed's address in the text colour";
    EXPECT_GT(dimmedInk, chosenInk + 0.15) << "the subscribed feed's address dimmed";
    const ui::Rect button = test::rectInPicture(*subscribe, *window);
    const double buttonInk = test::darkestInk(shot, ui::Rect(button.midX() - 40, button.midY() - 8, 80, 16));
    EXPECT_LT(buttonInk, dimmedInk - 0.1) << "the Subscribe button's title in its enabled colour";
}

// At the largest text size the slider offers (XXXL) the page's title, the address searched for, shows whole: an
// address a little too wide shrinks, a longer one takes a second line at the least size.
class LargestTextSizeTest : public SubscribePagesTest, public testing::WithParamInterface<const char*> {};

TEST_P(LargestTextSizeTest, TheSelectPagesTitleShowsWhole) {
    corekit::ContentSize::setCategory(6);
    const std::string address = GetParam();
    auto select =
        selectPage({feedLink("Example News", "http://" + address)}, "Local", Reader::FeedSource::rss, address);
    ASSERT_TRUE(select);
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(tarvel::test::showAtWindowSize(host));
    settle();
    tarvel::test::waitForFrames(host.host().widget(), 2);
    const std::string name = "subscribe-select-xxxl-" + std::to_string(address.size());
    const auto shot = tarvel::test::Screenshot::take(*window, name);
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_EQ(corekit::test::cutTexts(*window), std::vector<std::string>{});
    corekit::ContentSize::setCategory(2);
}

INSTANTIATE_TEST_SUITE_P(Addresses, LargestTextSizeTest,
                         testing::Values("127.0.0.1:8777/feed.xml",
                                         "127.0.0.1:8777/feeds/technology/latest-articles.xml"),
                         [](const auto& param) { return "Length" + std::to_string(std::string(param.param).size()); });

} // namespace
} // namespace tarvel::setup
