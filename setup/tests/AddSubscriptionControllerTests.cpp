// The add-subscription flow's ways in and its first pages: the account picker, the search page of each source with
// its address normalising, discovery (a double) and the marking of feeds the account has, over a store on a
// temporary folder.
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "appcore/SetupPresenter.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormView_TextFieldCell.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "feeds/FileChooser.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "preferences/accounts/ServiceKeysForm.h"
#include "setup/AddSubscriptionController_Search.h"
#include "setup/AddSubscriptionController_Select.h"
#include "setup/AddSubscriptionController_Subscribing.h"
#include "setup/AddSubscriptionController_Users.h"
#include "setup/tests/SubscribeTestSupport.h"
#include "sync/ServiceClientKeys.h"
#include "sync/testsupport/FakeSignInPresenter.h"

namespace tarvel::setup {
namespace {

using forms::FormView;
using Reader::FeedSource;
using test::feedLink;
using test::rowKeys;
using test::rowWithKey;
using Search = AddSubscriptionController::Search;

// Opens the flow on its search page and types into it. Tests that go in by another way, such as
// the menu or the account picker, set userId, root or flow themselves before they use the helpers
// that depend on them.
class AddSubscriptionTest : public test::FlowTest {
protected:
    // Leaves the new account's id in userId, so that a test can reach its connector afterwards.
    // Gives null when the page on top is not a search page, which callers have to check before
    // using it. With an address the search has already run on return.
    std::shared_ptr<Search> openSearch(const std::string& serviceId, std::optional<std::string> url = std::nullopt) {
        userId = addAccount(serviceId, "Home", serviceId == "Local" ? 1 : 3);
        show(AddSubscriptionController::create(connector(userId), std::move(url)));
        return pinnedPage<Search>();
    }
    static std::string fieldText(Search& page) {
        return rowWithKey<FormView::TextFieldCell>(page, "url")->textField()->stringValue();
    }
    // The change callback is called by hand once the text is in place, because it is handed the
    // field and the page judges the new text as it would after an edit.
    static void type(Search& page, const std::string& text) {
        auto field = rowWithKey<FormView::TextFieldCell>(page, "url");
        field->textField()->setStringValue(text);
        field->textFieldDidChange(*field->textField());
    }
    std::string userId;
};

TEST(SearchAddress, LosesTheSchemePrefixItCameWith) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"feed://example.com/news", "example.com/news"},
        {"feed:https://example.com/news", "https://example.com/news"},
        {"feed:http://example.com/news", "http://example.com/news"},
        {"feed: https://example.com/news", "https://example.com/news"},
        {"tarvel5://example.com/rss", "example.com/rss"},
        {"tarvel:https://example.com", "https://example.com"},
        {"FEED://example.com", "FEED://example.com"}, // prefixes compare case-sensitively
        {"https://example.com", "https://example.com"},
        {"", ""},
    };
    for (const auto& [handed, kept] : cases) {
        SCOPED_TRACE(std::string(handed));
        EXPECT_EQ(Search::normalizedURL(handed), kept);
    }
}

TEST_F(AddSubscriptionTest, ASubscribeAddressIsPrefilledAndSearchedAtOnce) {
    auto page = openSearch("Feedbin", "feed://example.com/path");
    ASSERT_TRUE(page);
    EXPECT_EQ(fieldText(*page), "example.com/path");
    ASSERT_EQ(discovery->asked.size(), 1u) << "searched without a click";
    EXPECT_EQ(discovery->asked[0], std::make_pair(std::string("example.com/path"), FeedSource::rss));
    // The size is tested first in the same expression, so alerts[0] is not read when no alert
    // came.
    EXPECT_TRUE(alerts.size() == 1 && alerts[0].message == "Unable to Subscribe") << "the double found nothing";
}

