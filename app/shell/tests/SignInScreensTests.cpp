#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shell/Wiring.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreKitViewController.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/Presentation.h"
#include "feeds/ServiceLocal.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/MainThread.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefServicesViewController.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/testsupport/RedditServer.h"
#include "services/twitter/ServiceTwitter.h"
#include "services/twitter/ServiceTwitterAuthController.h"
#include "services/twitter/testsupport/TwitterServer.h"
#include "setup/AddSubscriptionController.h"
#include "setup/AddSubscriptionController_Search.h"
#include "setup/PasswordSignInPresenter.h"
#include "setup/signin/OAuthPageController.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "web/CoreBrowserPageController.h"

namespace tarvel::app {
namespace {

using tarvel::test::RedditServer;
using tarvel::test::TwitterServer;

const std::string kListing = "https://reddit.com/r/apple/hot";
const ui::Color kRedditOrange = ui::Color::sRGB(0xff / 255.0, 0x45 / 255.0, 0x00 / 255.0);

// Records what would go over the main window: a Preferences sign-in must not.
class RecordingPresenter final : public ServiceConnectorSignInPresenter {
public:
    void runModal(const ServiceConnectorAlert&, AlertHandler handler) override {
        if (handler)
            handler(false);
    }
    bool present(std::shared_ptr<ServiceConnectorAuthenticating> screen) override {
        presented.push_back(std::move(screen));
        return true;
    }
    void dismiss(const ServiceConnectorAuthenticating&) override {}
    bool isPresentingSignIn() const override { return !presented.empty(); }
    std::vector<std::shared_ptr<ServiceConnectorAuthenticating>> presented;
};

class ServicesSignInTest : public prefs::test::PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        Wiring{}.install();
        corekit::anim::DisplayLinkManager::shared().setSource(&frameSource); // the test steps the frames
        auto& defaults = *platform::UserDefaults::standard();
        defaults.set(reddit.origin(), ServiceReddit::kWebOriginKey);
        defaults.set(reddit.origin(), ServiceReddit::kAPIOriginKey);
        defaults.set(std::string("TarvelTestClient000001"),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
        CoreKeychain::setBackend(keychain);
        ServiceConnectorSignInPresenter::install(presenter);
        reddit.showAuthorizationPage();
        defaults.set(twitter.origin(), ServiceTwitter::kAPIOriginKey);
        defaults.set(std::string(TwitterServer::kCallbackURL), ServiceTwitterAuthController::kCallbackURLKey);
        defaults.set(std::string(TwitterServer::kConsumerKey),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerKey));
        defaults.set(std::string(TwitterServer::kConsumerSecret),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerSecret));
    }
    void TearDown() override {
        ServiceConnectorSignInPresenter::install(nullptr);
        CoreKeychain::setBackend(nullptr);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServiceReddit::kWebOriginKey);
        defaults.removeObject(ServiceReddit::kAPIOriginKey);
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
        defaults.removeObject(ServiceTwitter::kAPIOriginKey);
        defaults.removeObject(ServiceTwitterAuthController::kCallbackURLKey);
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerKey));
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerSecret));
        PrefsTest::TearDown();
    }
    // A rectangle of the window's content in the picture (from its top left).
    static ui::Rect onScreen(const ui::View& view, const ui::Window& window) {
        const ui::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
        const double height = window.contentView()->bounds().height();
        return ui::Rect(inWindow.minX(), height - inWindow.maxY(), inWindow.width(), inWindow.height());
    }

    // The Services pane in the shown Preferences window, with one local account listed.
    void openServices() {
        addUser("Local", "Local");
        window = open();
        window->selectPane(*prefs::prefPaneIndex("Services"));
        frames(30);
        pane = shownPane<prefs::PrefServicesViewController>(*window);
        ASSERT_TRUE(pane);
        tarvel::test::showAtWindowSize(ui::WindowHost::of(prefs::preferencesPanel()));
        frames(30);
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return window->sectionsController()->accountCount() == 1; }));
    }
    // Clicks the row and answers the page it pushes in the Preferences column, once loaded.
    std::shared_ptr<services::OAuthPageController> openPage(forms::FormView::MultiButtonCell& row) {
        const auto navigation = window->navigationController();
        row.button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        if (!tarvel::test::runMainUntil([&] { return navigation->viewControllers().size() == 2; }))
            return nullptr;
        auto page = std::dynamic_pointer_cast<services::OAuthPageController>(navigation->viewControllers().back());
        if (!page)
            return nullptr;
        // Twitter's page opens only once the request token has come.
        if (!tarvel::test::runMainUntil(
                [&] {
                    const auto browser = page->browserPageController();
                    const auto webView = browser ? browser->webView() : nullptr;
                    return !page->pageURL().empty() && webView && webView->page()->estimatedProgress() >= 1.0 &&
                           !webView->page()->isLoading();
                },
                std::chrono::seconds(60)))
            return nullptr;
        frames(60); // the push and the finished load's progress bar settle
        return page;
    }
    // The page that the sign-in presenter shows over the main window's controller as its `count`-th presented
    // controller, once its address has loaded.
    std::shared_ptr<services::OAuthPageController> presentedPage(ui::ViewController& host, std::size_t count) {
        if (!tarvel::test::runMainUntil([&] {
                frames(1);
                return host.presentedViewControllers().size() == count;
            }))
            return nullptr;
        const auto column = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(
            host.presentedViewControllers().back());
        auto page = column ? std::dynamic_pointer_cast<services::OAuthPageController>(column->viewControllers().front())
                           : nullptr;
        if (!page || !tarvel::test::runMainUntil(
                         [&] {
                             const auto browser = page->browserPageController();
                             return browser && browser->webView() && !page->pageURL().empty() &&
                                    !browser->webView()->page()->isLoading();
                         },
                         std::chrono::seconds(60)))
            return nullptr;
        return page;
    }
    static void clickAllow(services::OAuthPageController& page) {
        page.browserPageController()->webView()->page()->evaluate("document.getElementById('allow').click(); 1", "",
                                                                  [](Result<nlohmann::json>) {});
    }
    // Waits for the account and for the column to come back to the pane.
    void expectSignedIn(const std::string& id, const forms::FormView::MultiButtonCell& row, const std::string& title) {
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return Store::realm()->object<User>(id) != nullptr; },
                                               std::chrono::seconds(30)));
        const auto paneColumn = forms::FormColumn::holding(*pane);
        ASSERT_TRUE(tarvel::test::runMainUntil([&] {
            frames(1);
            return window->navigationController()->pinnedViewController() == paneColumn;
        }));
        frames(60);
        EXPECT_TRUE(Store::realm()->object<User>(id)->sharingOnly());
        EXPECT_EQ(row.button()->shownTitle().value_or(""), title);
        EXPECT_EQ(window->sectionsController()->accountCount(), 1) << "the sidebar leaves the sharing-only account out";
        EXPECT_TRUE(presenter->presented.empty()) << "nothing went over the main window";
    }

    RedditServer reddit;
    TwitterServer twitter;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<tarvel::test::CountingKeychain> keychain = std::make_shared<tarvel::test::CountingKeychain>();
    std::shared_ptr<prefs::PreferencesViewController> window;
    std::shared_ptr<prefs::PrefServicesViewController> pane;
};

