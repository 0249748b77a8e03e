#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/StringHelpers.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/greader/ItemIds.h"
#include "services/greader/ReaderServices.h"
#include "services/greader/ServiceFreshRSS.h"
#include "services/greader/ServiceReader.h"
#include "services/greader/tests/ReaderSignInFixture.h"
#include "services/greader/tests/ReaderTestServer.h"
#include "services/greader/tests/Recordings.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/ServiceConnectorBaseAuthController.h"
#include "sync/ServiceError.h"

namespace tarvel::services::greader {
namespace {

using Request = test::FakeServer::Request;
using Response = test::FakeServer::Response;
using test::ReaderSignIn;

TEST(ReaderServerAddress, IsNormalisedToTheBaseOfTheAPI) {
    struct AddressCase {
        const char* typed;
        const char* reader;
        const char* freshRSS;
    };
    const AddressCase cases[] = {
        {"rss.example", "http://rss.example/", "http://rss.example/api/greader.php/"},
        {"http://rss.example", "http://rss.example/", "http://rss.example/api/greader.php/"},
        {"https://rss.example/", "https://rss.example/", "https://rss.example/api/greader.php/"},
        {"HTTPS://rss.example", "HTTPS://rss.example/", "HTTPS://rss.example/api/greader.php/"},
        {"Http://rss.example/tt", "Http://rss.example/tt/", "Http://rss.example/tt/api/greader.php/"},
        {"https://rss.example/api", "https://rss.example/api/", "https://rss.example/api/greader.php/"},
        {"https://rss.example/api/", "https://rss.example/api/", "https://rss.example/api/greader.php/"},
        {"https://rss.example/api/greader.php", "https://rss.example/api/greader.php/",
         "https://rss.example/api/greader.php/"},
        {"https://rss.example/p/api/greader.php/", "https://rss.example/p/api/greader.php/",
         "https://rss.example/p/api/greader.php/"},
        {"httpsx.example", "http://httpsx.example/", "http://httpsx.example/api/greader.php/"},
    };
    const ServiceReaderAuthController reader(std::nullopt, nullptr);
    const ServiceFreshRSSAuthController freshRSS(std::nullopt, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(reader.normalizedServer(c.typed), c.reader);
        EXPECT_EQ(freshRSS.normalizedServer(c.typed), c.freshRSS);
        EXPECT_EQ(freshRSS.normalizedServer(c.freshRSS), c.freshRSS) << "a stored address signs in again unchanged";
    }
}

TEST_F(ReaderSignIn, EachServiceAnswersItsKnobsAndFindsItsScreen) {
    struct KnobCase {
        const char* id;
        const char* extId;
        bool writeToken, fromHex, published, idParameters, multipleFolders;
        std::set<std::string> ignored;
        const char* label;
        std::optional<std::string> feed;
        std::optional<std::string> appId;
        const char* userLabel;
    };
    // Connectors live for the program: these ids are used by no other test.
    const auto hosted = server.url("/reader/api/0/");
    const KnobCase cases[] = {
        {"Inoreader", "9001", false, true, false, false, true, {}, "user/9001/label/News", {}, "0000000001", "Email"},
        {"TheOldReader", "9002", false, false, false, false, false, {}, "user/-/label/News", {}, {}, "Email"},
        {"FeedHQ", "9003", true, true, false, false, true, {}, "user/9003/label/News", {}, {}, "Email"},
        {"BazQuxReader", "9004", false, true, false, false, true, {}, "user/9004/label/News", {}, {}, "Mobile Login"},
        {"Reader",
         "https://r.example/",
         true,
         true,
         false,
         true,
         true,
         {},
         "user/-/label/News",
         {},
         {},
         "User name or email"},
        {"FreshRSS",
         "https://f.example/api/greader.php/",
         true,
         true,
         true,
         true,
         false,
         {"user/-/label/Uncategorized"},
         "user/-/label/News",
         "feed/42",
         {},
         "User name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        test::addAccount(c.id, c.extId);
        auto user = Store::realm()->object<User>(std::string(c.id) + "/" + c.extId);
        auto connector = std::dynamic_pointer_cast<ServiceConnectorReaderBaseAuth>(userConnector(*user));
        ASSERT_NE(connector, nullptr);
        EXPECT_EQ(connector->className(), std::string("Tarvel.Service") + c.id);
        EXPECT_EQ(connector->usesWriteToken(), c.writeToken);
        EXPECT_EQ(connector->convertsItemIdsFromHex(), c.fromHex);
        EXPECT_EQ(connector->usesPublishedDate(), c.published);
        EXPECT_EQ(connector->convertsItemIdParameters(), c.idParameters);
        EXPECT_EQ(connector->allowsMultipleFolders(), c.multipleFolders);
        EXPECT_EQ(connector->ignoredCategories(), c.ignored);
        EXPECT_EQ(connector->labelId("News"), c.label);
        EXPECT_EQ(connector->feedId("42"), c.feed);
        EXPECT_EQ(connector->feedId("feed/42"), c.feed) << "a prefixed stream id keeps its one prefix";
        EXPECT_EQ(connector->editToken(), "");
        const bool selfHosted = std::string_view(c.id) == "Reader" || std::string_view(c.id) == "FreshRSS";
        EXPECT_EQ(connector->apiBaseURL(), selfHosted ? std::string(c.extId) + "reader/api/0/" : hosted);
        auto extra = connector->extraHeaders();
        EXPECT_EQ(extra ? std::optional(extra->at("AppId")) : std::nullopt, c.appId);
        if (c.appId) {
            EXPECT_EQ(extra->at("AppKey"), "dummy_app_key");
        }

        auto form = std::dynamic_pointer_cast<ServiceConnectorReaderBaseAuth::AuthController>(
            connector->makeAuthController(std::nullopt, [](bool, auto, auto) { return true; }));
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->service(), nullptr);
        EXPECT_EQ(form->service()->id(), c.id);
        EXPECT_EQ(form->userLabel(), c.userLabel);
        auto screenExtra = form->extraHeaders();
        EXPECT_EQ(screenExtra ? std::optional(screenExtra->at("AppId")) : std::nullopt, c.appId);
        if (!selfHosted) {
            EXPECT_EQ(form->loginURL(), server.url("/accounts/ClientLogin"));
            EXPECT_EQ(form->userInfoURL(), server.url("/reader/api/0/user-info"));
        }
    }
}

TEST_F(ReaderSignIn, TwoServersWithTheSameUserNameKeepTheirOwnTokens) {
    for (const auto* address : {"https://one.example/", "https://two.example/"})
        ASSERT_TRUE(ServiceReader::keychainItem("Reader", address, "alice").savePassword(address, true));
    for (const auto* extId : {"https://one.example/", "https://two.example/"}) {
        SCOPED_TRACE(extId);
        test::writeAndWait([&](platform::Database& database) {
            auto user = std::make_shared<User>(database.object<Service>("Reader"), extId);
            user->setUsername("alice");
            (void)database.add(user);
        });
        auto connector = userConnector(*Store::realm()->object<User>(std::string("Reader/") + extId));
        EXPECT_TRUE(connector->isAuthenticated());
        EXPECT_EQ(connector->keychainData().password, extId);
    }
    test::addAccount("Reader", "https://three.example/");
    EXPECT_FALSE(userConnector(*Store::realm()->object<User>("Reader/https://three.example/"))->isAuthenticated())
        << "no item of its own";
}

TEST_F(ReaderSignIn, AFreshRSSAccountSignsInAndSyncsWithTheWriteTokenAndHexIds) {
    const std::string root = "/fresh/api/greader.php/";
    const std::string api = root + "reader/api/0/";
    answer(root, {.body = "SID=s\nAuth=ZnJlc2g=\n"}, "alice");
    test::ReaderAccount model;
    model.subscriptions = nlohmann::json::parse(R"([
        {"id":"feed/1","title":"One","url":"https://one.example/feed",
         "categories":[{"id":"user/-/label/Uncategorized","label":"Uncategorized"}]},
        {"id":"feed/2","title":"Two","url":"https://two.example/feed",
         "categories":[{"id":"user/-/label/Tech","label":"Tech"}]}])");
    model.unread = {"1700000000000001", "2"};
    model.starred = {"2"};
    model.feedOf = {{"1700000000000001", "feed/1"}, {"2", "feed/2"}};
    server.handle("GET", api + "subscription/list", [&](const Request&) {
        return Response{.body = nlohmann::json{{"subscriptions", model.subscriptions}}.dump()};
    });
    server.handle("GET", api + "stream/items/ids", [&](const Request& request) { return model.ids(request); });
    server.respond("GET", api + "token", {.body = "fresh-write-token\n"});
    server.handle("POST", api + "stream/items/contents", [&](const Request& request) {
        if (request.parameter("T") != "fresh-write-token")
            return Response{.status = 401};
        Request decimal = request;
        for (auto& [name, value] : decimal.parameters)
            if (name == "i")
                value = decimalFromHex16(value);
        auto answer = nlohmann::json::parse(model.contents(decimal).body);
        for (auto& item : answer["items"])
            item["published"] = 1600000000;
        return Response{.body = answer.dump()};
    });