TEST_F(AddSubscriptionTest, AFoundFeedIsMarkedWhenTheAccountHasItWhateverItsSchemeWwwOrCase) {
    discovery->answers["example.com"] = {
        "example.com",
        {feedLink("News", "https://EXAMPLE.com/Feed.xml"), feedLink("Comments", "https://example.com/comments.xml")},
        std::nullopt};
    userId = addAccount("Feedbin", "Home");
    addStream<Feed>(userId, "feed-1", "News", "http://www.example.com/feed.xml");
    addStream<Feed>(userId, "feed-2", "Comments", "https://example.com/comments.xml", false); // no longer listed
    show(AddSubscriptionController::create(connector(userId), std::nullopt));
    auto page = pinnedPage<Search>();
    ASSERT_TRUE(page);
    type(*page, "  example.com \n");
    click(rowWithKey<FormView::ButtonCell>(*page, "search"));
    // An empty block waited for on the reader lets a look-up of the account's feeds queued there
    // finish; settle() then runs what it sends back to main.
    Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
    settle();
    ASSERT_EQ(discovery->asked.size(), 1u);
    EXPECT_EQ(discovery->asked[0].first, "example.com") << "trimmed";
    auto select = pinnedPage<AddSubscriptionController::Select>();
    ASSERT_TRUE(select) << "a successful discovery shows the feeds";
    ASSERT_EQ(select->feeds().size(), 2u);
    EXPECT_TRUE(select->feeds()[0].existing);
    EXPECT_FALSE(select->feeds()[1].existing) << "an unlisted feed is not subscribed";
    EXPECT_EQ(select->link(), "example.com");
    EXPECT_TRUE(rowWithKey<FormView::ButtonCell>(*page, "search")->button()->isEnabled())
        << "the search page is usable again for when the user comes back";
}

TEST_F(AddSubscriptionTest, AnAddressOfWhiteSpaceSearchesNothing) {
    auto page = openSearch("Feedbin");
    ASSERT_TRUE(page);
    type(*page, " \t ");
    EXPECT_FALSE(page->isValid());
    // The page is made busy by hand and search() is called directly, past the button. This shows
    // that search() itself gives the page back when there is nothing to look for.
    page->disable(std::string("Searching…"));
    page->search();
    settle();
    EXPECT_TRUE(discovery->asked.empty());
    EXPECT_FALSE(page->isDisabled()) << "the field is usable again";
}

TEST_F(AddSubscriptionTest, AWebAddressWithoutAHostIsRefusedWithoutAsking) {
    auto page = openSearch("Feedbin");
    ASSERT_TRUE(page);
    // The first two end where the host should begin, and the third has an empty host before its
    // path. In the last, "javascript" could be a host, but "alert(1)" after the colon is no port
    // number.
    for (const char* address : {"http://", "https://", "http:///etc/passwd", "http://javascript:alert(1)"}) {
        SCOPED_TRACE(address);
        // Each round expects exactly one alert, so those of the round before must go.
        alerts.clear();
        type(*page, address);
        click(rowWithKey<FormView::ButtonCell>(*page, "search"));
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Unable to Subscribe");
        EXPECT_EQ(alerts[0].info, "\u201c" + std::string(address) +
                                      "\u201d is not a web address a feed can be read from. Check the address and try "
                                      "again.");
        // The page stays busy until the alert is answered, and the next round has to type into it
        // again.
        answerAlert(true);
        EXPECT_FALSE(page->isDisabled());
    }
    EXPECT_TRUE(discovery->asked.empty());
}

TEST_F(AddSubscriptionTest, NoFeedFoundShowsTheDiscoverysErrorAndGivesTheFieldBack) {
    // No links and an error: the error's own description becomes the alert's text, while its
    // domain and code are not shown.
    discovery->answers["nothing.example"] = {
        "nothing.example",
        {},
        Error{"NSURLErrorDomain", -1003, "A server with the specified hostname could not be found.", ""}};
    auto page = openSearch("Feedbin");
    ASSERT_TRUE(page);
    type(*page, "nothing.example");
    click(rowWithKey<FormView::ButtonCell>(*page, "search"));
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    // The last field is the cancel button's title; with none, the alert has a single button and
    // can just be acknowledged.
    EXPECT_EQ(alerts[0], (forms::CoreAlert::Request{"Unable to Subscribe",
                                                    "A server with the specified hostname could not be found.", "OK",
                                                    std::nullopt}));
    EXPECT_TRUE(page->isDisabled()) << "busy until the alert is answered";
    answerAlert(true);
    EXPECT_FALSE(page->isDisabled());
    // Compares the page itself, not its type, so a second search page pushed on top would be
    // noticed.
    EXPECT_EQ(pinnedPage<Search>(), page);
}

