// A read-later row in the real article list, as the program's wiring refreshes it, against the loopback Instapaper.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/Wiring.h"
#include "app/tests/ArticleListTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCredential.h"
#include "platform/ui/gtk/HostWidget.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/testsupport/InstapaperServer.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::app {
namespace {

using services::instapaper::ServiceInstapaper;
using tarvel::test::FakeServer;
using tarvel::test::InstapaperServer;

constexpr double kWidth = 1300, kHeight = 900;
const std::string kAccount = "Instapaper/54321";

// The list of a signed-in Instapaper account beside the fixture's local one, its bookmark's text refused at first.
class ReadLaterRowTest : public test::HostedRootTest<test::ArticleListTest> {
protected:
    void SetUp() override {
        ArticleListTest::SetUp();
        Wiring{}.install();
        corekit::anim::DisplayLinkManager::shared().setSource(&source); // the test steps the frames
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceInstapaper::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        database()->write([&] {
            auto service = std::make_shared<Service>();
            service->setId("Instapaper");
            service->setTitle("Instapaper");
            (void)database()->add(service);
            auto account = std::make_shared<User>(service, "54321");
            account->setUsername(InstapaperServer::kUsername);
            (void)database()->add(account);
        });
        const platform::OAuthCredential credential{.oauthToken = InstapaperServer::kToken,
                                                   .oauthTokenSecret = InstapaperServer::kTokenSecret,
                                                   .version = platform::OAuthCredential::Version::oauth1};
        ASSERT_TRUE(accountKeychainItem("Instapaper", "54321").saveData(storedCredentialData(credential), false));
        connector = ServiceConnector::create<ServiceInstapaper>(*database()->object<User>(kAccount));
        server.addBookmark({.id = 70, .url = "https://t.example/70", .title = "Saved for later", .time = 5});
        server.answerPath("GET", "bookmarks/get_text", FakeServer::Response{.status = 500});
    }
    void TearDown() override {
        tarvel::test::settleRuns();
        closeHost();
        connector.reset();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceInstapaper::kAPIBaseKey);
        ArticleListTest::TearDown();
    }

    std::shared_ptr<lists::ArticleCell> shownCell() {
        for (const auto& [path, cell] : items->tableView()->tableLayout().cellForIndexPath())
            if (auto row = std::dynamic_pointer_cast<lists::ArticleCell>(cell))
                return row;
        return nullptr;
    }
    static ui::Rect onScreen(const ui::View& view, ui::Rect rect) {
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        return ui::Rect(inWindow.minX(), kHeight - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    // The row's text lines past the first 190 points: "↓ Not yet downloaded" ends before them, the arrived text
    // runs on through them to the row's end.
    static ui::Rect farTextLines(const lists::ArticleCell& cell) {
        const ui::Rect content = cell.contentRect(cell.bounds());
        const double top = cell.headerLeadingFont()->lineHeight() + cell.titleFont()->lineHeight();
        return onScreen(
            cell, ui::Rect(content.minX() + 190, content.minY() + top, content.width() - 194, content.height() - top));
    }
    // The row's own ground, at the trailing end of its text lines where no text reaches.
    static ui::Color rowGround(const test::Screenshot& shot, const lists::ArticleCell& cell) {
        const ui::Rect lines = farTextLines(cell);
        const ui::Rect content = onScreen(cell, cell.contentRect(cell.bounds()));
        return test::colourAt(shot, content.maxX() - 3, lines.midY());
    }
    test::Screenshot shoot(const std::string& name) {
        for (int step = 0; step < 4; ++step) { // the list's fade-in runs on the clock and the frames
            clock.advance(platform::Clock::seconds(0.5));
            frames(60);
        }
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
        return test::Screenshot::take(*window, name);
    }

    InstapaperServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ServiceInstapaper> connector;
};

TEST_F(ReadLaterRowTest, TheRowShowsTheArrivedTextOnceTheTextStepStoredIt) {
    ASSERT_TRUE(tarvel::test::syncToEnd(*connector));
    const auto article = database()->object<Item>(Item::identifier(kAccount, "70"));
    ASSERT_TRUE(article);
    ASSERT_EQ(article->summary(), ServiceInstapaper::notDownloadedSummary());

    HostedRootTest::showHosted(kWidth, kHeight);
    ASSERT_TRUE(test::runMainUntil([&] { return items && items->isViewLoaded(); }));
    select(Stream::Object::allOf(database()->object<User>(kAccount), 0));
    ASSERT_TRUE(test::runMainUntil([&] {
        frames(1);
        return shownCell() != nullptr;
    }));
    const auto before = shoot("readlater-row-not-downloaded");
    ASSERT_GT(before.width(), 0) << before.error();
    auto cell = shownCell();
    ASSERT_EQ(cell->computedText(), ServiceInstapaper::notDownloadedSummary());
    EXPECT_FALSE(
        test::drawnIn(before, "the short placeholder's line", farTextLines(*cell), rowGround(before, *cell), 10));

    const std::string text = "The saved article's own words arrived from the service and now fill the line.";
    server.answerPath("GET", "bookmarks/get_text", FakeServer::Response{.body = "<p>" + text + "</p>"});
    ASSERT_TRUE(tarvel::test::syncToEnd(*connector));
    ASSERT_TRUE(test::runMainUntil([&] {
        frames(1);
        const auto shown = shownCell();
        return shown && shown->computedText() == text;
    })) << "the row read the article again";
    const auto after = shoot("readlater-row-text");
    ASSERT_GT(after.width(), 0) << after.error();
    cell = shownCell();
    EXPECT_TRUE(test::drawnIn(after, "the arrived text's line", farTextLines(*cell), rowGround(after, *cell), 10));
}

} // namespace
} // namespace tarvel::app
