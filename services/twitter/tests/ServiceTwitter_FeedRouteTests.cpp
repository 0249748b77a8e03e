/*
 * Checks how a Twitter timeline address works as a feed of a local account, first through the
 * parser alone and then through whole refreshes against a test server. A refresh without a stored
 * since value asks for the user timeline; the newest tweet id is then stored in the feed's stream
 * and sends the next refresh to the search request. The fixture installs the feed route and a
 * local account before each test and takes the route out afterwards. Feeds are added before a
 * sync, and the helpers look the stored records up by id again after it.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/ServiceLocal.h"
#include "feeds/SocialFeedRoute.h"
#include "feeds/tests/ParseDocument.h"
#include "feeds/testsupport/LocalConnectors.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/ServiceDocuments.h"
#include "services/twitter/tests/TwitterTestAccount.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/NumberParsing.h"
#include "store/Stream.h"
#include "store/User_Defaults.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

using platform::Database;
using JSON = nlohmann::json;

const std::string kTimeline = "https://twitter.com/first_user";

JSON routeDocument(std::string_view name) {
    return test::serviceDocument("twitter", name, "TwitterFeedRoute");
}

TEST(TwitterTimelineFeed, ReadsBothFormsAlikeAndRefusesOthersByTheirForm) {
    const auto search = routeDocument("search.json");
    // Both calls read the same three tweets, once inside the object with a statuses key and once
    // as the bare array, so equal results show that the outer form leaves no trace in the feed.
    const auto fromSearch = ServiceTwitter::parseTwitterTimeline(search.dump(), kTimeline);
    const auto fromList = ServiceTwitter::parseTwitterTimeline(search["statuses"].dump(), kTimeline);
    ASSERT_TRUE(fromSearch) << fromSearch.error().detail;
    ASSERT_TRUE(fromList) << fromList.error().detail;
    EXPECT_EQ(*fromSearch, *fromList);
    EXPECT_EQ(fromSearch->home_page_url, kTimeline);
    EXPECT_EQ(fromSearch->feed_url, kTimeline);
    EXPECT_FALSE(fromSearch->title);

    // Answered oldest first: the order stays, and the newest gives the since value.
    ASSERT_EQ(fromSearch->items->size(), 3u);
    EXPECT_EQ(fromSearch->items->at(0).id, "1400000000000000060");
    EXPECT_EQ(fromSearch->items->at(2).id, "1400000000000000030");
    // The largest id belongs neither to the first item, which ends in 060, nor to the last, which
    // ends in 030, so a since value taken from either end of the list would fail here.
    EXPECT_EQ(fromSearch->tarvel_since, "1400000000000000070");

    // A list holding only a dropped reply is still a good answer: the items are present but empty,
    // and no since value comes out of it.
    const auto dropped =
        ServiceTwitter::parseTwitterTimeline(JSON::array({routeDocument("reply.json")}).dump(), kTimeline);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->items->empty());
    EXPECT_FALSE(dropped->tarvel_since);

    // An object is read as a search answer, so an error object fails on the key it lacks. The
    // detail names that path, while the message stays general.
    const auto refusal =
        ServiceTwitter::parseTwitterTimeline(R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})", kTimeline);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().detail, "statuses: missing");
    EXPECT_EQ(refusal.error().message, "The server's answer could not be read.");
    auto bad = search["statuses"];
    // Index 1 is the second tweet. One bad tweet refuses the whole list, and the path starts at
    // the array because this form has no statuses key around it.
    bad[1].erase("id_str");
    EXPECT_EQ(ServiceTwitter::parseTwitterTimeline(bad.dump(), kTimeline).error().detail, "[1].id_str: missing");
}

class TwitterFeedRoute : public ::testing::Test, protected test::TwitterFixture {
protected:
    void SetUp() override {
        // The connector type is chosen before the account is looked up, because the cast below
        // needs userConnector to hand out a ServiceLocal.
        test::useLocalConnectors<ServiceLocal>();
        ServiceTwitter::installFeedRoute();
        test::addAccount("Local", "A");
        auto user = Store::realm()->object<User>("Local/A");
        local = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*user));
        // A failed assertion in SetUp skips the test body but still runs TearDown, so the clean-up
        // must not rely on this pointer being set.
        ASSERT_TRUE(local);
        User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{-1}),
                                            User::Defaults::Key::syncingMaxArchive);
    }
    void TearDown() override {
        // Runs settle first, so that none is still using the route or the environment when these
        // are taken away. Both are shared by the process, and a leftover would reach the next
        // test.
        test::settleRuns();
        SocialFeedRoutes::uninstall("Twitter");
        SyncEnvironment::install({});
    }

    std::string addFeed(const std::string& url) {
        std::string id;
        test::writeAndWait([&](Database& database) {
            CoreParser::Feed record(url);
            record.title = url;
            auto feed = local->upsertFeed(record, database.object<User>("Local/A"), database);
            // This assertion leaves only the lambda. After a failed upsert addFeed still returns,
            // with an empty id and the test marked as failed.
            ASSERT_TRUE(feed);
            id = feed->id();
        });
        return id;
    }
    bool runSync() {
        // An empty optional means the sync has not answered yet, false that it ended with an
        // error. The callback shares ownership, so an answer arriving after the 60 second limit
        // still writes to live memory.
        auto done = std::make_shared<std::optional<bool>>();
        test::onMain([&] { local->sync([done](Result<> synced) { *done = synced.has_value(); }); });
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        test::settleRuns();
        // A sync that did not answer in time counts as a failed one.
        return done->value_or(false);
    }
    std::vector<std::string> itemIds(const std::string& feedId) {
        std::vector<std::string> out;
        // A feed that is not in the store gives the same empty list as a feed without items.
        if (auto feed = Store::realm()->object<Feed>(feedId))
            for (const auto& item : feed->sortedItems().objects())
                out.push_back(item->extId());
        return out;
    }
    std::optional<std::string> since(const std::string& feedId) {
        // The stream is stored under the same id as its feed. No stream and a stream without the
        // value both come back as an empty optional.
        auto stream = Store::realm()->object<Stream>(feedId);
        return stream ? stream->dataValue("since") : std::nullopt;
    }

    std::shared_ptr<ServiceLocal> local;
};

TEST_F(TwitterFeedRoute, ATimelineIsStoredAndItsSinceValueLeadsTheNextRefresh) {
    signedInConnector();
    const auto id = addFeed(kTimeline);
    const double before = platform::secondsSince1970();
    ASSERT_TRUE(runSync());

    auto timelines = server.requests("statuses/user_timeline.json");
    ASSERT_EQ(timelines.size(), 1u);
    // Nothing is stored yet, so the first request carries no since_id.
    EXPECT_FALSE(timelines[0].parameter("since_id"));
    EXPECT_EQ(itemIds(id).size(), 3u);
    const auto stored = since(id);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->starts_with("1400000000000000070/")) << *stored;
    // The stored value is the tweet id, a slash and a time in seconds. The id has 19 digits, so
    // the seconds begin at offset 20; text that is no number becomes 0 and fails the comparison.
    EXPECT_GE(doubleValue(stored->substr(20)).value_or(0), before - 1);

    ASSERT_TRUE(runSync());
    const auto searches = server.requests("search/tweets.json");
    ASSERT_EQ(searches.size(), 1u);
    // Only the part before the slash is sent; the seconds stay in the store.
    EXPECT_EQ(searches[0].parameter("since_id"), "1400000000000000070");
    EXPECT_EQ(server.badSignatures(), 0);
}

TEST_F(TwitterFeedRoute, AnErrorAnswerFailsThatFeedAndKeepsItsArticles) {
    signedInConnector();
    const auto id = addFeed(kTimeline);
    ASSERT_TRUE(runSync());
    ASSERT_EQ(itemIds(id).size(), 3u);
    const auto stored = since(id);

    server.answer("search/tweets.json", {.body = R"({"errors":[{"code":131,"message":"Internal error"}]})",
                                         .contentType = "application/json"});
    runSync();
    EXPECT_EQ(itemIds(id).size(), 3u);
    EXPECT_EQ(since(id), stored) << "a failed load leaves the since value";

    // The feed's parser ends with the error, as a parser outside the account shows.
    auto recorder = std::make_shared<test::FinishRecorder>();
    // Starting from the stored since value makes this parser take the search request, the one that
    // now answers with an error.
    auto parser = CoreFeedParser::create(kTimeline, std::nullopt, *stored, "s", CoreFeedParser::DocumentKind::json);
    parser->setDelegate(recorder);
    parser->start();
    ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls > 0; }, std::chrono::seconds(20)));
    EXPECT_FALSE(parser->success());
    ASSERT_TRUE(parser->error());
    EXPECT_EQ(parser->error()->detail, "statuses: missing");
}

TEST_F(TwitterFeedRoute, WithoutAnAccountTheRefreshAsksForASignInAndACancelFailsOnlyThatFeed) {
    server.server().respond("GET", "/plain.rss",
                            {.body = "<rss><channel><title>Plain</title><item><guid>p1</guid><title>One</title></item>"
                                     "</channel></rss>",
                             .contentType = "application/rss+xml"});
    const auto plain = addFeed(server.server().url("/plain.rss"));
    const auto timeline = addFeed(kTimeline);
    // The flag is static, so it is set before the refresh can put the page on screen.
    test::FollowingTwitterPage::deliver = false;
    auto& presenter = *installation.presenter;
    auto done = std::make_shared<std::optional<bool>>();
    // runSync cannot be used here: it blocks until the sync has answered, and this sync waits for
    // the sign-in page that the test has yet to cancel.
    test::onMain([&] { local->sync([done](Result<> synced) { *done = synced.has_value(); }); });
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.presented == 1; }));
    auto page = presenter.screen<test::FollowingTwitterPage>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->userid()) << "a sign-in for a new account";
    test::onMain([page] { page->cancelOperation(); });
    // The cancel has to let the whole sync finish, not only close the page.
    ASSERT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
    test::settleRuns();
    EXPECT_TRUE(itemIds(timeline).empty());
    EXPECT_EQ(itemIds(plain).size(), 1u) << "the other feeds of the refresh are stored";
    EXPECT_TRUE(server.requests("statuses/user_timeline.json").empty());
}

} // namespace
} // namespace tarvel
