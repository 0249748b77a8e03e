/*
 * Runs CoreFeedParser against a fake route in the SocialFeedRoutes table and checks what reaches
 * the caller. The fixture installs the route, `started` hands a parser an address under kPrefix,
 * and each test waits until the recorder has counted a finish before it reads results. A test sets
 * the fake's answer or connection error before it starts the parser, and reads the noted loads
 * under the fake's lock. The table and the work queue are shared between tests, so each teardown
 * removes the route and drains the queue.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/SocialFeedRoute.h"
#include "feeds/tests/ParseDocument.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "sync/FetchBudget.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPrefix = "https://social.test/";

// A route over no network: "connect" answers with the error given, else a load that answers `body`; the parse
// refuses a body "refuse" and otherwise gives one entry whose id is the body.
struct FakeRoute {
    std::optional<Error> connectError;
    std::string body = "answer";
    std::mutex lock;
    std::vector<std::pair<std::string, std::optional<std::string>>> loads; // lock
    std::atomic<int> connects{0};

    // One queue for every FakeRoute, so a single wait covers the work of several routes. It is
    // never deleted, so no destructor runs for it at exit.
    static platform::WorkQueue& queue() {
        static auto* queue = new platform::WorkQueue(2);
        return *queue;
    }

    // The lambdas for connecting and loading capture `this`, so the FakeRoute must outlive the
    // installed route and any load it has queued.
    SocialFeedRoute route() {
        return SocialFeedRoute{
            .name = "Test",
            .matches = [](std::string_view url) { return url.starts_with(kPrefix); },
            .queue = &FakeRoute::queue,
            .connect =
                [this](SocialFeedRoute::Connected connected) {
                    ++connects;
                    // An error ends the connection here: `connected` gets no load function, and
                    // `loads` stays empty.
                    if (connectError) {
                        connected(fail(*connectError));
                        return;
                    }
                    connected([this](const std::string& url, const std::optional<std::string>& since) {
                        std::lock_guard guard(lock);
                        loads.emplace_back(url, since);
                        return Read::Outcome{.data = body};
                    });
                },
            .parse = [](std::string_view bytes, const std::string& url) -> Result<CoreParser::Feed> {
                if (bytes == "refuse")
                    return fail(Error{.domain = "Test", .code = 7, .message = "refused"});
                CoreParser::Feed feed(url);
                CoreParser::Feed::Entry entry;
                entry.id = std::string(bytes);
                feed.add(std::move(entry));
                return feed;
            },
        };
    }
};

class SocialFeedRouteTable : public ::testing::Test {
protected:
    void SetUp() override { tarvel::SocialFeedRoutes::install(m_route.route()); }
    // Uninstalling comes first so that no new parser picks the route; the wait then lets queued
    // work finish while m_route still exists.
    void TearDown() override {
        tarvel::SocialFeedRoutes::uninstall("Test");
        FakeRoute::queue().waitUntilAllFinished(10s);
    }

    std::shared_ptr<CoreFeedParser> started(const std::string& url, std::shared_ptr<FetchBudget> budget = nullptr) {
        auto parser = CoreFeedParser::create(url, std::nullopt, std::string("42/1700000000"), "stream",
                                             CoreFeedParser::DocumentKind::xml);
        parser->setDelegate(m_recorder);
        // Delegate and budget are both in place before `start`, so even a quick finish is
        // recorded.
        if (budget)
            parser->setFetchBudget(std::move(budget));
        parser->start();
        return parser;
    }

    FakeRoute m_route;
    std::shared_ptr<test::FinishRecorder> m_recorder = std::make_shared<test::FinishRecorder>();
};

TEST_F(SocialFeedRouteTable, AMatchingAddressIsLoadedAndReadByItsRoute) {
    // 100 bytes or more: a short body would first have to pass the blank-answer test.
    m_route.body = "answer" + std::string(100, '-');
    // The 106-byte answer fits the 1000 bytes, and it takes the only document.
    auto budget = FetchBudget::create({.documents = 1, .bytes = 1000});
    const std::string url = std::string(kPrefix) + "listing/new";
    auto parser = started(url, budget);
    ASSERT_TRUE(test::runMainUntil([&] { return m_recorder->calls > 0; }, 10s));

    EXPECT_TRUE(parser->success());
    EXPECT_EQ(parser->error(), std::nullopt);
    ASSERT_TRUE(parser->feed().items);
    ASSERT_EQ(parser->feed().items->size(), 1u);
    EXPECT_EQ(parser->feed().items->front().id, m_route.body);
    EXPECT_EQ(parser->parsedType(), CoreFeedParser::DocumentKind::xml);
    {
        std::lock_guard guard(m_route.lock);
        ASSERT_EQ(m_route.loads.size(), 1u);
        EXPECT_EQ(m_route.loads[0].first, url);
        // The token given to `create` in `started` must arrive unchanged as `since`.
        EXPECT_EQ(m_route.loads[0].second, "42/1700000000");
    }
    EXPECT_EQ(budget->outstanding(), 1u) << "the answer holds its lease until it is stored";
    parser->releaseFetchLease();
    EXPECT_EQ(budget->outstanding(), 0u);

    // The path is the same but the prefix differs, so the table has no route for it.
    EXPECT_FALSE(tarvel::SocialFeedRoutes::route("https://example.com/listing/new"));
}

TEST_F(SocialFeedRouteTable, AnAnswerTheRouteRefusesFailsWithItsErrorAndNoSecondKind) {
    m_route.body = std::string("refuse");
    auto parser = started(std::string(kPrefix) + "listing/new");
    ASSERT_TRUE(test::runMainUntil([&] { return m_recorder->calls > 0; }, 10s));
    // "refuse" is six bytes of text, so the parser's own short-body test lets it through to the route.
    EXPECT_FALSE(parser->success());
    ASSERT_TRUE(parser->error());
    EXPECT_EQ(parser->error()->code, 7);
    EXPECT_EQ(parser->parsedType(), CoreFeedParser::DocumentKind::xml) << "no other kind is tried";

    // Parsed directly and declared as JSON, the same bytes still give code 7: the address picks
    // the route, whatever the kind.
    auto direct = test::parseDocument("refuse", CoreFeedParser::DocumentKind::json, std::string(kPrefix) + "x");
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().code, 7);
}

TEST_F(SocialFeedRouteTable, AFailedConnectionFinishesWithoutALoadOrALease) {
    m_route.connectError = Error{.domain = "Test", .code = 400, .message = "Unable to sign in."};
    auto budget = FetchBudget::create({.documents = 1, .bytes = 1000});
    auto parser = started(std::string(kPrefix) + "listing/new", budget);
    ASSERT_TRUE(test::runMainUntil([&] { return m_recorder->calls > 0; }, 10s));
    EXPECT_FALSE(parser->success());
    EXPECT_EQ(parser->error()->message, "Unable to sign in.");
    EXPECT_FALSE(parser->data());
    EXPECT_FALSE(parser->response());
    // The peak is checked, since a lease taken and given back would leave `outstanding` at 0 too.
    EXPECT_EQ(budget->peakOutstanding(), 0u);
    std::lock_guard guard(m_route.lock);
    EXPECT_TRUE(m_route.loads.empty());
}

TEST_F(SocialFeedRouteTable, InstallingAgainReplacesTheRouteOfThatName) {
    FakeRoute other;
    other.body = "other" + std::string(100, '-');
    // Both routes are named "Test", so this one takes the place of the fixture's, and the one
    // uninstall in TearDown removes it.
    tarvel::SocialFeedRoutes::install(other.route());
    auto parser = started(std::string(kPrefix) + "a");
    ASSERT_TRUE(test::runMainUntil([&] { return m_recorder->calls > 0; }, 10s));
    EXPECT_EQ(other.connects, 1);
    EXPECT_EQ(m_route.connects, 0);
    // `other` is destroyed at the end of this body, before TearDown waits, so its queued work has
    // to finish here.
    FakeRoute::queue().waitUntilAllFinished(10s);
}

} // namespace
} // namespace tarvel