TEST_F(ServicesSignInTest, TheRedditRowSignsInInThePreferencesColumnAndMakesASharingOnlyAccount) {
    openServices();
    const auto page = openPage(*pane->reddit());
    ASSERT_TRUE(page) << "the page is pushed in the Preferences column";
    EXPECT_TRUE(presenter->presented.empty()) << "nothing goes over the main window";

    // WebKit draws in its own process: wait until the page's colour shows.
    const auto panel = prefs::preferencesPanel();
    auto& host = ui::WindowHost::of(panel);
    const ui::Rect frame = onScreen(*page->browserPageController()->webView(), *panel);
    ASSERT_GT(frame.height(), 100);
    tarvel::test::Screenshot shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        tarvel::test::waitForFrames(host.host().widget(), 2);
        shot = tarvel::test::Screenshot::take(*panel, "signin-reddit-page");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (shot.shows("page", frame.midX(), frame.midY(), kRedditOrange, 0.03))
            break;
    }
    EXPECT_TRUE(shot.shows("the page at the web view's centre", frame.midX(), frame.midY(), kRedditOrange, 0.03));
    EXPECT_FALSE(shot.shows("the bar above the page", frame.midX(), frame.minY() - 20, kRedditOrange, 0.1));

    clickAllow(*page);
    expectSignedIn(std::string("Reddit/") + RedditServer::kAccountId, *pane->reddit(),
                   std::string("u/") + RedditServer::kUserName);
}

