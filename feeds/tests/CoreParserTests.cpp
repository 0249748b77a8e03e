/*
 * Checks how a parser goes from an answer to its delegate, partly by handing made-up answers
 * straight to didReceive() and partly by fetching from a fake server. A networked test sets the
 * delegate before start() and then turns the main loop until the shared FinishRecorder has counted
 * the expected calls. The tests with a FetchBudget also follow its leases, which decide when a
 * waiting fetch gets its turn. The feed queue is shared by every parser and its width outlives a
 * test, so a test that narrows it has to widen it again.
 */
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/CoreParser.h"
#include "feeds/tests/ParseDocument.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/http/URLError.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "sync/FetchBudget.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using platform::HTTPURLResponse;

// Records whether parse() ran instead of parsing.
class ProbeParser final : public CoreParser {
public:
    // The constructor is private, so std::make_shared cannot reach it and the object is wrapped by
    // hand. The address is dereferenced unchecked, which requires kFeedAddress to be a valid URL.
    static std::shared_ptr<ProbeParser> make() {
        return std::shared_ptr<ProbeParser>(new ProbeParser(*platform::URL::make(test::kFeedAddress)));
    }
    // A count rather than a flag, so that parsing twice would show as well.
    int parses = 0;
    // Finishes with success and no error, so in the table below a row that is parsed also expects
    // success.
    void parse() override {
        ++parses;
        finish(true, std::nullopt);
    }

private:
    explicit ProbeParser(platform::URL url) : CoreParser(test::kFeedAddress, std::nullopt, std::nullopt, url) {}
};

HTTPURLResponse responseWith(int status) {
    return HTTPURLResponse{*platform::URL::make(test::kFeedAddress), status, {}};
}

// An answer that holds no document fails with an error of its own, so that the feed shows why it did not refresh.
TEST(CoreParser, ParsesOnlyAnswersThatCanHoldADocument) {
    // parsed and success are separate because they can differ: a 304 succeeds without being
    // parsed.
    struct Case {
        const char* name;
        std::optional<std::string> data;
        std::optional<int> status;
        std::optional<Error> error;
        bool parsed;
        bool success;
        const char* says = nullptr; // the error's text, when the answer itself is the fault
    };
    const auto offline = platform::urlError(platform::URLErrorCode::notConnectedToInternet);
    // Both texts must outlive the cases, which hold bare pointers into them through c_str().
    const std::string empty =
        std::string("The server sent no feed for ") + test::kFeedAddress + ": its answer was empty.";
    const std::string unreadable = std::string("The document at ") + test::kFeedAddress + " is not a feed.";
    // The rows pin the limit from both sides. From 100 bytes on, even blanks are parsed; at 99
    // bytes the body must hold some text, so 98 spaces and an "x" pass while 99 line breaks count
    // as empty. A 404 page of 120 bytes is still parsed, since the status alone does not rule it
    // out, but a 304 is not, whatever its body.
    const Case cases[] = {
        {"100 blank bytes", std::string(100, ' '), 200, std::nullopt, true, true},
        {"99 bytes of text", std::string(98, ' ') + "x", 200, std::nullopt, true, true},
        {"99 blank bytes", std::string(99, '\n'), 200, std::nullopt, false, false, empty.c_str()},
        {"99 bytes that are no UTF-8", std::string(99, '\xff'), 200, std::nullopt, false, false, unreadable.c_str()},
        {"an empty body", std::string(), 200, std::nullopt, false, false, empty.c_str()},
        {"an error page", std::string(120, 'e'), 404, std::nullopt, true, true},
        {"not modified", std::string(120, 'e'), 304, std::nullopt, false, true},
        {"no answer at all", std::nullopt, std::nullopt, std::nullopt, false, false},
        {"an answer without a body", std::nullopt, 200, std::nullopt, false, false, empty.c_str()},
        {"a transport error", std::string(120, 'e'), std::nullopt, offline, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = ProbeParser::make();
        auto recorder = std::make_shared<test::FinishRecorder>();
        parser->setDelegate(recorder);
        // A row without a status passes no response at all. Nothing turns the main loop before the
        // checks, so the delegate must have been called by the time didReceive() returns.
        parser->didReceive(c.data, c.status ? std::optional(responseWith(*c.status)) : std::nullopt, c.error);
        EXPECT_EQ(parser->parses, c.parsed ? 1 : 0);
        EXPECT_EQ(parser->success(), c.success);
        // Rows with a text of their own compare the whole message. In the others a transport error
        // must come through unchanged, and the row without data, response or error fails with no
        // error set.
        if (c.says)
            EXPECT_EQ(parser->error().value_or(Error{}).message, c.says);
        else
            EXPECT_EQ(parser->error(), c.parsed ? std::nullopt : c.error);
        // The body stays readable on the parser even when it was refused or not parsed.
        EXPECT_EQ(parser->data(), c.data);
        EXPECT_EQ(recorder->calls, 1);
    }
}

TEST(CoreParser, RefusesAddressesThatAreNoURL) {
    EXPECT_FALSE(CoreParser::create(""));
    EXPECT_FALSE(CoreParser::create("   "));
    // Spaces around the address and inside it do not make it invalid; only an address with nothing
    // in it is refused above.
    EXPECT_TRUE(CoreParser::create(" https://example.com/a feed.xml "));
}

TEST(CoreParser, FetchesWithTheStoredValidators) {
    test::FakeServer server;
    server.respond("GET", "/feed", {.status = 304, .body = "old"});
    // The blanks around the address must not keep the request from reaching /feed, while url()
    // still returns them.
    const auto address = "  " + server.url("/feed") + "\n";
    auto parser = CoreFeedParser::create(
        address, CoreParser::Headers{{"If-None-Match", "\"v1\""}, {"If-Modified-Since", "Mon, 01 Jan 2024"}},
        std::nullopt, "stream", CoreFeedParser::DocumentKind::xml);
    ASSERT_TRUE(parser);
    auto recorder = std::make_shared<test::FinishRecorder>();
    parser->setDelegate(recorder);
    parser->start();
    ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls > 0; }, 10s));

    EXPECT_EQ(parser->url(), address) << "the address stays as given";
    EXPECT_TRUE(parser->success());
    ASSERT_TRUE(parser->response());
    EXPECT_EQ(parser->response()->statusCode, 304);
    EXPECT_EQ(parser->parsedType(), CoreFeedParser::DocumentKind::xml)
        << "an unchanged feed is not parsed: two failed reads would end as json";
    EXPECT_GT(parser->time(), 0);
    const auto requests = server.requests();
    // Exactly one request, so an unchanged feed is not fetched a second time.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(requests[0].header("If-Modified-Since"), "Mon, 01 Jan 2024");
    EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST(CoreParser, AnAnswerThatArrivesAtOnceStillReachesTheDelegate) {
    test::FakeServer server;
    const std::string rss = "<rss><channel><title>Quick</title><item><guid>1</guid></item></channel></rss>";
    // The padding takes the body from 77 to 177 bytes, past the length from which any body is
    // parsed.
    server.respond("GET", "/quick", {.body = rss + std::string(100, ' ')});
    std::vector<std::shared_ptr<CoreFeedParser>> parsers;
    auto recorder = std::make_shared<test::FinishRecorder>();
    for (int i = 0; i < 20; ++i) {
        auto parser = CoreFeedParser::create(server.url("/quick"), std::nullopt, std::nullopt, "s",
                                             CoreFeedParser::DocumentKind::xml);
        parser->setDelegate(recorder);
        parser->start();
        // Keeps each parser alive until the checks; one that is released before its answer does
        // not report, as the next test shows, and the count would stay below 20.
        parsers.push_back(std::move(parser));
    }
    ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls == 20; }, 20s)) << recorder->calls;
    for (const auto& parser : parsers) {
        EXPECT_TRUE(parser->success());
        EXPECT_EQ(parser->feed().title, "Quick");
    }
}

