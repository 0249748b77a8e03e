#include <any>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/DesktopSharing.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Wiring.h"
#include "appcore/AddSubscriptionFlow.h"
#include "appcore/SetupPresenter.h"
#include "feeds/CoreFeedParser.h"
#include "feeds/SocialFeedRoute.h"
#include "lists/SidebarServices.h"
#include "platform/objectdb/Database.h"
#include "store/ConnectorHooks.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "web/SiteIconCache.h"

namespace tarvel::app {
namespace {

// The hooks as the program's own start-up installs them, not as a test would.
TEST(WiringTest, APushReleasesTheAccountsPendingStatesAndTheConnectorSaysWhetherItMayMarkRead) {
    Wiring{}.install();
    test::TempStore store;
    auto connector = test::addTestAccount("WiringPush", "1");
    ASSERT_NE(connector, nullptr);
    const auto pushed = Item::identifier(connector->userid(), "a");
    const auto otherAccount = Item::identifier(connector->userid() + "0", "a"); // "WiringPush/10/a"
    Item::State::setUnread(pushed, 0);
    Item::State::setUnread(otherAccount, 0);

    connector->editDidFinish(true, std::nullopt);
    EXPECT_EQ(Item::State::pendingUnread(pushed), std::nullopt) << "the server's state shows again";
    EXPECT_EQ(Item::State::pendingUnread(otherAccount), 0);

    // The sync engine's answer, the connector's own, survives the program's hooks.
    auto user = Store::realm()->object<User>(connector->userid());
    EXPECT_TRUE(ConnectorHooks::current().canMarkAsRead(*user));
    test::settleRuns();
}

TEST(WiringTest, TheSelectedAccountsSettingsAreFoundWithItsService) {
    User::Defaults::setAccountLookup(nullptr);
    Wiring{}.install();
    test::TempStore store;
    User::Defaults::discardCacheForTesting();
    auto connector = test::addTestAccount("WiringSettings", "1");
    ASSERT_NE(connector, nullptr);
    const auto settings = User::Defaults::current(connector->userid());
    ASSERT_TRUE(settings) << "the account settings and the article pane read the selected account's settings";
    EXPECT_EQ(User::Defaults::current(std::string("WiringSettings/none")), nullptr);
    User::Defaults::discardCacheForTesting();
    test::settleRuns();
}

TEST(AppDelegateTest, EachSettingsHomeGetsAValidIdOfItsOwn) {
    const auto plain = AppDelegate::applicationId(std::nullopt);
    EXPECT_EQ(plain, "com.tarvelapp.Tarvel");
    EXPECT_EQ(AppDelegate::applicationId(std::filesystem::path()), plain) << "an empty TARVEL_HOME";

    const auto first = AppDelegate::applicationId(std::filesystem::path("/tmp/home-1"));
    const auto again = AppDelegate::applicationId(std::filesystem::path("/tmp/home-1/"));
    const auto second = AppDelegate::applicationId(std::filesystem::path("/tmp/home-2"));
    EXPECT_EQ(first, again) << "one folder, one instance";
    EXPECT_NE(first, second);
    EXPECT_NE(first, plain);
    for (const auto& id : {plain, first, second})
        EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
}

TEST(AppDelegateTest, TheActivityParametersBecomePlainValuesAndOddTypesAreLeftOut) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_string("rec7"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int32(3));
    g_variant_builder_add(&builder, "{sv}", "flag", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&builder, "{sv}", "bytes", g_variant_new_bytestring("x"));
    GVariant* info = g_variant_ref_sink(g_variant_builder_end(&builder));
    const auto values = AppDelegate::userInfoFromVariant(info);
    g_variant_unref(info);

    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(std::any_cast<std::string>(values.at("id")), "rec7");
    EXPECT_EQ(std::any_cast<std::int64_t>(values.at("count")), 3);
    EXPECT_TRUE(std::any_cast<bool>(values.at("flag")));