TEST_F(AddSubscriptionTest, ALocalAccountOffersTheSourcesAndTheImportAServiceNeither) {
    struct Case {
        std::string serviceId;
        std::optional<std::string> url;
        std::vector<std::string> keys;
    };
    // The keys are compared in row order, so a row in the wrong place fails as well. Handing over
    // an address takes away the import row and the space before it; a service account has neither
    // sources nor import.
    const Case cases[] = {
        {"Local",
         std::nullopt,
         {"url", "search", "space-before-services", "reddit", "mastodon", "twitter", "youtube", "space-before-import",
          "import"}},
        {"Local",
         "feed://example.com",
         {"url", "search", "space-before-services", "reddit", "mastodon", "twitter", "youtube"}},
        {"Feedbin", std::nullopt, {"url", "search"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceId + " " + c.url.value_or("no address"));
        auto page = openSearch(c.serviceId, c.url);
        ASSERT_TRUE(page);
        EXPECT_EQ(rowKeys(*page), c.keys);
        // The service account has no such row and skips these checks; the exact key list above
        // already tells whether the row should be there.
        if (auto reddit = rowWithKey<FormView::MultiButtonCell>(*page, "reddit")) {
            EXPECT_EQ(reddit->button()->decoration, corekit::CoreMultiButton::Decoration::arrow);
            EXPECT_EQ(reddit->button()->style, corekit::CoreMultiButton::Style::cell);
        }
        // Every round needs a fresh store and window, so the fixture is taken down and built again
        // by hand. Ending on SetUp() leaves GoogleTest's own TearDown() a fixture to take down.
        TearDown();
        SetUp();
    }
}

// A sign-in screen that waits for the test to end it.
class PendingSignIn final : public ServiceConnectorAuthenticating {
public:
    using ServiceConnectorAuthenticating::ServiceConnectorAuthenticating;
    // Reports success without storing anything, so no credentials are left behind.
    bool saveCredentials() override { return true; }
    std::vector<std::string> navigationBarItemIdentifiers(bool) const override { return {}; }
    // The state is set before the completion is called, so whoever is told of the end finds it in
    // place. An end without success is passed on as the user's cancel.
    void finish(bool success) {
        setAuthenticated(success);
        completeAuthentication(success, success ? std::nullopt : std::optional<Error>(userCancelledError()));
    }
};

TEST_F(AddSubscriptionTest, TheRedditSourceWithoutAnAccountAsksToSignInFirst) {
    tarvel::test::PresenterInstallation installation;
    // The flow gets this screen in place of the real Reddit sign-in. The completion handed to the
    // factory is what finish() later calls to let the flow go on.
    ServiceConnector::registerAuthController("Tarvel.ServiceRedditAuthController",
                                             [](std::optional<std::string> id, ServiceConnectorSignInCompletion done) {
                                                 return std::make_shared<PendingSignIn>(std::move(id), std::move(done));
                                             });
    const auto keySetting = ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId);
    for (const bool signsIn : {false, true}) {
        SCOPED_TRACE(signsIn ? "signed in" : "cancelled");
        // Has to be set before the click: without a client key the source opens the key form and
        // no sign-in.
        platform::UserDefaults::standard()->set(std::string("client"), keySetting);
        auto page = openSearch("Local");
        ASSERT_TRUE(page);
        click(rowWithKey<FormView::MultiButtonCell>(*page, "reddit"));
        settle();
        auto& presenter = *installation.presenter;
        ASSERT_EQ(presenter.screens.size(), 1u) << "the sign-in is shown";
        EXPECT_EQ(pinnedPage<Search>(), page) << "no Reddit page before the sign-in ends";
        auto screen = presenter.screen<PendingSignIn>();
        // The local pointer keeps the screen alive after the presenter's list is emptied, and the
        // posted block holds it until finish() has run.
        presenter.screens.clear();
        platform::MainQueue::async([screen, signsIn] { screen->finish(signsIn); }); // sign-ins end on main
        settle();
        auto shown = pinnedPage<Search>();
        ASSERT_TRUE(shown);
        // A cancel leaves the web search page on top, while a success puts the Reddit one there;
        // both are of the same class, so the source tells them apart.
        EXPECT_EQ(shown->source(), signsIn ? FeedSource::reddit : FeedSource::rss);
        // The standard defaults outlive the fixture's round, so the key is removed before it can
        // change the outcome of another round or test.
        platform::UserDefaults::standard()->removeObject(keySetting);
        TearDown();
        SetUp();
    }
}

