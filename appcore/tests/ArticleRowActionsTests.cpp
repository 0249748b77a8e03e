/*
 * Runs the article list's swipe actions and row menu over one stored article, with fakes in place
 * of the sharing environment, the installed apps and the picker's presenter. A swipe action is
 * looked up by its number and the account shown, run through its handler, and judged by what
 * reached the store or a fake's log. The environment, the presenter and the system services are
 * installed process-wide, so the fixture puts them back around each test. Checks on the article
 * read it again through stored(), since handlers change the store and not an object the test
 * holds.
 */
#include <gtest/gtest.h>

#include "appcore/ArticleRowActions.h"
#include "appcore/SharingPicker.h"
#include "appcore/tests/SharingTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Item_State.h"
#include "store/Store_IO.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::app {
namespace {

// Stands in for the list: `readAll` decides whether the menu offers the above and below commands,
// and `marked` keeps what those commands asked for.
class FakeHost final : public ArticleRowHost {
public:
    bool readAll = true;
    std::vector<std::string> marked;
    bool canReadAll() const override { return readAll; }
    void markRead(const std::string& itemId, bool below) override {
        marked.push_back(itemId + (below ? " below" : " above"));
    }
};

// Keeps the popover and drops the callback, so no service is ever chosen and the tests look only
// at what would be offered.
class RecordingPresenter final : public SharingPicker::Presenter {
public:
    std::vector<SharingPicker::Popover> shown;
    void showPopover(SharingPicker::Popover popover,
                     std::function<void(const std::shared_ptr<SharingService>&)>) override {
        shown.push_back(std::move(popover));
    }
};

// The article list's rows over a stored article, with the sharing fakes in place.
class ArticleRowActionsTest : public tarvel::test::ModelTest {
protected:
    void SetUp() override {
        tarvel::test::ModelTest::SetUp();
        ShareEnvironment::install(environment);
        // Starts with no system services, so the reading list exists only in tests that register
        // it.
        SystemSharingRegistry::shared().removeAll();
        for (auto key : {"items.leading-swipe", "items.trailing-swipe", "browser.open-links-in-background"})
            settings().removeObject(key);
        Item::State::discardForTesting();
        // The article starts unread and unstarred; the toggle test depends on both.
        auto item = makeItem("1", 100, 1, 0);
        item->setLink(std::string("https://example.com/story"));
        item->setTitle("A story");
        write([&] { ASSERT_TRUE(database()->add(item).has_value()); });
        // Only the id is kept, and each check fetches the article afresh.
        itemId = item->id();
    }
    void TearDown() override {
        ShareEnvironment::install(nullptr);
        SharingPicker::setPresenter(nullptr);
        SystemSharingRegistry::shared().removeAll();
        for (auto key : {"items.leading-swipe", "items.trailing-swipe"})
            settings().removeObject(key);
        Item::State::discardForTesting();
        tarvel::test::ModelTest::TearDown();
    }
    // The empty block waits its turn on the writer, so changes queued there by a handler are in
    // the store before the article is read.
    std::shared_ptr<Item> stored() const {
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        return database()->object<Item>(itemId);
    }
    std::optional<ArticleSwipeAction> action(std::int64_t value, std::optional<std::string> currentUser) const {
        return articleRows::swipeAction(value, *stored(), currentUser);
    }
    // The completion writes to a local variable, so a handler has to call it before returning; one
    // that finished later would fail the check here.
    static bool run(const ArticleSwipeAction& action) {
        std::optional<bool> result;
        action.handler([&](bool done) { result = done; });
        EXPECT_TRUE(result.has_value()) << "every handler ends with its completion";
        return result.value_or(false);
    }