// The page catches the service's redirect to the callback page itself: that page is never loaded.
TEST_F(ServicesSignInTest, TheTwitterRowSignsInThroughItsRedirectPage) {
    openServices();
    const auto page = openPage(*pane->twitter());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->redirectPage(), TwitterServer::kCallbackURL);
    clickAllow(*page);
    expectSignedIn(std::string("Twitter/") + TwitterServer::kUserId, *pane->twitter(),
                   std::string("@") + TwitterServer::kScreenName);
    EXPECT_EQ(twitter.requests("oauth/access_token").size(), 1u);
}

// A relay page that forwards the service's answer to the program's own scheme is caught in the page as well.
TEST_F(ServicesSignInTest, TheTwitterSignInEndsThroughARelayThatForwardsToTheProgramsScheme) {
    twitter.server().respond("GET", "/relay",
                             {.body = R"(<!DOCTYPE html><html><body><script>
            location.replace("tarvel5://oauth/twitter" + location.search);
        </script></body></html>)",
                              .contentType = "text/html"});
    auto routed = std::make_shared<std::vector<std::string>>(); // outlives a failed assertion's early return
    web::setAppURLRouter([routed](const std::string& url) { routed->push_back(url); });
    openServices();
    const auto page = openPage(*pane->twitter());
    ASSERT_TRUE(page);
    const std::string relay = twitter.server().url("/relay") + "?oauth_token=" + TwitterServer::kRequestToken +
                              "&oauth_verifier=" + TwitterServer::kVerifier;
    page->browserPageController()->webView()->page()->evaluate("location.href = '" + relay + "'; 1", "",
                                                               [](Result<nlohmann::json>) {});
    expectSignedIn(std::string("Twitter/") + TwitterServer::kUserId, *pane->twitter(),
                   std::string("@") + TwitterServer::kScreenName);
    EXPECT_EQ(twitter.requests("oauth/access_token").size(), 1u);
    const auto requests = twitter.server().requests();
    EXPECT_EQ(
        std::count_if(requests.begin(), requests.end(), [](const auto& request) { return request.path == "/relay"; }),
        1)
        << "the relay itself was loaded";
    EXPECT_TRUE(routed->empty()) << "caught in the page, never routed to the desktop";
    web::setAppURLRouter({});
}

TEST_F(ServicesSignInTest, ClosingTheTwitterPageBeforeTheExchangeCancelsAndMakesNoAccount) {
    openServices();
    auto page = openPage(*pane->twitter());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->cancelOperation(nullptr)); // Esc
    tarvel::test::drainMainQueue();
    frames(60);
    page.reset();
    tarvel::test::drainMainQueue();
    EXPECT_TRUE(twitter.requests("oauth/access_token").empty()) << "no verifier was exchanged";
    EXPECT_EQ(Store::realm()->query<User>().count(), 1u) << "only the local account";
    EXPECT_EQ(pane->twitter()->button()->shownTitle().value_or(""), "Sign in…");
}

