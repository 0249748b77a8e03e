/*
 * Sends requests through Read to a local FakeServer and checks what reaches the completion: data,
 * response and error, or none of the three. Most tests register answers on the server, run a
 * request, and then look both at the outcome and at the requests the server recorded. The get
 * helper and the promises block the test until the completion has run, while the streaming tests
 * turn the main loop with runMainUntil so that callbacks can arrive. The tests of URL building and
 * of conditional headers need no server and compare tables of input and expected output.
 */
#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/http/URLError.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "sync/Read.h"
#include "sync/Write.h"
#include "sync/tests/AwaitedOutcome.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using platform::HTTPURLResponse;
using platform::URLRequest;

// The parsed URL is dereferenced without a check, so the address has to be a valid one.
URLRequest requestFor(const std::string& address, std::string method = "GET") {
    URLRequest request(*platform::URL::make(address));
    request.method = std::move(method);
    return request;
}

// Turns the callback form into a blocking call. When no completion comes in time the test is
// marked failed but goes on with an empty Outcome, so a caller has to assert the response before
// it reads through it.
Read::Outcome get(std::optional<URLRequest> request, std::optional<Read::Headers> headers = std::nullopt) {
    test::AwaitedOutcome awaited;
    Read::get(std::move(request), std::move(headers), awaited.completion());
    auto outcome = awaited.wait();
    EXPECT_TRUE(outcome) << "no completion before the deadline";
    return outcome.value_or(Read::Outcome{});
}

TEST(Read, URLParametersReplaceTheQueryOnlyWhenThereAreSome) {
    struct Case {
        const char* address;
        std::optional<Read::Parameters> parameters;
        std::optional<std::string> url;
    };
    // An empty parameter list acts like none at all, and both keep old=1. Where there are
    // parameters, the whole old query goes and a fragment stays behind the new one. In the value
    // "a b&c" the space becomes %20 and the ampersand %26; a bare ampersand would start a second
    // parameter. A host with a space in it gives no URL.
    const Case cases[] = {
        {"https://example.com/api?old=1", Read::Parameters{{"n", "2"}}, "https://example.com/api?n=2"},
        {"https://example.com/api?old=1", Read::Parameters{}, "https://example.com/api?old=1"},
        {"https://example.com/api?old=1", std::nullopt, "https://example.com/api?old=1"},
        {"https://example.com/api", Read::Parameters{{"q", "a b&c"}}, "https://example.com/api?q=a%20b%26c"},
        {"https://example.com/api#part", Read::Parameters{{"a", "1"}}, "https://example.com/api?a=1#part"},
        {"http://exa mple.com/", Read::Parameters{{"a", "1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto url = Read::url(c.address, c.parameters);
        // Both sides are optionals, so an address that gives no URL has to match a row that
        // expects none.
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url);
    }
}

TEST(Read, GetAndHeadDeliverEveryStatusAsDataAndResponse) {
    test::FakeServer server;
    server.respond("GET", "/ok", {.body = "fine"});
    server.respond("GET", "/missing", {.status = 404, .body = "no such page"});
    server.respond("GET", "/broken", {.status = 500, .body = "oops"});
    struct Case {
        const char* method;
        const char* path;
        int status;
        std::string body;
    };
    // The HEAD rows expect an empty string, not missing data: the comparison with outcome.data
    // would fail if the optional held nothing.
    const Case cases[] = {
        {"GET", "/ok", 200, "fine"},     {"GET", "/missing", 404, "no such page"},
        {"GET", "/broken", 500, "oops"}, {"HEAD", "/ok", 200, ""},
        {"HEAD", "/missing", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto outcome = get(requestFor(server.url(c.path), c.method));
        // A 404 or 500 is an answer like any other. The error stays empty, and callers have to
        // look at the status code to tell success from failure.
        EXPECT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->statusCode, c.status);
        EXPECT_EQ(outcome.data, c.body);
        // HEAD must leave as HEAD; the expected body alone would not show which method the server
        // saw.
        EXPECT_EQ(server.requests().back().method, c.method);
    }
}

TEST(Read, HeadersReplaceThoseOfThePreparedRequest) {
    test::FakeServer server;
    auto request = requestFor(server.url("/h"));
    // The same header is set here as X-Token and passed below as x-token. Names match whatever
    // their case, so the server finds "new" and the old value is gone.
    request.setValue("old", "X-Token");
    get(request, Read::Headers{{"x-token", "new"}, {"Accept", "application/json"}});
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("X-Token"), "new");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    // Neither the request nor the headers passed to get name a user agent, so Read has to add this
    // one itself.
    EXPECT_TRUE(sent.header("User-Agent").value_or("").starts_with("Tarvel/"));
}

TEST(Read, UnbuildableRequestIsAnsweredAtOnceOnTheCallingThread) {
    test::FakeServer server;
    // The two rounds cover two reasons for failing: no request at all, and a valid request with a
    // header value holding a line break, which would start another header line if it were sent.
    for (auto headers : {Read::Headers{}, Read::Headers{{"X-Evil", "a\r\nHost: elsewhere"}}}) {
        const bool withRequest = !headers.empty();
        bool called = false;
        Read::get(withRequest ? std::optional(requestFor(server.url("/x"))) : std::nullopt, headers,
                  [&](auto data, auto response, auto error) {
                      called = true;
                      EXPECT_FALSE(data || response || error);
                  });
        // Nothing waits here, so the flag is set only if the completion ran before get returned.
        EXPECT_TRUE(called);
    }
    // The check follows both rounds, so it also shows that the request with the broken header
    // never reached the server.
    EXPECT_TRUE(server.requests().empty());
}

// The order carries the test: the first POST stores sid, the GET must neither send it nor store
// its own tracker cookie, and the second POST shows what the session kept.
TEST(Read, GetSendsAndStoresNoCookiesWhileBodyRequestsKeepThem) {
    test::FakeServer server;
    server.respond("POST", "/login", {.body = "in", .headers = {{"Set-Cookie", "sid=abc; Path=/"}}});
    server.respond("GET", "/page", {.body = "page", .headers = {{"Set-Cookie", "tracker=1; Path=/"}}});
    server.respond("POST", "/edit", {.body = "done"});
    // ASSERT_TRUE leaves only this lambda, so the test continues after a failed post. The check of
    // the request count further down keeps the indexes into requests valid.
    auto post = [&](const char* path) {
        test::AwaitedOutcome awaited;
        Write::send(server.url(path), "POST", Write::Parameters{}, std::nullopt, awaited.completion());
        ASSERT_TRUE(awaited.wait());
    };
    post("/login");
    get(requestFor(server.url("/page")));
    post("/edit");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[1].header("Cookie")) << "a GET carried a cookie";
    const auto cookie = requests[2].header("Cookie").value_or("");
    EXPECT_NE(cookie.find("sid=abc"), std::string::npos) << "the session forgot the cookie of the POST";
    EXPECT_EQ(cookie.find("tracker"), std::string::npos) << "a GET stored a cookie";
}