    auto form = screen<ServiceFreshRSSAuthController>("FreshRSS", std::nullopt, "alice");
    form->setFormValue(ServiceConnectorBaseAuthController::kServerKey, server.url("/fresh"));
    signIn(*form);
    const auto base = server.url(root);
    const std::string userId = "FreshRSS/" + base;
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].userId, userId);
    EXPECT_EQ(storedSecret("FreshRSS (" + base + ")", "alice"), "ZnJlc2g=");

    auto connector = std::dynamic_pointer_cast<ServiceFreshRSS>(userConnector(*Store::realm()->object<User>(userId)));
    ASSERT_NE(connector, nullptr);
    auto outcome = std::make_shared<std::optional<Result<>>>();
    test::onMain([&] { connector->sync([outcome](Result<> synced) { *outcome = std::move(synced); }); });
    ASSERT_TRUE(test::runMainUntil([&] { return outcome->has_value(); }, std::chrono::seconds(30)));
    test::settleRuns();
    ASSERT_TRUE(outcome->value().has_value()) << outcome->value().error().message;

    auto database = Store::realm();
    for (const auto* id : {"1700000000000001", "2"}) {
        SCOPED_TRACE(id);
        auto item = database->object<Item>(Item::identifier(userId, id));
        ASSERT_NE(item, nullptr) << "stored under the decimal id";
        EXPECT_EQ(item->unread(), 1);
        EXPECT_DOUBLE_EQ(item->publishedDate(), 1600000000) << "FreshRSS dates come from \"published\"";
    }
    EXPECT_EQ(database->object<Item>(Item::identifier(userId, "2"))->starred(), 1);
    EXPECT_EQ(database->object<Folder>(Streamable::identifier(userId, "Folder", "user/-/label/Uncategorized")),
              nullptr);
    EXPECT_NE(database->object<Folder>(Streamable::identifier(userId, "Folder", "user/-/label/Tech")), nullptr);

    std::vector<std::string> sentIds;
    for (const auto& request : server.requests()) {
        if (request.path.starts_with(api)) {
            EXPECT_EQ(request.header("Authorization"), "GoogleLogin auth=ZnJlc2g=") << request.path;
        }
        if (request.path == api + "stream/items/contents")
            for (const auto& id : test::valuesOf(request, "i"))
                sentIds.push_back(id);
    }
    std::sort(sentIds.begin(), sentIds.end());
    EXPECT_EQ(sentIds, (std::vector<std::string>{"0000000000000002", hex16FromDecimal("1700000000000001")}));
}