TEST(CoreParser, AReleasedParserNeverCallsBack) {
    test::FakeServer server;
    std::promise<void> release;
    auto released = release.get_future().share();
    server.handle("GET", "/slow", [released](const test::FakeServer::Request&) {
        // The wait is bounded so that the handler ends even if the test stops before it sets the
        // promise.
        released.wait_for(10s);
        return test::FakeServer::Response{.body = std::string(200, 'x')};
    });
    auto budget = FetchBudget::create({.documents = 1, .bytes = 1000});
    auto recorder = std::make_shared<test::FinishRecorder>();
    auto parser =
        CoreFeedParser::create(server.url("/slow"), std::nullopt, std::nullopt, "s", CoreFeedParser::DocumentKind::xml);
    parser->setDelegate(recorder);
    parser->setFetchBudget(budget);
    parser->start();
    // The request must have arrived before the parser is released, or the test would not cover a
    // fetch that is under way.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    parser.reset();
    release.set_value();
    // The lease goes only with the answer, once it has found the parser gone.
    ASSERT_TRUE(test::runMainUntil([&] { return budget->outstanding() == 0; }, 20s));
    // Drains the queue first, so that work still waiting there cannot call the recorder after the
    // count is read.
    ASSERT_TRUE(CoreParser::feedQueue().waitUntilAllFinished(20s));
    EXPECT_EQ(recorder->calls, 0);
}

// Restores the feed queue's usual width when a test that narrowed it ends.
struct WidthRestore {
    // A load of 0 brings back the wide setting, as the last test in this file checks.
    ~WidthRestore() { CoreParser::writerLoadDidChange(0); }
};