    GVariant* wrong = g_variant_ref_sink(g_variant_new_string("not a dictionary"));
    EXPECT_TRUE(AppDelegate::userInfoFromVariant(wrong).empty());
    g_variant_unref(wrong);
    EXPECT_TRUE(AppDelegate::userInfoFromVariant(nullptr).empty());
}

TEST(DesktopFileTest, ItValidatesAndRegistersTheProgramsLinkSchemes) {
    const auto path = std::filesystem::path(std::getenv("TARVEL_SOURCE_DIR")) / "data" / "com.tarvelapp.Tarvel.desktop";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\nExec=tarvel %U\n"), std::string::npos);
    EXPECT_NE(text.str().find("\nMimeType=x-scheme-handler/tarvel;x-scheme-handler/tarvel4;x-scheme-handler/tarvel5;"
                              "x-scheme-handler/feed;\n"),
              std::string::npos);
    EXPECT_EQ(text.str().find("tkit4"), std::string::npos) << "sign-in callbacks stay inside the program";

    const std::string command = "desktop-file-validate '" + path.string() + "' 2>&1";
    ASSERT_EQ(std::system(("command -v desktop-file-validate >/dev/null")), 0) << "desktop-file-utils is missing";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << output;
    }
    EXPECT_EQ(output, "");
}

// The columns and the sharing reach the screens above them only through what the start-up installs: without it the
// sidebar's add commands, the setup screens, a sign-in and a share would do nothing.
TEST(WiringTest, InstallsTheColumnsScreensAndTheDesktopSharing) {
    Wiring{}.install();
    EXPECT_TRUE(lists::SetupPresenter::shared());
    EXPECT_TRUE(ServiceConnectorSignInPresenter::installed());
    const auto& sidebar = lists::SidebarServices::installed();
    EXPECT_TRUE(sidebar.subscriptionEditor && sidebar.folderEditor && sidebar.clipboard);
    EXPECT_TRUE(addSubscriptionPresenter());
    EXPECT_TRUE(dynamic_cast<DesktopShareEnvironment*>(&ShareEnvironment::current()));
}

// The start-up runs before the launch arms its crash guard: a store opened there would take the first opening, at
// which the crash alert of a start after a crash asks, and hold the file that its reset must move aside.
TEST(WiringTest, OpensNoStoreBeforeTheLaunch) {
    test::TempStore store;
    Store::setFirstOpen(true);
    Wiring{}.install();
    EXPECT_TRUE(Store::isFirstOpen());
    EXPECT_EQ(platform::Database::openConnectionCount(Store::configuration()->path), 0);
}

// Without the start-up's lines, a subscribed Reddit listing would be fetched as a plain web page.
TEST(WiringTest, RegistersTheRedditAccountAndItsFeedRoute) {
    Wiring{}.install();
    EXPECT_TRUE(ServiceConnector::isRegisteredClass("Tarvel.ServiceReddit"));
    const std::string listing = "https://reddit.com/r/apple/hot";
    auto route = SocialFeedRoutes::route(listing);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name, "Reddit");
    EXPECT_FALSE(SocialFeedRoutes::route("https://reddit.com/r/apple/hot.rss")) << "its feeds are plain documents";

    // The parser of that address reads the answer as a listing, and as nothing else.
    const std::string answer = R"({"kind": "Listing", "data": {"children": [{"kind": "t3", "data": {
        "name": "t3_a", "id": "a", "created": 1700000000, "subreddit": "apple", "title": "A post",
        "permalink": "/r/apple/comments/a/a_post/", "author": "x", "subreddit_name_prefixed": "r/apple"}}]}})";
    auto parsed = CoreFeedParser::parseDocument(answer, listing, {}, CoreFeedParser::DocumentKind::json);
    ASSERT_TRUE(parsed) << parsed.error().detail;
    ASSERT_TRUE(parsed->feed.items);
    ASSERT_EQ(parsed->feed.items->size(), 1u);
    EXPECT_EQ(parsed->feed.items->front().url, "https://reddit.com/r/apple/comments/a/a_post/");
    EXPECT_FALSE(CoreFeedParser::parseDocument(R"({"version": "https://jsonfeed.org/version/1.1", "items": []})",
                                               listing, {}, CoreFeedParser::DocumentKind::json))
        << "a JSON Feed at a listing's address is no listing";
}

// Without the start-up's lines, a subscribed timeline would be fetched as a plain web page, and the site icons of
// Twitter profiles would get no picture.
TEST(WiringTest, RegistersTheTwitterAccountItsFeedRouteAndItsProfilePictures) {
    EXPECT_FALSE(web::SiteIconCache::hasTwitterUserLookup());
    Wiring{}.install();
    EXPECT_TRUE(ServiceConnector::isRegisteredClass("Tarvel.ServiceTwitter"));
    const auto route = SocialFeedRoutes::route("https://twitter.com/first_user");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name, "Twitter");
    EXPECT_FALSE(SocialFeedRoutes::route("https://twitter.com/first_user/status/1")) << "a page, not a timeline";
    EXPECT_TRUE(web::SiteIconCache::hasTwitterUserLookup());
}

} // namespace
} // namespace tarvel::app