// Without the application's Reddit key no sign-in could work: the source asks for the person's own (a sentence and
// a field, not an empty card), and Continue keeps it and goes on to the sign-in.
TEST_F(AddSubscriptionTest, TheRedditSourceWithoutItsKeyAsksForItThenSignsIn) {
    tarvel::test::PresenterInstallation installation;
    ServiceConnector::registerAuthController("Tarvel.ServiceRedditAuthController",
                                             [](std::optional<std::string> id, ServiceConnectorSignInCompletion done) {
                                                 return std::make_shared<PendingSignIn>(std::move(id), std::move(done));
                                             });
    const auto keySetting = ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId);
    auto page = openSearch("Local");
    ASSERT_TRUE(page);
    click(rowWithKey<FormView::MultiButtonCell>(*page, "reddit"));
    settle();
    EXPECT_TRUE(installation.presenter->screens.empty()) << "no sign-in that can only fail";
    EXPECT_TRUE(alerts.empty());
    const auto keys = pinnedPage<accounts::ServiceKeysForm>();
    ASSERT_TRUE(keys);
    EXPECT_NE(keys->registration().explanation.find(ServiceClientKeys::kRedditRedirect), std::string::npos)
        << "the redirect address to register";
    // The form names the row after the setting its value is stored under, so the same key finds
    // the field here and the saved value below.
    const auto field = rowWithKey<FormView::TextFieldCell>(*keys, keySetting);
    ASSERT_TRUE(field);
    field->textField()->setStringValue("my-client-id");
    click(rowWithKey<FormView::ButtonCell>(*keys, accounts::ServiceKeysForm::kContinueKey));
    settle();
    // The value has to be stored by the time the sign-in is shown, since that sign-in needs the
    // client key.
    EXPECT_EQ(platform::UserDefaults::standard()->string(keySetting), "my-client-id");
    ASSERT_EQ(installation.presenter->screens.size(), 1u) << "the sign-in follows";
    // The same page as before is on top, so the key form was taken off the stack and no second
    // search page was added.
    EXPECT_EQ(pinnedPage<Search>(), page) << "the key screen gives way";
    auto screen = installation.presenter->screen<PendingSignIn>();
    installation.presenter->screens.clear();
    platform::MainQueue::async([screen] { screen->finish(false); }); // sign-ins end on main
    settle();
    platform::UserDefaults::standard()->removeObject(keySetting);
}

TEST_F(AddSubscriptionTest, SourcesWithoutAnAccountOpenAtOnceAndTheirPresetsSearch) {
    auto page = openSearch("Local");
    ASSERT_TRUE(page);
    click(rowWithKey<FormView::MultiButtonCell>(*page, "twitter"));
    settle();
    // With neither keys nor an account set up, the missing keys come first, as a sign-in could not
    // work without them.
    EXPECT_FALSE(pinnedPage<Search>()) << "Twitter needs its account too, and first its keys";
    EXPECT_TRUE(pinnedPage<accounts::ServiceKeysForm>());
    // Going back with the key form left empty must lead to the page the source was chosen on,
    // without a sign-in.
    flow->navigateBack(false, nullptr);
    settle();
    ASSERT_EQ(pinnedPage<Search>(), page);
    click(rowWithKey<FormView::MultiButtonCell>(*page, "youtube"));
    settle();
    auto youtube = pinnedPage<Search>();
    // Both are search pages, so comparing the pointers is what tells the new one from the one
    // beneath it.
    ASSERT_TRUE(youtube && youtube != page);
    EXPECT_EQ(youtube->source(), FeedSource::youtube);
    EXPECT_EQ(rowKeys(*youtube), (std::vector<std::string>{"url", "search", "space-before-youtube", "popular"}));
    EXPECT_EQ(youtube->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"navback.*", "title.source-YouTube", "dummy.search"}));
    click(rowWithKey<FormView::MultiButtonCell>(*youtube, "popular"));
    // No settle() comes before this: the preset asks the discovery within the click itself.
    ASSERT_EQ(discovery->asked.size(), 1u);
    EXPECT_TRUE(discovery->asked[0].first.ends_with("/playlist?list=PLrEnWoR732-BHrPp_Pm8_VleD68f9s14-"));
    EXPECT_EQ(discovery->asked[0].second, FeedSource::youtube);
}

// A file panel the test answers.
class AnsweringChooser final : public FileChooser {
public:
    // Keeps the handler and returns, so the panel counts as open until the test runs pending: with
    // a path for a choice, with no value for a cancel.
    void chooseFileToOpen(const Options& options, Handler handler) override {
        asked.push_back(options);
        pending = std::move(handler);
    }
    void chooseFileToSave(const Options&, Handler) override { ADD_FAILURE() << "the import saves nothing"; }
    std::vector<Options> asked;
    Handler pending;
};

