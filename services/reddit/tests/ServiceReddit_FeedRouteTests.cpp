/*
 * Follows a subscribed Reddit listing from its address to stored articles. The first test parses
 * listings directly; the others install the Reddit feed route, subscribe a local account to
 * listings and run its sync against the test server. Stored items and recorded requests show what
 * a refresh did, and a separate CoreFeedParser shows why a single fetch failed. Syncs and sign-in
 * screens need the main loop, so each wait runs it until a shared result or counter changes.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/CoreFeedParser.h"
#include "feeds/ServiceLocal.h"
#include "feeds/SocialFeedRoute.h"
#include "feeds/tests/ParseDocument.h"
#include "feeds/testsupport/LocalConnectors.h"
#include "platform/objectdb/Predicate.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/reddit/tests/RedditTestAccount.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/User_Defaults.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

using platform::Database;
using test::RedditServer;

const std::string kHotListing = "https://reddit.com/r/apple/hot";

TEST(ServiceRedditListingFeed, FillsTheFeedRecordFromTheListing) {
    struct Case {
        std::string url;
        std::string homePage;
    };
    // For reddit.com user listings the home page becomes the profile with the order as a query:
    // /user/x/submitted/new and /user/x/top give ?sort=new and ?sort=top. A community address
    // stays as it is, and so does a user address on the www host.
    const Case cases[] = {
        {"https://reddit.com/r/apple/hot", "https://reddit.com/r/apple/hot"},
        {"https://reddit.com/user/x/submitted/new", "https://reddit.com/user/x?sort=new"},
        {"https://reddit.com/user/x/top", "https://reddit.com/user/x?sort=top"},
        {"https://www.reddit.com/user/x/submitted/new", "https://www.reddit.com/user/x/submitted/new"},
    };
    const auto body = RedditServer::document("listing-preview-variants.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto feed = ServiceReddit::parseRedditListing(body, c.url);
        ASSERT_TRUE(feed) << feed.error().detail;
        EXPECT_EQ(feed->home_page_url, c.homePage);
        EXPECT_EQ(feed->feed_url, c.url);
        EXPECT_EQ(feed->tarvel_url, c.url);
        // The listing supplies no feed title, so the record leaves it absent.
        EXPECT_EQ(feed->title, std::nullopt);
        ASSERT_TRUE(feed->items);
        ASSERT_EQ(feed->items->size(), 2u);
        EXPECT_EQ(feed->items->at(0).id, "6f7a8b");
        EXPECT_EQ(feed->items->at(1).tarvel_feed_url, c.url);
    }
    // A child of another kind is still a post.
    auto other = nlohmann::json::parse(RedditServer::document("listing-link-post.json"));
    // The kind is changed while the data stays a link post, so a filter on kind would drop the
    // item.
    other["data"]["children"][0]["kind"] = "t1";
    auto feed = ServiceReddit::parseRedditListing(other.dump(), kHotListing);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->items->size(), 1u);
}

// Two accounts play a part: the local one owns the subscriptions and runs the sync, and a Reddit
// one, if signed in, loads the listings. SetUp creates only the local account, so each test
// decides whether a Reddit account exists.
class RedditFeedRoute : public ::testing::Test, protected test::RedditFixture {
protected:
    void SetUp() override {
        // The connectors and the route are installed before the account is added, and the
        // connector is then looked up for that account. The cast yields null for another connector
        // type, which the assertion catches.
        test::useLocalConnectors<ServiceLocal>();
        ServiceReddit::installFeedRoute();
        test::addAccount("Local", "A");
        auto user = Store::realm()->object<User>("Local/A");
        local = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*user));
        ASSERT_TRUE(local);
        User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{-1}),
                                            User::Defaults::Key::syncingMaxArchive);
    }
    void TearDown() override {
        // Runs are settled first, so none is still using the route or the sync environment when
        // these are taken away.
        test::settleRuns();
        SocialFeedRoutes::uninstall("Reddit");
        SyncEnvironment::install({});
    }

    std::string addFeed(const std::string& url) {
        std::string id;
        // The write is finished when this returns, so the id is filled in by then. A failed
        // assertion inside leaves only the lambda, and the function then returns an empty id.
        test::writeAndWait([&](Database& database) {
            CoreParser::Feed record(url);
            record.title = url;
            auto feed = local->upsertFeed(record, database.object<User>("Local/A"), database);
            ASSERT_TRUE(feed);
            id = feed->id();
        });
        return id;
    }
    // Starts one full run from main; `done` holds its outcome once it ended.
    std::shared_ptr<std::optional<bool>> startSync() {
        // The optional separates "still running" from "ended with failure": it stays empty until
        // the callback stores true or false.
        auto done = std::make_shared<std::optional<bool>>();
        test::onMain([&] { local->sync([done](Result<> synced) { *done = synced.has_value(); }); });
        return done;
    }
    bool runSync() {
        auto done = startSync();
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        test::settleRuns();
        // A run that did not end within the 60 seconds counts as failed.
        return done->value_or(false);
    }
    std::vector<std::shared_ptr<Item>> items(const std::string& feedId) {
        std::vector<std::shared_ptr<Item>> out;
        // An unknown feed id gives an empty list, the same as a feed without articles.
        auto feed = Store::realm()->object<Feed>(feedId);
        if (feed)
            for (const auto& item : feed->sortedItems().objects())
                out.push_back(item);
        return out;
    }
    // A parser of the address outside the account, to read how its fetch ended.
    std::shared_ptr<CoreFeedParser> startParser(const std::string& url) {
        auto parser = CoreFeedParser::create(url, std::nullopt, std::nullopt, "s", CoreFeedParser::DocumentKind::json);
        // The delegate is set before the start, so the recorder cannot miss the finish.
        parser->setDelegate(recorder);
        parser->start();
        return parser;
    }

    std::shared_ptr<ServiceLocal> local;
    std::shared_ptr<test::FinishRecorder> recorder = std::make_shared<test::FinishRecorder>();
};

TEST_F(RedditFeedRoute, ASubscribedListingIsLoadedThroughTheRedditAccountAndStored) {
    signedInConnector();
    auto listing = nlohmann::json::parse(RedditServer::document("listing-crosspost.json"));
    // The script handler and the script address go into the crossposted parent, whose body is
    // nested inside the outer post's HTML. The checks at the end expect the stored article to keep
    // the text "Notes" and to have lost both.
    auto& post = listing["data"]["children"][0]["data"];
    post["crosspost_parent_list"][0]["selftext_html"] =
        R"html(<p onclick="steal()">Notes</p><a href="javascript:alert(1)">more</a>)html";
    server.setListing("/r/apple/hot", listing.dump());
    const auto id = addFeed(kHotListing);
    ASSERT_TRUE(runSync());

    const auto requests = server.requests("/r/apple/hot.json");
    // One request for one subscribed listing: a retry or a second load in the same run would show
    // up here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/r/apple/hot.json?raw_json=1&limit=100");
    EXPECT_EQ(requests[0].header("User-Agent"), ServiceReddit::userAgent());
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer A1");

    const auto stored = items(id);
    ASSERT_EQ(stored.size(), 1u);
    // Title, link and author belong to the outer post; the parent appears only within the content.
    EXPECT_EQ(stored[0]->title(), "Worth a read");
    EXPECT_EQ(stored[0]->link(), "https://reddit.com/r/linux/comments/5e6f7a/worth_a_read/");
    EXPECT_EQ(stored[0]->author(), "u/sharer");
    const auto html = stored[0]->htmlContent();
    EXPECT_NE(html.find("tarvel-reddit-crosspost"), std::string::npos) << html;
    EXPECT_NE(html.find("Notes"), std::string::npos) << html;
    EXPECT_EQ(html.find("onclick"), std::string::npos) << html;
    EXPECT_EQ(html.find("javascript:"), std::string::npos) << html;
}

TEST_F(RedditFeedRoute, AnAnswerThatDoesNotDecodeFailsThatFeedAloneAndKeepsItsArticles) {
    signedInConnector();
    server.setListing("/r/apple/new", RedditServer::document("listing-gallery.json"));
    const auto hot = addFeed(kHotListing);
    const auto newest = addFeed("https://reddit.com/r/apple/new");
    ASSERT_TRUE(runSync());
    ASSERT_EQ(items(hot).size(), 1u);

    auto broken = nlohmann::json::parse(RedditServer::document("listing-text-post.json"));
    // A post without its permalink makes the whole listing fail to decode, not just that post.
    broken["data"]["children"][0]["data"].erase("permalink");
    server.setListing("/r/apple/hot", broken.dump());
    server.setListing("/r/apple/new", RedditServer::document("listing-preview-variants.json"));
    // The outcome of this run is not asserted; the stored articles of the two feeds are what
    // count.
    runSync();
    EXPECT_EQ(items(hot).size(), 1u) << "the feed keeps what it had";
    // The gallery listing of the first run left one article and the new answer brings two others,
    // which makes three.
    EXPECT_EQ(items(newest).size(), 3u) << "the other listing of the refresh is stored";

    // The articles show that the load failed but not why, so the same address is loaded once more
    // by a parser whose error can be read.
    auto parser = startParser(kHotListing);
    ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls > 0; }));
    EXPECT_FALSE(parser->success());
    ASSERT_TRUE(parser->error());
    EXPECT_EQ(parser->error()->detail, "data.children[0].data.permalink: missing");
    EXPECT_EQ(parser->parsedType(), CoreFeedParser::DocumentKind::json) << "no other kind was tried";
}

TEST_F(RedditFeedRoute, WithoutAnAccountTheRefreshAsksForASignInAndACancelFailsOnlyThatFeed) {
    // A feed that needs no sign-in runs in the same refresh, to show that the cancel does not
    // reach it.
    server.server().respond("GET", "/plain.rss",
                            {.body = "<rss><channel><title>Plain</title><item><guid>p1</guid><title>One</title></item>"
                                     "</channel></rss>",
                             .contentType = "application/rss+xml"});
    const auto plain = addFeed(server.server().url("/plain.rss"));
    const auto hot = addFeed(kHotListing);
    // With delivery off the sign-in page does not complete by itself and waits for the cancel
    // below.
    test::FollowingRedditPage::deliver = false;
    auto& presenter = *installation.presenter;
    // Cancels the sign-in screen shown `index`-th.
    auto cancelScreen = [&](int index) {
        // The presenter's count keeps growing, so index 2 means that the later load asked again
        // after the first cancel.
        ASSERT_TRUE(test::runMainUntil([&] { return presenter.presented == index; }));
        auto page = presenter.screen<test::FollowingRedditPage>();
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->userid()) << "a sign-in for a new account";
        test::onMain([page] { page->cancelOperation(); });
    };

    // runSync() would block here, since the run cannot end before the screen is cancelled. The run
    // is therefore started, cancelled and only then waited for.
    auto done = startSync();
    cancelScreen(1);
    ASSERT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
    test::settleRuns();
    EXPECT_TRUE(items(hot).empty());
    EXPECT_EQ(items(plain).size(), 1u) << "the other feeds of the refresh are stored";
    // The cancel comes before loading: the listing was not even requested.
    EXPECT_TRUE(server.requests("/r/apple/hot.json").empty());

    auto parser = startParser(kHotListing);
    cancelScreen(2);
    ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls > 0; }));
    EXPECT_FALSE(parser->success());
    ASSERT_TRUE(parser->error());
    EXPECT_EQ(parser->error()->message, "Unable to sign in.");
    EXPECT_FALSE(parser->data());
}

TEST_F(RedditFeedRoute, WithoutAnAccountASuccessfulSignInLoadsTheListing) {
    // No account is signed in and delivery is left alone, so the page completes the sign-in
    // unaided.
    const auto hot = addFeed(kHotListing);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(installation.presenter->presented, 1);
    auto account = Store::realm()->object<User>(std::string("Reddit/") + RedditServer::kAccountId);
    ASSERT_TRUE(account);
    // The account that the refresh created is marked for sharing only, unlike a subscription
    // account such as Local/A.
    EXPECT_TRUE(account->sharingOnly());
    EXPECT_EQ(items(hot).size(), 1u);
}

} // namespace
} // namespace tarvel
