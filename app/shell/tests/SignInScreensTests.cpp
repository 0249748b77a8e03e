#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shell/Wiring.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/windows/CorePanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefServicesViewController.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/testsupport/RedditServer.h"
#include "services/screens/OAuthPageController.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "web/CoreSafariViewController.h"

namespace tarvel::app {
namespace {

using tarvel::test::RedditServer;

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
    }
    void TearDown() override {
        ServiceConnectorSignInPresenter::install(nullptr);
        CoreKeychain::setBackend(nullptr);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServiceReddit::kWebOriginKey);
        defaults.removeObject(ServiceReddit::kAPIOriginKey);
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
        PrefsTest::TearDown();
    }
    // A rectangle of the window's content in the picture (from its top left).
    static ui::Rect onScreen(const ui::View& view, const ui::Window& window) {
        const ui::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
        const double height = window.contentView()->bounds().height();
        return ui::Rect(inWindow.minX(), height - inWindow.maxY(), inWindow.width(), inWindow.height());
    }

    RedditServer reddit;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<tarvel::test::CountingKeychain> keychain = std::make_shared<tarvel::test::CountingKeychain>();
};

TEST_F(ServicesSignInTest, TheRedditRowSignsInInThePreferencesColumnAndMakesASharingOnlyAccount) {
    addUser("Local", "Local");
    auto window = open();
    window->selectPane(*prefs::prefPaneIndex("Services"));
    frames(30);
    const auto pane = shownPane<prefs::PrefServicesViewController>(*window);
    ASSERT_TRUE(pane);
    const auto panel = prefs::preferencesPanel();
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(30);
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return window->sectionsController()->accountCount() == 1; }));
    const auto navigation = window->navigationController();
    const auto paneColumn = forms::FormColumn::holding(*pane);

    pane->reddit()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return navigation->viewControllers().size() == 2; }));
    const auto page = std::dynamic_pointer_cast<services::OAuthPageController>(navigation->viewControllers().back());
    ASSERT_TRUE(page) << "the page is pushed in the Preferences column";
    EXPECT_TRUE(presenter->presented.empty()) << "nothing goes over the main window";
    const auto webView = page->safariViewController()->webView();
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !page->pageURL().empty() && webView->page()->estimatedProgress() >= 1.0 &&
                                          !webView->page()->isLoading(); },
                             std::chrono::seconds(60)));
    frames(60); // the push and the finished load's progress bar settle
    // WebKit draws in its own process: wait until the page's colour shows.
    const ui::Rect frame = onScreen(*webView, *panel);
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

    webView->page()->evaluate("document.getElementById('allow').click(); 1", "", [](Result<nlohmann::json>) {});
    const std::string id = std::string("Reddit/") + RedditServer::kAccountId;
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return Store::realm()->object<User>(id) != nullptr; }, std::chrono::seconds(30)));
    ASSERT_TRUE(tarvel::test::runMainUntil([&] {
        frames(1);
        return navigation->pinnedViewController() == paneColumn;
    }));
    frames(60);
    EXPECT_TRUE(Store::realm()->object<User>(id)->sharingOnly());
    EXPECT_EQ(pane->reddit()->button()->shownTitle().value_or(""), std::string("u/") + RedditServer::kUserName);
    EXPECT_EQ(window->sectionsController()->accountCount(), 1) << "the sidebar leaves the sharing-only account out";
    EXPECT_TRUE(presenter->presented.empty());
}

} // namespace
} // namespace tarvel::app