TEST_F(AddSubscriptionTest, ImportFromOPMLAsksForAFileAndImportsTheChosenOne) {
    auto chooser = std::make_shared<AnsweringChooser>();
    // The chooser is shared by all search pages, so it is put back to null at the end; otherwise
    // later tests would go on using this one.
    Search::setFileChooser(chooser);
    const auto file = store.home() / "feeds.opml";
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the import reads it.
    std::ofstream(file) << "<opml version=\"2.0\"><body><outline xmlUrl=\"https://example.com/feed\"/></body></opml>";
    auto page = openSearch("Local");
    ASSERT_TRUE(page);
    click(rowWithKey<FormView::ButtonCell>(*page, "import"));
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].allowedFileTypes, (std::vector<std::string>{"opml", "xml"}));
    EXPECT_TRUE(chooser->asked[0].allowsOtherFileTypes);
    EXPECT_TRUE(page->isDisabled()) << "busy while the panel is open";

    // Empties pending before the handler runs. A handler that opens another panel can then store a
    // new one, and no handler runs twice.
    std::exchange(chooser->pending, nullptr)(std::nullopt);
    settle();
    EXPECT_FALSE(page->isDisabled()) << "a cancelled panel gives the page back";
    EXPECT_TRUE(connector(userId)->imports.empty());

    click(rowWithKey<FormView::ButtonCell>(*page, "import"));
    std::exchange(chooser->pending, nullptr)(file);
    settle();
    auto importing = pinnedPage<AddSubscriptionController::Importing>();
    ASSERT_TRUE(importing);
    EXPECT_EQ(importing->fileURL(), file);
    ASSERT_EQ(connector(userId)->imports.size(), 1u);
    // The connector receives the text of the file and not its path, so the feed's address is
    // looked for in what it was given.
    EXPECT_NE(connector(userId)->imports[0].find("https://example.com/feed"), std::string::npos);
    Search::setFileChooser(nullptr);
}

// A chosen file that brings no subscriptions ends in an alert that names it and says what to do, in words of our
// own: the parser's reason is not for the person.
TEST_F(AddSubscriptionTest, AnImportOfAFileWithoutSubscriptionsSaysWhatTheFileIs) {
    auto chooser = std::make_shared<AnsweringChooser>();
    Search::setFileChooser(chooser);
    const auto file = store.home() / "Saved Page.opml";
    std::ofstream(file) << "<!DOCTYPE html><html><head><link rel=icon href=/i.png></head></html>";
    // Goes into each error as the underlying reason. The alert is compared as a whole below, so
    // any of these words showing up in it would fail the test.
    const std::string parserWords = "Opening and ending tag mismatch: link line 1 and head";
    struct Case {
        UnreadableImport kind;
        std::string info;
    };
    // The connector double is told the outcome, so one file serves for all the kinds and its
    // content does not decide which alert appears.
    const Case cases[] = {
        {UnreadableImport::notOPML, "\"Saved Page.opml\" is not an OPML subscription list. Choose a file exported as "
                                    "OPML from a feed reader, then try again."},
        {UnreadableImport::damaged, "\"Saved Page.opml\" is an OPML subscription list, but it is damaged or cut "
                                    "short. Export it again from the feed reader it came from, then try again."},
        {UnreadableImport::noFeeds,
         "\"Saved Page.opml\" lists no feeds to subscribe to. Choose another OPML file, then try again."},
        {UnreadableImport::notJSONExport, "\"Saved Page.opml\" is not a subscription export of Tarvel. Choose a JSON "
                                          "file that Tarvel exported, then try again."},
        {UnreadableImport::damagedJSONExport, "\"Saved Page.opml\" is a subscription export of Tarvel, but it is "
                                              "damaged or cut short. Export it again, then try again."},
    };
    auto page = openSearch("Local");
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        alerts.clear();
        click(rowWithKey<FormView::ButtonCell>(*page, "import"));
        ASSERT_TRUE(chooser->pending);
        std::exchange(chooser->pending, nullptr)(file);
        settle();
        // The import page stays up while the connector has not answered; the failure is sent from
        // this state.
        ASSERT_TRUE(pinnedPage<AddSubscriptionController::Importing>());
        connector(userId)->answer(fail(unreadableImportError(c.kind, parserWords)));
        settle();
        ASSERT_EQ(alerts.size(), 1u) << "the import ended without a word";
        EXPECT_EQ(alerts[0], (forms::CoreAlert::Request{"Unable to Import", c.info, "Try Again", "Cancel"}));
        answerAlert(true); // back to the search page
        // The next round clicks the import row of this same page, so it has to be back on top and
        // usable.
        ASSERT_EQ(pinnedPage<Search>(), page);
    }
    Search::setFileChooser(nullptr);
}

