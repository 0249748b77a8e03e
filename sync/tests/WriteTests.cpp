#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/FakeServer.h"
#include "sync/Write.h"
#include "sync/tests/AwaitedOutcome.h"

namespace tarvel {
namespace {

TEST(Write, FormBodyKeepsOnlyTheUnreservedCharacters) {
    struct Case {
        Write::Parameters parameters;
        std::string body;
    };
    const Case cases[] = {
        {{{"feed name", "a b+c&d=\xC3\xA9/"}}, "feed%20name=a%20b%2Bc%26d%3D%C3%A9%2F"},
        {{{"a", "x y"}}, "a=x%20y"},
        {{{"v", "a+b=c&d"}, {"a/b", "%*"}}, "a%2Fb=%25%2A&v=a%2Bb%3Dc%26d"},
        {{{"k", Write::FormValue::list({"a", "b"})}}, "k=a&k=b"},
        {{{"i", Write::FormValue::list({1, 2, 3})}}, "i=1&i=2&i=3"},
        {{{"k", Write::FormValue::list({})}}, ""},
        {{}, ""},
        {{{"AZaz09-._~", "AZaz09-._~"}}, "AZaz09-._~=AZaz09-._~"},
        {{{"n", 42}, {"t", true}, {"x", 1.5}}, "n=42&t=true&x=1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Write::formBody(c.parameters), c.body);
    }
}

TEST(Write, SendsEachBodyKindAndMethodWithItsContentType) {
    test::FakeServer server;
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"})
        server.respond(method, "/api", {.status = 204});
    using Send = std::function<void(const std::string&, const std::string&, Write::Completion)>;
    struct Case {
        const char* method;
        Send send;
        std::string body;
        std::optional<std::string> contentType;
    };
    const Write::Headers callerType{{"Content-Type", "text/plain"}};
    const Case cases[] = {
        {"POST",
         [&](auto& url, auto& method, auto done) {
             Write::send(url, method, Write::Parameters{}, callerType, std::move(done));
         },
         "", "application/x-www-form-urlencoded"},
        {"PUT",
         [&](auto& url, auto& method, auto done) {
             Write::send(url, method, nlohmann::json::object(), callerType, std::move(done));
         },
         "{}", "application/json; charset=utf-8"},
        {"PATCH",
         [&](auto& url, auto& method, auto done) {
             Write::postJSON(url, method, {{"title", "New"}}, std::nullopt, std::move(done));
         },
         "{\"title\":\"New\"}", "application/json; charset=utf-8"},
        {"DELETE",
         [&](auto& url, auto& method, auto done) {
             Write::send(url, method, std::optional<std::string>("raw"), callerType, std::move(done));
         },
         "raw", "text/plain"},
        {"POST",
         [&](auto& url, auto& method, auto done) {
             Write::send(url, method, std::optional<std::string>("raw"), std::nullopt, std::move(done));
         },
         "raw", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.body);
        test::AwaitedOutcome awaited;
        c.send(" " + server.url("/api") + "\n", c.method, awaited.completion()); // the address is trimmed
        auto outcome = awaited.wait();
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->response);
        EXPECT_EQ(outcome->response->statusCode, 204);
        auto sent = server.requests().back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("Content-Type"), c.contentType);
    }
}

TEST(Write, ErrorStatusArrivesAsDataAndResponseWithoutError) {
    test::FakeServer server;
    server.respond("POST", "/fail", {.status = 500, .body = "{\"error\":\"down\"}"});
    test::AwaitedOutcome awaited;
    Write::post(server.url("/fail"), "POST", {{"api_key", "k"}}, std::nullopt, awaited.completion());
    auto outcome = awaited.wait();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->response->statusCode, 500);
    EXPECT_EQ(outcome->data, "{\"error\":\"down\"}");
    EXPECT_EQ(server.requests().at(0).body, "api_key=k");
}

TEST(Write, UnbuildableRequestIsAnsweredAtOnceOnTheCallingThread) {
    test::FakeServer server;
    int empties = 0;
    auto expectEmpty = [&](auto data, auto response, auto error) {
        EXPECT_FALSE(data || response || error);
        ++empties;
    };
    Write::send("http://exa mple.com/", "POST", Write::Parameters{}, std::nullopt, expectEmpty);
    Write::send(server.url("/x"), "POST", nlohmann::json{{"bad", "\xFF"}}, std::nullopt, expectEmpty);
    Write::send(server.url("/x"), "POST", Write::Parameters{}, Write::Headers{{"X-A", "1\nX-B: 2"}}, expectEmpty);
    Write::send(server.url("/x"), "POST /x HTTP/1.1\r\n", std::optional<std::string>(), std::nullopt, expectEmpty);
    EXPECT_EQ(empties, 4);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tarvel