// A local account's refresh of its Reddit listing meets a refused request: it asks once over the main window;
// "Sign In" shows the page there and the listing arrives, "Later" leaves the feed unable to sign in.
TEST_F(ServicesSignInTest, ARefusedListingInTheRefreshAsksOnceOverTheMainWindow) {
    auto host = std::make_shared<ui::ViewController>();
    auto mainWindow = corekit::CoreWindow::create(ui::Rect(0, 0, 800, 600));
    mainWindow->setContentViewController(host);
    tarvel::test::showAtWindowSize(ui::WindowHost::of(mainWindow));
    ServiceConnectorSignInPresenter::install(std::make_shared<setup::PasswordSignInPresenter>([host] { return host; }));
    ASSERT_TRUE(tarvel::test::addOAuth2Account(
        "Reddit", RedditServer::kAccountId,
        {.oauthToken = RedditServer::kFirstToken, .oauthRefreshToken = RedditServer::kRefreshToken}));
    const auto localId = addUser("Local", "Local");
    auto local = std::dynamic_pointer_cast<ServiceLocal>(synchronized(
        ServiceConnector::lock(), [&] { return ServiceConnector::connector(*Store::realm()->object<User>(localId)); }));
    ASSERT_TRUE(local);
    std::string feedId;
    tarvel::test::writeAndWait([&](platform::Database& database) {
        CoreParser::Feed record(kListing);
        record.title = "r/apple";
        auto feed = local->upsertFeed(record, database.object<User>(localId), database);
        ASSERT_TRUE(feed);
        feedId = feed->id();
    });
    const auto refresh = [&] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        local->sync([done](Result<>) { *done = true; });
        return done;
    };
    const auto articles = [&] { return Store::realm()->object<Feed>(feedId)->sortedItems().objects().size(); };
    const auto answer = [](GtkWidget* dialog, int response, const char* label) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        ASSERT_NE(button, nullptr);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), label);
        gtk_widget_activate(button);
    };

    reddit.refuseNext(RedditServer::Refusal::unauthorized);
    auto refreshed = refresh();
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return (dialog = tarvel::test::messageDialog()) != nullptr; },
                                           std::chrono::seconds(60)));
    char* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    EXPECT_STREQ(text, "Reddit: Request Failed");
    g_free(text);

    // The alert is a toplevel of its own: its picture, with the default button in the accent colour.
    GtkWidget* signIn = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1000);
    ASSERT_NE(signIn, nullptr);
    tarvel::test::waitForFrames(dialog, 2);
    graphene_rect_t button;
    ASSERT_TRUE(gtk_widget_compute_bounds(signIn, dialog, &button));
    const auto shot = tarvel::test::Screenshot::take(dialog, "reauthorize-alert");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The label's white glyphs cover the very centre: the probe goes below them, and most of the box is the accent.
    const double midX = button.origin.x + button.size.width / 2, midY = button.origin.y + button.size.height / 2;
    const auto accent = corekit::CoreButton::accentColor();
    EXPECT_TRUE(shot.shows("the Sign In button under its label", midX, midY + 10, accent, 0.06));
    const ui::Rect box(button.origin.x, button.origin.y, button.size.width, button.size.height);
    EXPECT_GT(shot.pointsShowing(box, accent, 0.06), box.width() * box.height() * 0.6);
    GtkWidget* laterButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1001);
    ASSERT_TRUE(gtk_widget_compute_bounds(laterButton, dialog, &button));
    EXPECT_FALSE(shot.shows("the Later button under its label", button.origin.x + button.size.width / 2, midY + 10,
                            accent, 0.2));

    answer(dialog, 1000, "Sign In");
    const auto page = presentedPage(*host, 1);
    ASSERT_TRUE(page);
    clickAllow(*page);
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return refreshed->load(); }, std::chrono::seconds(60)));
    tarvel::test::settleRuns();
    EXPECT_EQ(tarvel::test::messageDialog(), nullptr) << "asked once";
    EXPECT_EQ(reddit.requests("/r/apple/hot.json").size(), 2u) << "repeated after the sign-in";
    EXPECT_EQ(articles(), 1u) << "the listing's post arrived";
    frames(60);

    // "Later" ends the feed's fetch unable to sign in, and shows no page: the refresh ends without the listing.
    reddit.refuseNext(RedditServer::Refusal::unauthorized);
    auto later = refresh();
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return (dialog = tarvel::test::messageDialog()) != nullptr; },
                                           std::chrono::seconds(60)));
    answer(dialog, 1001, "Later");
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return later->load(); }, std::chrono::seconds(60)));
    tarvel::test::settleRuns();
    EXPECT_EQ(tarvel::test::messageDialog(), nullptr);
    EXPECT_EQ(reddit.requests("/r/apple/hot.json").size(), 3u) << "not repeated";
    EXPECT_EQ(articles(), 1u) << "the feed keeps what it had";
    frames(60);
    EXPECT_TRUE(host->presentedViewControllers().empty());
    if (auto* shown = ui::WindowHost::find(*mainWindow))
        shown->close();
}