// A chosen file that cannot be read is no import: the alert names it and says what happened and what to do, never
// only "try again".
TEST_F(AddSubscriptionTest, AnImportOfAFileThatCannotBeReadSaysWhyByName) {
    auto chooser = std::make_shared<AnsweringChooser>();
    Search::setFileChooser(chooser);
    const auto locked = store.home() / "Locked.opml";
    std::ofstream(locked) << "<opml/>";
    // Comes after the writing, which it would prevent. The file can still be deleted with the
    // folder later, because deleting needs rights on the folder and not on the file.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::filesystem::create_directory(store.home() / "Exports");
    const auto pipe = store.home() / "Pipe.opml";
    // A plain open of a pipe for reading waits until someone writes to it. Nobody does here, so an
    // import that did not look at the kind of file first could hang instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path file;
        std::string info;
    };
    // Each file fails at another step. "Gone.opml" is not created at all, and the folder and the
    // pipe are of the wrong kind. "/proc/self/mem" passes for an ordinary file and opens, but
    // reading from its start fails because nothing is mapped there. The locked one is refused when
    // it is opened.
    const Case cases[] = {
        {store.home() / "Gone.opml", "\"Gone.opml\" is no longer where it was chosen: it was moved, renamed or "
                                     "deleted. Choose it again, then try again."},
        {store.home() / "Exports", "\"Exports\" is a folder. Choose the OPML file inside it, then try again."},
        {pipe, "\"Pipe.opml\" is not an ordinary file. Choose an OPML file saved on this computer, then try again."},
        {"/proc/self/mem", "\"mem\" could not be read from its disk. Copy it to your home folder, then try again."},
        {locked, "\"Locked.opml\" could not be opened: you are not allowed to read it. Change its permissions in the "
                 "file manager, or choose a copy you can read, then try again."},
    };
    auto page = openSearch("Local");
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        if (c.file == locked && ::geteuid() == 0)
            continue; // root reads it all the same
        alerts.clear();
        click(rowWithKey<FormView::ButtonCell>(*page, "import"));
        ASSERT_TRUE(chooser->pending);
        std::exchange(chooser->pending, nullptr)(c.file);
        settle();
        ASSERT_EQ(alerts.size(), 1u) << "the import ended without a word";
        EXPECT_EQ(alerts[0], (forms::CoreAlert::Request{"Unable to Import", c.info, "Try Again", "Cancel"}));
        // Unlike the import without subscriptions, this failure comes before the connector is
        // involved, so its list stays empty through all the rounds.
        EXPECT_TRUE(connector(userId)->imports.empty()) << "nothing was read, so nothing is imported";
        answerAlert(true); // back to the search page
        ASSERT_EQ(pinnedPage<Search>(), page);
    }
    Search::setFileChooser(nullptr);
}

// The Subscriptions menu's import: the flow comes with the chooser already open, and goes when it is cancelled.
TEST_F(AddSubscriptionTest, TheMenusImportOpensTheChooserAtOnceAndItsCancelClosesTheFlow) {
    auto chooser = std::make_shared<AnsweringChooser>();
    Search::setFileChooser(chooser);
    const auto file = store.home() / "feeds.opml";
    std::ofstream(file) << "<opml version=\"2.0\"><body><outline xmlUrl=\"https://example.com/feed\"/></body></opml>";
    userId = addAccount("Local", "Home", 1);
    showRoot();
    // The page look-ups work on flow, so it is fetched again after each call: a cancelled import
    // closes its flow, and the next call presents a new one.
    const auto importFromMenu = [&] {
        AddSubscriptionController::importSubscriptions(*root, connector(userId));
        settle();
        flow = flowIsShown()
                   ? std::dynamic_pointer_cast<AddSubscriptionController>(root->presentedViewControllers().front())
                   : nullptr;
    };

    importFromMenu();
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].title, "Import Subscriptions");
    // The person came for the import alone, so this cancel has no page to return to. The same
    // cancel further down, after a click on the page's own button, keeps the flow open.
    std::exchange(chooser->pending, nullptr)(std::nullopt);
    settle();
    EXPECT_FALSE(flowIsShown()) << "nothing but the import was asked for";

    importFromMenu();
    ASSERT_TRUE(chooser->pending);
    std::exchange(chooser->pending, nullptr)(file);
    settle();
    ASSERT_TRUE(pinnedPage<AddSubscriptionController::Importing>());
    ASSERT_EQ(connector(userId)->imports.size(), 1u);
    // An error of the server and not of the file, so the way back through Try Again is not tied to
    // unreadable files.
    connector(userId)->answer(fail(Error{Error::kDomain, 500, "The server is down.", ""}));
    settle();
    answerAlert(true); // Try Again: back to the search page, whose own import button asks again
    auto page = pinnedPage<Search>();
    ASSERT_TRUE(page);
    // Two menu calls have asked once each. A third request here would mean that the search page
    // opened the chooser again on its return.
    EXPECT_EQ(chooser->asked.size(), 2u) << "coming back opens no chooser by itself";
    click(rowWithKey<FormView::ButtonCell>(*page, "import"));
    std::exchange(chooser->pending, nullptr)(std::nullopt);
    settle();
    EXPECT_TRUE(flowIsShown()) << "a cancel on the page's own button keeps the page";
    EXPECT_FALSE(page->isDisabled());
    Search::setFileChooser(nullptr);
}