TEST_F(ReaderSignIn, AFreshRSSQuickAddStoresTheFeedUnderTheIdItAnswersAndShowsWhyItRefused) {
    const std::string api = "/quick/api/greader.php/reader/api/0/";
    const auto extId = server.url("/quick/api/greader.php/");
    test::addAccount("FreshRSS", extId);
    const std::string userId = "FreshRSS/" + extId;
    auto connector = userConnector(*Store::realm()->object<User>(userId));
    ASSERT_NE(std::dynamic_pointer_cast<ServiceFreshRSS>(connector), nullptr);
    const auto subscribe = [&] {
        auto promise = std::make_shared<std::promise<Result<>>>();
        connector->subscribe(Reader::FeedLink{.title = "Stories", .href = "http://127.0.0.1:8098/EMarley.rss"},
                             std::vector<std::string>{}, std::nullopt,
                             [promise](Result<> done) { promise->set_value(std::move(done)); });
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    };

    server.respond("POST", api + "subscription/quickadd",
                   test::recordedFreshRSSResponse("greader", "016-quickadd-good.json"));
    server.respond("POST", api + "subscription/edit", {.body = "OK"});
    ASSERT_TRUE(subscribe().has_value());
    ASSERT_TRUE(test::runMainUntil([&] {
        for (const auto& request : server.requests())
            if (request.path == api + "subscription/edit")
                return true;
        return false;
    }));
    test::settleRuns();
    auto database = Store::realm();
    EXPECT_NE(database->object<Feed>(Streamable::identifier(userId, "Feed", "feed/1")), nullptr);
    EXPECT_EQ(database->object<Feed>(Streamable::identifier(userId, "Feed", "feed/feed/1")), nullptr);
    EXPECT_EQ(lastRequest(api + "subscription/edit")->parameter("s"), "feed/1");

    const std::pair<const char*, const char*> refusals[] = {
        {"020-quickadd-duplicate.json", "Already subscribed! http://127.0.0.1:8098/EMarley.rss"},
        {"017-quickadd-404.json",
         "cURL error 22: The requested URL returned error: 404 [http://127.0.0.1:8098/missing.rss]"},
    };
    for (const auto& [recording, reason] : refusals) {
        SCOPED_TRACE(recording);
        server.respond("POST", api + "subscription/quickadd", test::recordedFreshRSSResponse("greader", recording));
        auto refused = subscribe();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, reason);
        EXPECT_NE(refused.error().domain, Error::kDomain) << "an alert shows a message of another domain as it stands";
    }
}

} // namespace
} // namespace tarvel::services::greader