// The subscribe flow's Reddit and Twitter sources, without their account, ask for it over the main window first:
// after the sign-in the source's own page opens, and a cancelled sign-in leaves the sources as they were.
TEST_F(ServicesSignInTest, TheSubscribeFlowsRedditAndTwitterSourcesSignInFirst) {
    struct Case {
        std::string source;
        bool signsIn;
        std::string account;
        Reader::FeedSource opened;
        std::vector<std::string> rows;
    };
    const std::string redditAccount = std::string("Reddit/") + RedditServer::kAccountId;
    const std::string twitterAccount = std::string("Twitter/") + TwitterServer::kUserId;
    const Case cases[] = {
        {"reddit", false, redditAccount, Reader::FeedSource::rss, {}},
        {"reddit",
         true,
         redditAccount,
         Reader::FeedSource::reddit,
         {"url", "search", "space-before-reddit", "home", "popular", "all"}},
        {"twitter", false, twitterAccount, Reader::FeedSource::rss, {}},
        {"twitter",
         true,
         twitterAccount,
         Reader::FeedSource::twitter,
         {"url", "search", "space-before-twitter", "home"}},
    };
    auto root = std::make_shared<corekit::tables::CoreKitViewController>();
    auto mainWindow = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 800));
    mainWindow->setContentViewController(root);
    tarvel::test::showAtWindowSize(ui::WindowHost::of(mainWindow));
    ServiceConnectorSignInPresenter::install(std::make_shared<setup::PasswordSignInPresenter>([root] { return root; }));
    const auto localId = addUser("Local", "Local");
    const auto local = synchronized(
        ServiceConnector::lock(), [&] { return ServiceConnector::connector(*Store::realm()->object<User>(localId)); });
    ASSERT_TRUE(local);
    const auto rowKeys = [](forms::FormViewController& page) {
        std::vector<std::string> keys;
        for (const auto& cell : page.formView()->cells())
            keys.push_back(cell->key());
        return keys;
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + (c.signsIn ? " signed in" : " cancelled"));
        auto flow = setup::AddSubscriptionController::create(local, std::nullopt);
        corekit::present(*root, flow, false);
        frames(60);
        const auto pinnedSearch = [&] {
            const auto pinned = flow->pinned();
            return pinned && !pinned->children().empty()
                       ? std::dynamic_pointer_cast<setup::AddSubscriptionController::Search>(pinned->children().front())
                       : nullptr;
        };
        const auto sources = pinnedSearch();
        ASSERT_TRUE(sources);
        const auto shownRows = rowKeys(*sources);
        std::shared_ptr<forms::FormView::MultiButtonCell> row;
        for (const auto& cell : sources->formView()->cells())
            if (cell->key() == c.source)
                row = std::dynamic_pointer_cast<forms::FormView::MultiButtonCell>(cell);
        ASSERT_TRUE(row);
        // Sign-ins are asked for from main's queue, as a click's handler runs.
        tarvel::test::onMain([&] { row->button()->sendActions(corekit::CoreControl::Event::touchUpInside); });

        // The page over the main window, above the flow.
        const auto page = presentedPage(*root, 2);
        ASSERT_TRUE(page);
        EXPECT_EQ(pinnedSearch(), sources) << "nothing opens before the sign-in ends";

        if (c.signsIn) {
            clickAllow(*page);
            ASSERT_TRUE(tarvel::test::runMainUntil(
                [&] {
                    frames(1);
                    const auto shown = pinnedSearch();
                    return shown && shown != sources;
                },
                std::chrono::seconds(60)));
            EXPECT_NE(Store::realm()->object<User>(c.account), nullptr);
        } else {
            tarvel::test::onMain([&] { EXPECT_TRUE(page->cancelOperation(nullptr)); }); // Esc
            ASSERT_TRUE(tarvel::test::runMainUntil([&] {
                frames(1);
                return root->presentedViewControllers().size() == 1;
            }));
            frames(60);
            EXPECT_EQ(Store::realm()->object<User>(c.account), nullptr);
        }
        frames(60);
        const auto shown = pinnedSearch();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->source(), c.opened);
        EXPECT_EQ(rowKeys(*shown), c.signsIn ? c.rows : shownRows);
        EXPECT_EQ(root->presentedViewControllers().size(), 1u) << "the sign-in has gone, the flow stays";
        corekit::dismissFromPresenter(*flow);
        frames(60);
        tarvel::test::drainMainQueue();
    }
    if (auto* shown = ui::WindowHost::find(*mainWindow))
        shown->close();
}

} // namespace
} // namespace tarvel::app