TEST_F(AddSubscriptionTest, TheMenusImportOpensNothingForAnAccountThatCannotImport) {
    auto chooser = std::make_shared<AnsweringChooser>();
    Search::setFileChooser(chooser);
    userId = addAccount("Feedbin", "Home");
    showRoot();
    // A Feedbin search page has no import row, and the menu's way in has to agree with that:
    // neither the flow nor a file panel may appear.
    AddSubscriptionController::importSubscriptions(*root, connector(userId));
    settle();
    EXPECT_FALSE(flowIsShown());
    EXPECT_TRUE(chooser->asked.empty());
    Search::setFileChooser(nullptr);
}

// Records the account setup it is asked to open.
class RecordingSetupPresenter final : public lists::SetupPresenter {
public:
    // Only requests for account setup are counted; the other two calls are here because the
    // interface demands them.
    void presentWhatsNew(ui::ViewController&, WhatsNew) override {}
    void presentAccountSetup(ui::ViewController&) override { ++accountSetups; }
    void presentAccountSettings(ui::ViewController&, const std::string&) override {}
    int accountSetups = 0;
};

TEST_F(AddSubscriptionTest, ASubscribeAddressWithoutAnAccountOffersToAddOne) {
    auto presenter = std::make_shared<RecordingSetupPresenter>();
    lists::SetupPresenter::setShared(presenter);
    // Accounts do exist, but neither of them can take a subscription. The offer therefore depends
    // on accounts that can subscribe and not on there being none at all.
    addAccount("Fever", "Fever server");
    addAccount("Reddit", "Reddit");
    window = corekit::CoreWindow::create(ui::Rect(0, 0, 800, 600));
    root = std::make_shared<corekit::tables::CoreKitViewController>();
    window->setContentViewController(root);
    AddSubscriptionController::addSubscription(*root, "feed://example.com");
    settle();
    EXPECT_FALSE(flowIsShown());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              (forms::CoreAlert::Request{"You first have to create an account before you can add subscriptions.",
                                         "Note: Read later and Fever API accounts don't support adding subscriptions.",
                                         "Add Account…", "Cancel"}));
    // True presses the first button, here "Add Account…", which has to lead to the presenter
    // exactly once.
    answerAlert(true);
    EXPECT_EQ(presenter->accountSetups, 1);
    // The presenter is shared by the whole program, so it is taken away again before the next
    // test.
    lists::SetupPresenter::setShared(nullptr);
}

TEST_F(AddSubscriptionTest, SeveralAccountsAskWhichOneFirst) {
    // Created in another order than the one expected, so the result cannot come from the order of
    // creation. Local comes first by its type, then the two Feedbin accounts by title, Home before
    // Work. Fever and Twitter accounts are left out.
    const auto work = addAccount("Feedbin", "Work");
    const auto home = addAccount("Feedbin", "Home");
    const auto local = addAccount("Local", "On My Mac", 1);
    addAccount("Fever", "Fever server");
    addAccount("Twitter", "Twitter", 5);
    EXPECT_EQ(AddSubscriptionController::subscribingAccountIds(), (std::vector<std::string>{local, home, work}))
        << "by service type, then title";

    window = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 800));
    root = std::make_shared<corekit::tables::CoreKitViewController>();
    window->setContentViewController(root);
    AddSubscriptionController::addSubscription(*root, "feed:https://example.com/rss");
    settle();
    ASSERT_TRUE(flowIsShown());
    // The flow was presented by addSubscription() and not by the fixture's show(), so flow is set
    // by hand for pinnedPage().
    flow = std::dynamic_pointer_cast<AddSubscriptionController>(root->presentedViewControllers().front());
    ASSERT_TRUE(flow);
    auto users = std::dynamic_pointer_cast<AddSubscriptionController::Users>(flow->pinned());
    ASSERT_TRUE(users) << "the picker comes first";
    EXPECT_EQ(users->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"close.*", "title.users", "dummy.users"}));
    auto table = users->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    // Rows follow the order of the ids above: 0 is local, 1 is home and 2 is work.
    users->didSelectRowAt(*table, makeIndexPath(0, 2));
    settle();
    auto search = pinnedPage<Search>();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->connector()->userid(), work);
    EXPECT_EQ(fieldText(*search), "https://example.com/rss") << "the address handed on";

    flow->navigateBack(true, nullptr);
    settle();
    users->didSelectRowAt(*table, makeIndexPath(0, 0));
    settle();
    ASSERT_TRUE(pinnedPage<Search>());
    EXPECT_EQ(flow->connector()->userid(), local) << "another choice replaces the search page and its account";
    // The picker and one search page. A third controller would mean that the page of the first
    // choice had stayed on the stack.
    EXPECT_EQ(flow->viewControllers().size(), 2u);
}