TEST(CoreParser, FetchesStayInFlightTogetherWhileTheQueueParsesOneAtATime) {
    constexpr std::size_t kFeeds = 4; // within the connections a host is given
    // Declared before the queue is narrowed, because a failing ASSERT returns from the test at
    // once and the width must be restored then too.
    const WidthRestore restore;
    CoreParser::writerLoadDidChange(7);
    ASSERT_EQ(CoreParser::feedQueue().maxConcurrentOperations(), 1);
    test::FakeServer server;
    std::promise<void> release;
    auto released = release.get_future().share();
    server.handle("GET", "/held", [released](const test::FakeServer::Request&) {
        // Longer than the 10 seconds the test waits for the requests, so no answer goes out before
        // all four have been counted.
        released.wait_for(20s);
        return test::FakeServer::Response{
            .body =
                "<rss><channel><title>Held</title><item><guid>1</guid></item></channel></rss>" + std::string(100, ' ')};
    });
    auto recorder = std::make_shared<test::FinishRecorder>();
    std::vector<std::shared_ptr<CoreFeedParser>> parsers;
    for (std::size_t i = 0; i < kFeeds; ++i) {
        auto parser = CoreFeedParser::create(server.url("/held"), std::nullopt, std::nullopt, "s",
                                             CoreFeedParser::DocumentKind::xml);
        parser->setDelegate(recorder);
        parser->start();
        parsers.push_back(std::move(parser));
    }
    // No request has been answered yet and the queue runs one operation at a time, so four
    // arrivals mean that the fetches do not occupy it while they wait.
    EXPECT_TRUE(server.waitForRequests(kFeeds, 10s)) << "a waiting fetch holds no thread of the queue";
    release.set_value();
    ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls == static_cast<int>(kFeeds); }, 20s));
    for (const auto& parser : parsers) {
        EXPECT_TRUE(parser->success());
        EXPECT_EQ(parser->feed().title, "Held");
    }
}

TEST(CoreParser, OnlyAnUnchangedFeedGivesItsShareOfTheBudgetBackAsItsAnswerArrives) {
    test::FakeServer server;
    server.respond("GET", "/same", {.status = 304});
    server.respond("GET", "/new", {.body = "<rss><channel><title>New</title></channel></rss>" + std::string(100, ' ')});
    struct Case {
        const char* path;
        bool heldUntilStored;
    };
    const Case cases[] = {{"/same", false}, {"/new", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Room for one document, so the second parser has to wait until the first gives its lease
        // back.
        auto budget = FetchBudget::create({.documents = 1, .bytes = 1000});
        auto recorder = std::make_shared<test::FinishRecorder>();
        std::vector<std::shared_ptr<CoreFeedParser>> parsers;
        for (int i = 0; i < 2; ++i) {
            auto parser = CoreFeedParser::create(server.url(c.path), std::nullopt, std::nullopt, "s",
                                                 CoreFeedParser::DocumentKind::xml);
            parser->setDelegate(recorder);
            parser->setFetchBudget(budget);
            parser->start();
            parsers.push_back(std::move(parser));
        }
        if (!c.heldUntilStored) {
            // Nobody stored anything, yet the second fetch got its turn.
            EXPECT_TRUE(test::runMainUntil([&] { return recorder->calls == 2; }, 10s));
        } else {
            ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls >= 1; }, 10s));
            // Lets any queued work finish before the count is read, so that a second fetch let
            // through too early would be noticed.
            ASSERT_TRUE(CoreParser::feedQueue().waitUntilAllFinished(10s));
            EXPECT_EQ(recorder->calls, 1);
            EXPECT_EQ(budget->outstanding(), 1u);
            EXPECT_EQ(budget->waiting(), 1u) << "a fetched document holds its lease until it is stored";
            // The parser started first holds the only lease; giving it back lets the second one
            // fetch and report.
            parsers[0]->releaseFetchLease();
            ASSERT_TRUE(test::runMainUntil([&] { return recorder->calls == 2; }, 10s));
            parsers[1]->releaseFetchLease();
        }
        EXPECT_TRUE(test::runMainUntil([&] { return budget->outstanding() == 0; }, 10s));
    }
}

TEST(CoreParser, FetchesOneAtATimeWhileTheWriterIsBehind) {
    // The expected width with a light load is the platform's default, but at least 5.
    const int roomy = std::max(platform::WorkQueue::defaultMaxConcurrentOperations(), 5);
    struct Case {
        int waiting;
        int width;
    };
    // The switch lies between 4 and 5 waiting: 4 leaves the queue wide, 5 narrows it to one. The
    // row with 0 comes last, which leaves the shared queue wide for later tests.
    const Case cases[] = {{7, 1}, {5, 1}, {4, roomy}, {0, roomy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        CoreParser::writerLoadDidChange(c.waiting);
        EXPECT_EQ(CoreParser::feedQueue().maxConcurrentOperations(), c.width);
    }
}

} // namespace
} // namespace tarvel