TEST(Read, JSONFormParsesTheBodyOrGivesNoValue) {
    test::FakeServer server;
    server.respond("GET", "/list", {.body = "[1, \"two\"]", .contentType = "application/json"});
    server.respond("GET", "/html", {.body = "<html>", .contentType = "text/html"});
    for (const char* path : {"/list", "/html"}) {
        SCOPED_TRACE(path);
        // The future blocks this thread without turning the main loop, so the test passes only if
        // the completion does not depend on that loop.
        std::promise<std::tuple<std::optional<nlohmann::json>, std::optional<std::string>, bool>> promise;
        Read::get.json(requestFor(server.url(path)), std::nullopt, [&](auto json, auto data, auto response, auto) {
            promise.set_value({std::move(json), std::move(data), response.has_value()});
        });
        auto future = promise.get_future();
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
        auto [json, data, hasResponse] = future.get();
        EXPECT_TRUE(hasResponse);
        if (std::string(path) == "/list") {
            EXPECT_EQ(json, nlohmann::json::parse("[1, \"two\"]"));
            EXPECT_TRUE(data);
        } else {
            // A body that does not parse is withheld together with the value; the response alone
            // tells the caller that the server answered.
            EXPECT_FALSE(json);
            EXPECT_FALSE(data);
        }
    }
}

TEST(Read, ImageAfterCheckFetchesOnlyWhenTheCheckFoundIt) {
    test::FakeServer server;
    const std::string png("\x89PNG\r\n\x1a\n....", 12);
    server.respond("GET", "/icon.png", {.body = png, .contentType = "image/png"});
    struct Case {
        int checkStatus;
        bool fetches;
    };
    // A 405 refuses the method of the check and says nothing about the image, so the fetch still
    // goes ahead. A 404 ends it: the completion runs with the response of the check and no bytes.
    for (const auto& c : {Case{200, true}, Case{405, true}, Case{404, false}}) {
        SCOPED_TRACE(c.checkStatus);
        // The server lives through all three rounds, so only the growth of its request count shows
        // whether this round fetched.
        const auto before = server.requests().size();
        // The outcome of the check is built by hand. No checking request is sent, and one more
        // request on the server can only be the fetch of the image.
        Read::Outcome check{.response = HTTPURLResponse{.url = *platform::URL::make(server.url("/icon.png")),
                                                        .statusCode = c.checkStatus}};
        std::promise<std::optional<std::string>> image;
        Read::get.imageAfterCheck(check, requestFor(server.url("/icon.png")), [&](auto bytes, auto response, auto) {
            EXPECT_TRUE(response);
            image.set_value(std::move(bytes));
        });
        auto future = image.get_future();
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(future.get(), c.fetches ? std::optional(png) : std::nullopt);
        EXPECT_EQ(server.requests().size(), before + (c.fetches ? 1 : 0));
    }
}