    std::shared_ptr<test::FakeShareEnvironment> environment = std::make_shared<test::FakeShareEnvironment>();
    test::FakeApps apps;
    // Declared after `apps` because it is built from it; members are destroyed in reverse, so the
    // override ends before the fake does.
    AppInfoProvider::Override appsInstalled{apps};
    std::string itemId;
};

TEST_F(ArticleRowActionsTest, OptionsOfferReadLaterServicesOnlyWithTheirAccounts) {
    // Asks for the options anew on each call, as they depend on the accounts and services present
    // at that moment.
    const auto values = [] {
        std::vector<std::int64_t> result;
        for (const auto& option : articleRows::swipeActionOptions())
            result.push_back(option.value);
        return result;
    };
    EXPECT_EQ(values(), (std::vector<std::int64_t>{0, 1, 2, 19}));
    // The two accounts and the system service below bring in 11, 12 and 13. 10 stays out because
    // the fake's `readLater` is still off.
    environment->instapaper = environment->pocket = true;
    std::vector<test::SystemPerformance> log;
    test::registerFakeSystemService(std::string(kSystemReadingListServiceId), log);
    EXPECT_EQ(values(), (std::vector<std::int64_t>{0, 1, 2, 11, 12, 13, 19}));
    EXPECT_EQ(articleRows::swipeActionOptions().back().title, "Open in Default Browser");
}

TEST_F(ArticleRowActionsTest, UnsetSidesHaveNoActionAndReadLaterSkipsItsOwnAccount) {
    EXPECT_FALSE(articleRows::swipeConfiguration(Settings::Key::itemsSwipeLeading, *stored(), "Feedly/abc"));
    EXPECT_FALSE(articleRows::swipeConfiguration(Settings::Key::itemsSwipeTrailing, *stored(), "Feedly/abc"));
    // A saved value alone is not enough: 12 gives no configuration until the Pocket account
    // exists, and the same saved 12 gives one afterwards.
    settings().set(std::int64_t{12}, "items.leading-swipe");
    EXPECT_FALSE(articleRows::swipeConfiguration(Settings::Key::itemsSwipeLeading, *stored(), "Feedly/abc"))
        << "no Pocket account";
    environment->readLater = environment->pocket = true;
    EXPECT_TRUE(articleRows::swipeConfiguration(Settings::Key::itemsSwipeLeading, *stored(), "Feedly/abc"));
    // An account is not offered its own list: the shown account "Pocket/p1" rules out 12, and
    // "ReadLater/r1" rules out 10, though both services are available now.
    EXPECT_FALSE(action(12, "Pocket/p1")) << "the Pocket list itself";
    EXPECT_FALSE(action(10, "ReadLater/r1"));
    EXPECT_FALSE(action(10, std::nullopt)) << "no account shown";
    EXPECT_FALSE(action(7, "Feedly/abc")) << "not an action value";

    ASSERT_TRUE(run(*action(10, "Feedly/abc")));
    ASSERT_TRUE(run(*action(12, "Feedly/abc")));
    EXPECT_EQ(environment->calls, (std::vector<std::string>{"read later " + itemId + " https://example.com/story",
                                                            "pocket - https://example.com/story"}));
}

TEST_F(ArticleRowActionsTest, ToggleReadAndStarChangeTheStoreAndTheirLook) {
    auto read = action(1, "Feedly/abc");
    ASSERT_TRUE(read);
    // The text names what a swipe would do, not the present state: "Read" on an unread article,
    // "Unread" once it has been read.
    EXPECT_EQ(read->text, "Read");
    EXPECT_FALSE(read->selected);
    EXPECT_TRUE(run(*read));
    EXPECT_NE(stored()->unread(), 1) << "read, with the current marker";
    // Text and look are fixed when the action is made, so it has to be fetched again after each
    // run.
    auto again = action(1, "Feedly/abc");
    EXPECT_EQ(again->text, "Unread");
    EXPECT_TRUE(again->selected);
    EXPECT_TRUE(run(*again));
    EXPECT_EQ(stored()->unread(), 1);

    auto starring = action(2, "Feedly/abc");
    EXPECT_EQ(starring->text, "Star");
    // Unlike the read action, whose flag is false on the untouched article, starring has it true
    // from the start.
    EXPECT_TRUE(starring->selected);
    EXPECT_TRUE(run(*starring));
    EXPECT_EQ(stored()->starred(), 1);
    EXPECT_EQ(action(2, "Feedly/abc")->text, "Unstar");
}

TEST_F(ArticleRowActionsTest, OpenInBrowserOpensTheLinkByTheOutsideLinkRules) {
    EXPECT_TRUE(run(*action(19, "Feedly/abc")));
    EXPECT_EQ(apps.launches, std::vector<std::string>{"default https://example.com/story"});
    EXPECT_NE(stored()->unread(), 1) << "marked read on opening, the account's default";

    apps.launches.clear();
    write([&] { database()->object<Item>(itemId)->setLink(std::string("file:///etc/passwd")); });
    // The handler reports true although nothing is opened, so its result does not tell whether a
    // browser was launched. The launches were cleared above to make the empty list count.
    EXPECT_TRUE(run(*action(19, "Feedly/abc")));
    EXPECT_TRUE(apps.launches.empty()) << "a feed's file: link is refused";
}

TEST_F(ArticleRowActionsTest, ReadingListReportsFalseWithoutTheSystemService) {
    // The action exists even while the option list would leave it out; only running it reports
    // that the service is missing.
    EXPECT_FALSE(run(*action(13, "Feedly/abc")));
    std::vector<test::SystemPerformance> log;
    test::registerFakeSystemService(std::string(kSystemReadingListServiceId), log);
    EXPECT_TRUE(run(*action(13, "Feedly/abc")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].items, std::vector<std::string>{"https://example.com/story"});
}

TEST_F(ArticleRowActionsTest, RowMenuPutsTheArticleCommandsFirst) {
    auto host = std::make_shared<FakeHost>();
    struct Case {
        const char* name;
        ArticleRowPlace place;
        bool readAll;
        std::vector<std::string> expected;
    };
    // The only row has nothing above or below it, yet both separators stay, which leaves two in a
    // row. When the host cannot mark all as read, that whole group goes together with its
    // separator, leaving a single one.
    const Case cases[] = {
        {"the only row",
         {true, false},
         true,
         {"com.tarvelapp.internal.item.read", "com.tarvelapp.internal.item.star", "-", "-"}},
        {"a middle row",
         {false, true},
         true,
         {"com.tarvelapp.internal.item.read", "com.tarvelapp.internal.item.star", "-",
          "com.tarvelapp.internal.items.read-above", "com.tarvelapp.internal.items.read-below", "-"}},
        {"the starred filter",
         {false, true},
         false,
         {"com.tarvelapp.internal.item.read", "com.tarvelapp.internal.item.star", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->readAll = c.readAll;
        EXPECT_EQ(test::identifiers(articleRows::rowMenuServices(*stored(), c.place, host)), c.expected);
    }
    // The last case left this false, and the read-above command at index 3 is only there when it
    // is true.
    host->readAll = true;
    auto services = articleRows::rowMenuServices(*stored(), {false, true}, host);
    ASSERT_EQ(services.size(), 6u);
    // Read-above goes to the host with the article's id, while the read command at index 0 changes
    // the store itself. Both get an empty list of items and still know their article.
    services[3]->perform({});
    services[0]->perform({});
    EXPECT_EQ(host->marked, std::vector<std::string>{itemId + " above"});
    EXPECT_NE(stored()->unread(), 1);
}

TEST_F(ArticleRowActionsTest, RowMenuShowsThePickerForTheLinkAndNoneWithoutOne) {
    auto presenter = std::make_shared<RecordingPresenter>();
    SharingPicker::setPresenter(presenter);
    auto host = std::make_shared<FakeHost>();
    auto row = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 60});
    EXPECT_TRUE(articleRows::showRowMenu(itemId, row, std::nullopt, {true, false}, host));
    // The popover is shown from the main queue, so nothing has been recorded until it is drained.
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(presenter->shown.size(), 1u);
    // The same place gave two separators in the test above; none of them is left in the popover,
    // and the command for copying the link follows the article's own.
    EXPECT_EQ(test::identifiers(presenter->shown[0].services),
              (std::vector<std::string>{"com.tarvelapp.internal.item.read", "com.tarvelapp.internal.item.star",
                                        "com.tarvelapp.internal.CopyLink"}));
    EXPECT_EQ(presenter->shown[0].title, "A story");

    write([&] { database()->object<Item>(itemId)->setLink(std::nullopt); });
    // The result is false both for a stored article without a link and for an id that is not in
    // the store.
    EXPECT_FALSE(articleRows::showRowMenu(itemId, row, std::nullopt, {true, false}, host));
    EXPECT_FALSE(articleRows::showRowMenu("Feedly/abc/none", row, std::nullopt, {true, false}, host));
}

} // namespace
} // namespace tarvel::app
