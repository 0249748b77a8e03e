/*
 * Runs the article pane's commands by the ways a person reaches them: a click in the bar, a menu
 * item, a key, or the pane's own functions. Effects are read from recorders, which note the
 * account's edits, shares, launches, questions asked and the root's column moves instead of
 * carrying them out. Work that ends on the store's writer is awaited by reading the article again
 * before a recorder is checked. Connectors, presenters and sheet makers are installed
 * process-wide, so a test that puts one in also takes it out or leaves that to the fixture.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/SharingPicker.h"
#include "article/ArticlePaneSheets.h"
#include "article/testsupport/PaneFixture.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "platform/http/URL.h"
#include "platform/ui/Menu.h"
#include "store/Feed.h"
#include "store/Service.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using corekit::nav::CoreBarItem;

// A read-later account's connector that records the articles it is asked to delete, on the writer.
class DeletingConnector final : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;
    // Static because the registry creates the connectors and a test holds none of them. It carries
    // over between instances, so SetUp clears it.
    static inline std::vector<std::string> deleted;
    bool isReadLater() const override { return true; }
    void deleteItem(Item& item, platform::Database&) override { deleted.push_back(item.id()); }
};

// Keeps the popovers it is asked to show and drops the completion, so no sharing service is ever
// chosen.
class RecordingPopovers final : public app::SharingPicker::Presenter {
public:
    std::vector<app::SharingPicker::Popover> shown;
    void showPopover(app::SharingPicker::Popover popover,
                     std::function<void(const std::shared_ptr<app::SharingService>&)>) override {
        shown.push_back(std::move(popover));
    }
};

// A responder that runs a command while a key event is the current one, as a shortcut's key does.
class KeyProbe final : public ui::View {
public:
    using ui::View::View;
    std::function<void()> command;
    bool acceptsFirstResponder() const override { return true; }
    // Calls the command from inside the event's delivery, which is what makes that event the
    // current one for the pane. The command must be set before a key is sent, since calling an
    // empty function throws.
    void keyDown(const ui::Event&) override { command(); }
};

class PaneCommandsTest : public test::PaneFixture {
protected:
    // The base fixture comes first because it makes the edits recorder that is captured below.
    void SetUp() override {
        PaneFixture::SetUp();
        DeletingConnector::deleted.clear();
        // The name after the prefix is the account's service, so users added under "ReadLater" get
        // a DeletingConnector.
        ServiceConnector::registerClass(
            std::string(ServiceConnector::kClassPrefix) + "ReadLater",
            [](const User& user) { return ServiceConnector::create<DeletingConnector>(user); });
        // Registering lets the store reach the registry's connectors; these tests record the edits themselves.
        AccountConnector::install([edits = edits](const User&) { return edits; });
    }
    // Empties the sheet makers, as those a test installs refer to its local variables and must not
    // be callable after it.
    void TearDown() override {
        ArticlePaneSheets::install({});
        PaneFixture::TearDown();
    }

    // Looks the item up in the bar as it is now, and gives null when the bar does not show it or
    // it is not a button.
    std::shared_ptr<CoreBarItem::Button> button(std::string_view identifier) const {
        return std::dynamic_pointer_cast<CoreBarItem::Button>(corekit::barItem(*pane, identifier));
    }
    // Builds a bare item with the identifier, so a command can be sent even when the bar has no
    // room for its button. The result says whether the pane took the command; false leaves it to
    // another column.
    bool click(const std::string& identifier) {
        CoreBarItem item(identifier);
        return pane->performActionForItem(item, {});
    }
    // Sends a key down to the probe, which runs the command while that event is current.
    void press(std::function<void()> command, bool repeat) {
        // The window hands the key to its first responder, so the probe has to be that before
        // press is called.
        probe->command = std::move(command);
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.keyCode = 46;
        key.characters = key.charactersIgnoringModifiers = U"m";
        // The one difference between a first press and a held key; the pane tells them apart by
        // this flag.
        key.isARepeat = repeat;
        window->sendEvent(key);
    }
    // Looks at what the given controller presented last, so asking the pane and the root in turn
    // shows which of them the question came over. Null stands for nothing presented or for
    // something that is not a confirmation.
    std::shared_ptr<forms::CoreAlert::ConfirmationForm> confirmation(ui::ViewController& presenter) const {
        const auto& shown = presenter.presentedViewControllers();
        return shown.empty() ? nullptr : std::dynamic_pointer_cast<forms::CoreAlert::ConfirmationForm>(shown.back());
    }
    std::shared_ptr<Item> readLaterArticle() {
        // The service name matches the class registered in SetUp, which is what makes this account
        // a read-later one with a recording connector.
        auto account = addUser("ReadLater", "me");
        auto item = std::make_shared<Item>();
        item->setId(account->id() + "/saved");
        item->setExtId("saved");
        item->setUser(account);
        item->setTitle("Saved for later");
        item->setLink(std::string("https://example.com/saved"));
        return store(item);
    }

    std::shared_ptr<KeyProbe> probe = std::make_shared<KeyProbe>(ui::Rect(0, 0, 10, 10));
};

TEST_F(PaneCommandsTest, TogglesStoreTheStateWithTheAccountsEditAndConfirmOnTheButton) {
    // Turning a state off stores this generation number, not 0, so it is fetched before the
    // toggles to know what to expect.
    const std::int64_t generation = Item::tempGeneration();
    struct Case {
        const char* identifier;
        ui::Action action;
        std::function<std::int64_t(const Item&)> stored;
        const char* edit;
        std::int64_t first, second;
        const char *firstText, *secondText;
    };
    // An article unread at 1 goes to the generation with "Read" and back to 1 with "Unread". One
    // starred at 0 goes to 1 with "Starred" and then to the generation, not back to 0, with
    // "Unstarred".
    const Case cases[] = {
        {"toggle-unread.article", ArticleViewController::toggleUnreadAction,
         [](const Item& item) { return item.unread(); }, "unread", generation, 1, "Read", "Unread"},
        {"toggle-starred.article", ArticleViewController::toggleStarredAction,
         [](const Item& item) { return item.starred(); }, "starred", 1, generation, "Starred", "Unstarred"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto article = storeArticle("t" + std::to_string(n++), 1, 0);
        show(article);
        auto shown = button(c.identifier);
        ASSERT_TRUE(shown) << "the pane's bar shows the button";
        // The recorder goes on filling over both cases, so this case's entries are those after
        // this count.
        const auto editsBefore = edits->taken().size();

        ASSERT_TRUE(click(c.identifier));
        EXPECT_EQ(shown->notificationText(), c.firstText);
        EXPECT_EQ(c.stored(*reread(article->id())), c.first);
        // The first toggle came from the bar, the second comes as an action, so both ways must
        // give the same result.
        pane->performAction(c.action, nullptr);
        EXPECT_EQ(shown->notificationText(), c.secondText);
        EXPECT_EQ(c.stored(*reread(article->id())), c.second);

        const auto log = edits->taken();
        // Each toggle records the edit first and a sync after it; a sync ahead of the edit would
        // not send it.
        const std::vector<std::string> expected{
            std::string(c.edit) + " " + article->id() + " " + std::to_string(c.first), "sync",
            std::string(c.edit) + " " + article->id() + " " + std::to_string(c.second), "sync"};
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(editsBefore), log.end()), expected);
    }
}

// With no account there is nobody to record an edit for, so the stored value stays 1 although the
// button says "Read".
TEST_F(PaneCommandsTest, AnArticleWithoutAnAccountStoresNothingButStillConfirms) {
    auto item = std::make_shared<Item>();
    item->setId("orphan/1");
    item->setUnreadColumn(1);
    item = store(item);
    show(item);
    ASSERT_TRUE(click("toggle-unread.article"));
    EXPECT_EQ(button("toggle-unread.article")->notificationText(), "Read");
    EXPECT_EQ(reread(item->id())->unread(), 1);
    EXPECT_TRUE(edits->taken().empty());
}

TEST_F(PaneCommandsTest, KeyCommandsActOncePerPressAndNeverOnItsRepeats) {
    show(storeArticle("keys"));
    // The probe has to be in the window before it can become its first responder.
    root->view()->addSubview(probe);
    ASSERT_TRUE(window->makeFirstResponder(probe));
    struct Case {
        const char* key;
        ui::Action action;
        // Counts whatever the command leaves behind. Only growth is compared, since the commands
        // differ: a toggle adds an edit and a sync, while opening a browser adds one entry.
        std::function<std::size_t()> effects;
    };
    const Case cases[] = {
        {"M", ArticleViewController::toggleUnreadAction, [&] { return edits->taken().size(); }},
        {"S", ArticleViewController::toggleStarredAction, [&] { return edits->taken().size(); }},
        {"G", ArticleViewController::toggleReaderAction, [&] { return std::size_t(viewer->readerToggles); }},
        {"B", ArticleViewController::defaultBrowserAction, [&] { return apps.launches.size(); }},
        {"V", ArticleViewController::toggleBrowserAction, [&] { return root->browser->loads.size(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto before = c.effects();
        const auto command = [&] { pane->performAction(c.action, nullptr); };
        press(command, false);
        // The result is not used; the call is there so that work on the writer is done before the
        // count.
        reread(pane->item()->id());
        const auto once = c.effects();
        EXPECT_GT(once, before) << "the press acts";
        // Two repeats, so that a toggle acting on both and ending where it began would still be
        // caught by the count.
        press(command, true);
        press(command, true);
        reread(pane->item()->id());
        EXPECT_EQ(c.effects(), once) << "held down, it acts no more";
    }
}

TEST_F(PaneCommandsTest, ReaderViewCannotBeLeftByAnArticleWithoutContentOfItsOwn) {
    auto locked = makeItem("locked", 1700000000);
    // Empty HTML together with a full content is what locks the pane in reader mode: there is
    // nothing to go back to.
    locked->setHtmlContent("");
    locked->setFullHtmlContent(std::string("<p>Only the reader's</p>"));
    show(store(locked));
    ASSERT_TRUE(pane->lockedInReaderMode());
    // The click is still taken, so it does not pass on to another column, but the viewer is not
    // asked to toggle.
    EXPECT_TRUE(click("readability"));
    pane->performAction(ArticleViewController::toggleReaderAction, nullptr);
    EXPECT_EQ(viewer->readerToggles, 0);

    show(storeArticle("own"));
    // The same click with content of the article's own, to show that the lock stopped it before
    // and not the command.
    EXPECT_TRUE(click("readability"));
    EXPECT_EQ(viewer->readerToggles, 1);
}

// Reader View asked for and not given (the page out of reach, or no article text in it) says so; a reader fetch the
// person did not ask for (a feed's articles open in Reader View by default) fails without an alert per article.
TEST_F(PaneCommandsTest, AReaderViewAskedForThatFailsSaysSoAndAnUnaskedOneStaysQuiet) {
    std::vector<forms::CoreAlert::Request> alerts;
    // The alerts are collected in a local list by reference, so the presenter is taken away again
    // before the test returns.
    forms::CoreAlert::setPresenter(
        [&](const forms::CoreAlert::Request& request, forms::CoreAlert::Handler) { alerts.push_back(request); });
    show(storeArticle("own"));
    pane->articleViewerDidFailReader(*viewer, std::nullopt);
    EXPECT_TRUE(alerts.empty()) << "not asked for";

    // The click marks a reader view as asked for. The first failure after it uses that mark up, so
    // the second failure below stays quiet.
    EXPECT_TRUE(click("readability"));
    ASSERT_EQ(viewer->readerToggles, 1);
    pane->articleViewerDidFailReader(*viewer, std::nullopt);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Couldn't Show the Reader View");
    EXPECT_TRUE(alerts[0].info && alerts[0].info->find("open the article in the browser") != std::string::npos);
    pane->articleViewerDidFailReader(*viewer, std::nullopt);
    EXPECT_EQ(alerts.size(), 1u) << "once for the one request";

    EXPECT_TRUE(click("readability"));
    // Success uses the mark up too, so a later failure of the same viewer is not blamed on the old
    // click.
    pane->articleViewerDidEnterReader(*viewer);
    pane->articleViewerDidFailReader(*viewer, std::nullopt);
    EXPECT_EQ(alerts.size(), 1u) << "a request that was answered";
    forms::CoreAlert::setPresenter(nullptr);
}

TEST_F(PaneCommandsTest, ReadLaterSavesTheArticleOnceAndTheBrowserKeepsItsOwnSharing) {
    auto article = storeArticle("later");
    show(article);
    EXPECT_TRUE(click("service.com.tarvelapp.internal.ReadLater"));
    EXPECT_EQ(shares->readLater, std::vector<std::string>{article->id() + " https://example.com/later"});

    // With the browser pinned, the pane answers false to the sharing items, so that the browser
    // can share its own page instead.
    root->pin(root->browser, nullptr, false);
    EXPECT_FALSE(click("service.com.tarvelapp.internal.ReadLater")) << "the browser column shares its page";
    EXPECT_FALSE(click("share.browser"));
    EXPECT_EQ(shares->readLater.size(), 1u);
}

TEST_F(PaneCommandsTest, DeleteFromTheMenuAsksOverTheRootThenRemovesTheArticleAndLeavesIt) {
    auto article = readLaterArticle();
    show(article);
    root->pin(pane, nullptr, false);
    // Empties the root's log of the move just made, so that the check further down sees only what
    // the deletion causes.
    root->takeLog();
    // The main menu's Delete item, as the shell makes it; the pane takes it over when its view loads.
    auto menuItem = ui::MenuItem::create("Delete", ui::Action("delete:"));
    // The shared item must be in place before installCommandTargets, which points it at the pane.
    corekit::sharedDeleteMenuItem() = menuItem;
    pane->installCommandTargets();

    // Cancelled first: the article is still there for the second round, and one entry in the
    // deleted list at the end proves that the first did nothing.
    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
        ASSERT_TRUE(menuItem->performAction());
        EXPECT_FALSE(confirmation(*pane)) << "a menu's command asks over the root, also with the pane shown";
        auto form = confirmation(*root);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->message, "Saved for later");
        EXPECT_EQ(form->ok, "Delete Article");
        EXPECT_EQ(form->cancel, "Cancel");
        ASSERT_TRUE(form->image);
        // The picture's width follows the text size: with a body font of 13 points it would be 65.
        EXPECT_EQ(form->image->size().width, 5 * corekit::fonts::preferredFont("body")->pointSize());
        EXPECT_TRUE(DeletingConnector::deleted.empty()) << "nothing before the answer";
        // Copied out of the form before the dismissal, then called after it, in the order in which
        // a closed sheet gives its answer.
        auto handler = form->handler;
        root->dismissViewController(form);
        handler(confirmed);
        // The connector deletes on the writer; reading the article again waits for that before the
        // list is checked.
        reread(article->id());
    }
    corekit::sharedDeleteMenuItem() = nullptr;
    EXPECT_EQ(DeletingConnector::deleted, std::vector<std::string>{article->id()});
    EXPECT_EQ(root->takeLog(), (std::vector<std::string>{"deselect", "back"})) << "the pane was the pinned column";

    // From the bar, with the pane in view, the question comes over the article.
    root->pin(pane, nullptr, false);
    // The same command from a click in the bar asks over the pane, unlike the menu's, so the place
    // of the question depends on where it was asked from.
    ASSERT_TRUE(click("delete.article"));
    EXPECT_TRUE(confirmation(*pane));
}

TEST_F(PaneCommandsTest, ShareShowsThePickerUnderTheButtonForAnArticleWhoseLinkIsAnAddress) {
    auto popovers = std::make_shared<RecordingPopovers>();
    app::SharingPicker::setPresenter(popovers);
    const auto clickShare = [&] {
        auto share = button("share.browser");
        ASSERT_TRUE(share);
        // Passes the bar's own button and not a bare item, because the picker is attached to that
        // button's view. It opens on a later turn of the main queue, hence the drain.
        EXPECT_TRUE(pane->performActionForItem(*share, {}));
        test::drainMainQueue();
    };
    show(store(makeItem("unlinked", 1700000000)));
    clickShare();
    auto odd = makeItem("odd", 1700000000);
    // A link that is present but no web address must be treated like none.
    odd->setLink(std::string("not an address"));
    show(store(odd));
    clickShare();
    EXPECT_TRUE(popovers->shown.empty()) << "no address, no picker";

    show(storeArticle("shared"));
    clickShare();
    // Removed ahead of the assertions, so that a failing one does not leave the recorder
    // installed.
    app::SharingPicker::setPresenter(nullptr);
    ASSERT_EQ(popovers->shown.size(), 1u);
    const auto& popover = popovers->shown.front();
    ASSERT_EQ(popover.items.size(), 1u);
    EXPECT_EQ(popover.items.front().text, "https://example.com/shared");
    EXPECT_EQ(popover.view.lock(), button("share.browser")->button()) << "under the bar's button";
}

// Neither the pane nor the root may ask: the command ends before a question, and not merely over
// another controller.
TEST_F(PaneCommandsTest, RedditAndTwitterArticlesOfferNoDelete) {
    for (const char* service : {"Reddit", "Twitter"}) {
        SCOPED_TRACE(service);
        auto account = addUser(service, "someone");
        auto item = std::make_shared<Item>();
        item->setId(account->id() + "/post");
        item->setUser(account);
        show(store(item));
        pane->performAction(ArticleViewController::deleteReadLaterItemAction, nullptr);
        EXPECT_FALSE(confirmation(*pane));
        EXPECT_FALSE(confirmation(*root));
    }
}

TEST_F(PaneCommandsTest, BrowserCommandsOpenTheArticleAndCloseTheBrowserAgain) {
    auto article = storeArticle("browse");
    show(article);
    // Loads the article's link and pins the browser. The same call with the browser shown goes
    // back instead and loads nothing.
    pane->toggleBrowser();
    EXPECT_EQ(root->browser->loads, std::vector<std::string>{"https://example.com/browse"});
    EXPECT_EQ(root->takeLog(), std::vector<std::string>{"pin browser"});
    pane->toggleBrowser();
    EXPECT_EQ(root->takeLog(), std::vector<std::string>{"back"}) << "shown, the browser closes";

    // While the browser is shown, the default browser gets its page, and nothing for a page that is not the web's.
    root->browser->load(platform::URLRequest(*platform::URL::lenient("ftp://example.com/file")));
    root->pin(root->browser, nullptr, false);
    pane->defaultBrowser();
    EXPECT_TRUE(apps.launches.empty()) << "never the article's link instead";
    EXPECT_TRUE(asked.empty());
    // With the pane pinned again, the article's own link is the one to open.
    root->pin(pane, nullptr, false);
    pane->defaultBrowser();
    EXPECT_EQ(apps.launches, std::vector<std::string>{"https://example.com/browse"});

    auto bare = makeItem("bare", 1700000000);
    show(store(bare));
    // Empties the log after the new article is shown, so that an empty log below means the toggle
    // did nothing.
    root->takeLog();
    pane->toggleBrowser();
    EXPECT_TRUE(root->takeLog().empty()) << "no link: nothing opens or pins";
    EXPECT_TRUE(click("close.*"));
    // The log is taken after both the click and this direct call, so the two entries are what they
    // leave together.
    pane->close();
    EXPECT_EQ(root->takeLog(), (std::vector<std::string>{"close article", "pin streams"}));
}

// A local file is refused without a question, while another scheme that is not the web's is put to
// the person first. Neither is launched by the command itself.
TEST_F(PaneCommandsTest, DefaultBrowserRefusesALocalFileAndAsksForAnotherScheme) {
    for (const char* link : {"file:///etc/passwd", "smb://server/share"}) {
        auto item = makeItem(link[0] == 'f' ? "file" : "smb", 1700000000);
        item->setLink(std::string(link));
        show(store(item));
        pane->defaultBrowser();
    }
    EXPECT_TRUE(apps.launches.empty());
    EXPECT_EQ(asked, std::vector<std::string>{"smb://server/share"});
}

TEST_F(PaneCommandsTest, SheetsOpenThroughTheInstalledMakers) {
    auto account = addUser("Feedbin", "reader");
    auto pocket = addUser("Pocket", "p");
    // The account comes first, because this changes the row of its service and uses it without a
    // check for null.
    write([&] { database()->object<Service>("Pocket")->setServiceType(2); });
    std::shared_ptr<Feed> feed;
    write([&] {
        auto made = std::make_shared<Feed>();
        made->setId(account->id() + "/feed/1");
        made->setUser(account);
        ASSERT_TRUE(database()->add(made).has_value());
        feed = database()->object<Feed>(made->id());
    });
    auto item = std::make_shared<Item>();
    item->setId(account->id() + "/1");
    item->setUser(account);
    item->setFeed(feed);
    show(store(item));

    std::vector<std::string> made;
    // Keeps the form a maker returned last, so that the form on show can be compared by identity
    // and not just by type.
    std::shared_ptr<forms::FormViewController> lastForm;
    ArticlePaneSheets sheets;
    sheets.readingPreferences = [&] {
        made.push_back("reading");
        return lastForm = std::make_shared<forms::FormViewController>(true);
    };
    sheets.readerViewFeeds = [&](std::shared_ptr<User> user, std::optional<std::string> sticky) {
        made.push_back("feeds " + user->id() + " " + sticky.value_or("-"));
        return lastForm = std::make_shared<forms::FormViewController>();
    };
    sheets.tagEditor = [&](ui::ViewController& from, std::shared_ptr<ui::View>, const std::string& itemId) {
        // Notes whether the pane passed itself as the presenter, which the identifier alone would
        // not show.
        made.push_back(std::string(&from == pane.get() ? "tags from the pane " : "tags ") + itemId);
    };
    // Makers not set here stay empty. The last step needs that, as it asks for a sheet nobody
    // makes.
    ArticlePaneSheets::install(sheets);

    // Unwraps what the pane presented last: a cancellable navigation with exactly one column that
    // holds the form. Anything else gives null, which cannot equal the form just made.
    const auto shownForm = [&]() -> std::shared_ptr<forms::FormViewController> {
        const auto& presented = pane->presentedViewControllers();
        auto navigation = presented.empty()
                              ? nullptr
                              : std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(presented.back());
        if (!navigation || !navigation->isModalCancellablePushPop() || navigation->viewControllers().size() != 1)
            return nullptr;
        auto column = std::dynamic_pointer_cast<forms::FormColumn>(navigation->viewControllers().front());
        return column ? column->form() : nullptr;
    };
    EXPECT_TRUE(click("more.*"));
    EXPECT_EQ(shownForm(), lastForm);
    // The reader view settings follow the app's current account, not the article's, so that
    // account is switched between the two calls. The shown article's feed is passed along with it.
    app::AppState::shared().setUser(account.get(), 0);
    pane->settingsReaderView();
    EXPECT_EQ(shownForm(), lastForm);
    app::AppState::shared().setUser(pocket.get(), 0);
    pane->settingsReaderView();
    EXPECT_TRUE(click("tag.article"));
    // Three entries for four commands: the call made under the Pocket account reached no maker.
    EXPECT_EQ(made, (std::vector<std::string>{"reading", "feeds " + account->id() + " " + feed->id(),
                                              "tags from the pane " + item->id()}))
        << "no feeds sheet for a sharing account";

    pane->settingsReadingAid();
    EXPECT_EQ(made.size(), 3u) << "an empty maker opens nothing";
}

} // namespace
} // namespace tarvel