TEST(Read, WaitingGetEndsATricklingServerWithinItsCap) {
    test::FakeServer server;
    server.respond("GET", "/feed", {.chunks = std::vector<std::string>(60, "<"), .chunkInterval = 200ms});
    auto request = requestFor(server.url("/feed"));
    // A caller may ask for less than the cap, never for more; the whole answer takes 12 s, so only the request's
    // 1.5 s makes it time out.
    request.maximumDuration = 1500ms;
    auto outcome = Read::get.wait(request);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(platform::isURLError(*outcome.error, platform::URLErrorCode::timedOut));
    // With a chunk every 200 ms, several have been sent by the time the 1.5 s run out. They are
    // dropped, so a caller never takes a cut-off body for a whole one.
    EXPECT_FALSE(outcome.data);
    // Without a request the blocking form returns an outcome with no response instead of waiting
    // for one.
    EXPECT_FALSE(Read::get.data(std::nullopt).response);
}

TEST(Read, StreamingJoinsChunksAfterTheHeadHandlerAllowedThem) {
    test::FakeServer server;
    server.respond("GET", "/article", {.chunks = {"<p>", "one", "</p>"}, .chunkInterval = 30ms});
    int heads = 0;
    std::optional<Read::Outcome> outcome;
    Read::get.streaming(
        requestFor(server.url("/article")), std::nullopt,
        [&](const HTTPURLResponse& response) {
            ++heads;
            // The head handler has to run before the completion, since its answer decides whether
            // the body is wanted.
            EXPECT_FALSE(outcome);
            return response.statusCode == 200;
        },
        [&](auto data, auto response, auto error) {
            outcome = Read::Outcome{data, response, error};
        });
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.has_value(); }, 20s));
    // Three chunks arrive, but the head handler is asked once for the whole answer and not again
    // for each chunk.
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(outcome->data, "<p>one</p>");
    EXPECT_FALSE(outcome->error);
}

TEST(Read, StreamingStoppedByItsHeadHandlerNeverCompletes) {
    test::FakeServer server;
    server.respond("GET", "/video", {.chunks = std::vector<std::string>(20, "frame"), .chunkInterval = 20ms});
    bool asked = false;
    bool completed = false;
    Read::get.streaming(
        requestFor(server.url("/video")), std::nullopt,
        [&](const HTTPURLResponse&) {
            asked = true;
            return false;
        },
        [&](auto, auto, auto) { completed = true; });
    // Held by reference, so the condition below sees the table change as the main loop runs. The
    // delegate is shared, and the table becomes empty only when no other streaming request has a
    // handler in it.
    auto& handlers = platform::URLSession::Reader::Delegate::shared()->handlers;
    // Waiting for asked as well keeps a table that is empty for another reason from ending the
    // wait before the head has arrived.
    ASSERT_TRUE(test::runMainUntil([&] { return asked && handlers.empty(); }, 20s));
    test::runMainUntil([] { return false; }, 300ms); // late callbacks would show up here
    EXPECT_FALSE(completed);
}

TEST(ConditionalGET, TurnsValidatorsIntoRequestHeadersInAnyLetterCase) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::optional<platform::HeaderFields> headers;
    };
    // Field names of the response match in any case, while the request headers come out in one
    // fixed spelling. The validators pass through unchanged, with their quotes and the W/ prefix,
    // and a date is not parsed: "x" is sent back as "x". A response with neither validator gives
    // no value instead of an empty list.
    const Case cases[] = {
        {{{"ETag", "\"a\""}}, platform::HeaderFields{{"If-None-Match", "\"a\""}}},
        {{{"etag", "\"a\""}}, platform::HeaderFields{{"If-None-Match", "\"a\""}}},
        {{{"ETAG", "\"a\""}}, platform::HeaderFields{{"If-None-Match", "\"a\""}}},
        {{{"last-modified", "Tue, 10 Jun 2003 04:00:00 GMT"}},
         platform::HeaderFields{{"If-Modified-Since", "Tue, 10 Jun 2003 04:00:00 GMT"}}},
        {{{"Etag", "W/\"b\""}, {"Last-Modified", "x"}},
         platform::HeaderFields{{"If-None-Match", "W/\"b\""}, {"If-Modified-Since", "x"}}},
        {{{"Content-Type", "text/xml"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.front().first);
        HTTPURLResponse response{
            .url = *platform::URL::make("https://example.com/feed"), .statusCode = 200, .headerFields = c.fields};
        EXPECT_EQ(conditionalGETHeaders(response), c.headers);
    }
    // A feed with no earlier response has nothing to validate against, so it gets no headers
    // either.
    EXPECT_EQ(conditionalGETHeaders(std::nullopt), std::nullopt);
}

} // namespace
} // namespace tarvel