TEST_F(AddSubscriptionTest, TheFlowIsSizedForTheSearchForm) {
    // Local gets the larger factor for its extra source rows. With a point size of 15, for
    // instance, the width is 15 * 24 = 360, and the height before the header is added is 360 for
    // Feedbin and 1.35 * 360 = 486 for Local.
    for (const auto& [serviceId, factor] : {std::pair<std::string, double>{"Feedbin", 1.0}, {"Local", 1.35}}) {
        SCOPED_TRACE(serviceId);
        auto created = AddSubscriptionController::create(connector(addAccount(serviceId, "Home")), std::nullopt);
        const double p = corekit::fonts::bodyMedium()->pointSize();
        EXPECT_DOUBLE_EQ(created->preferredContentSize().width, p * 24);
        // The sum is rounded down, so the flow asks for a whole number of points whatever the font
        // and header measure.
        EXPECT_DOUBLE_EQ(created->preferredContentSize().height,
                         std::floor(factor * p * 24 + corekit::nav::CoreBarItem::Title::regularHeaderHeightShort()));
    }
}

// subscribe-search.png: a local account's web page with its source rows.
TEST_F(AddSubscriptionTest, TheSearchPageOnScreen) {
    auto page = openSearch("Local");
    ASSERT_TRUE(page);
    auto& host = ui::WindowHost::of(window);
    // A fatal failure inside the helper would leave just the helper; the wrapper ends this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(tarvel::test::showAtWindowSize(host));
    tarvel::test::waitForFrames(host.host().widget(), 2);
    const auto shot = tarvel::test::Screenshot::take(*window, "subscribe-search");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto field = rowWithKey<FormView::TextFieldCell>(*page, "url");
    const ui::Rect fieldRow = test::rectInPicture(*field, *window);
    // Past the caret: the sheet opens with the focus in the field, and the caret's blink phase is the frame's luck.
    const double placeholderInk = test::darkestInk(shot, ui::Rect(fieldRow.minX() + 14, fieldRow.midY() - 7, 100, 14));
    const auto reddit = rowWithKey<FormView::MultiButtonCell>(*page, "reddit");
    const ui::Rect redditRow = test::rectInPicture(*reddit, *window);
    // Text covers a few points of its area, so the darkest one stands for its colour. Lower values
    // are darker, which is why the title has to stay below its limit and the placeholder above the
    // title.
    const double titleInk = test::darkestInk(shot, ui::Rect(redditRow.minX() + 8, redditRow.midY() - 7, 50, 14));
    EXPECT_LT(titleInk, 0.4) << "the source rows' titles in the text colour";
    // Compared with the title in the same picture and not with a fixed value, so a change of both
    // colours together does not break the test.
    EXPECT_GT(placeholderInk, titleInk + 0.08) << "the empty field's placeholder in the dimmer secondary colour";
    for (const char* key : {"reddit", "mastodon", "twitter", "youtube"}) {
        SCOPED_TRACE(key);
        const ui::Rect row = test::rectInPicture(*rowWithKey<FormView::MultiButtonCell>(*page, key), *window);
        // Looks from 24 to 8 points before the row's end, where the arrow belongs. The second area
        // is of the same size and height but runs from 60 to 44 points before the end, which has
        // to be bare, so the difference comes from the arrow and not from the row's background.
        const double arrowInk = test::darkestInk(shot, ui::Rect(row.maxX() - 24, row.midY() - 7, 16, 14));
        const double besideArrow = test::darkestInk(shot, ui::Rect(row.maxX() - 60, row.midY() - 7, 16, 14));
        EXPECT_LT(arrowInk, besideArrow - 0.15) << "the row's arrow at its trailing end";
    }
}

} // namespace
} // namespace tarvel::setup
