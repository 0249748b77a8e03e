/*
 * Checks how typed text becomes Reddit feed links. The fixture signs in a connector and registers
 * about answers on a test server, and discover() turns the callback of feedLinks into a plain
 * return value by running the main loop until it has fired. The tests compare that value and the
 * requests the server recorded with expected ones, so both the links and the network traffic are
 * pinned.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/RunMainUntil.h"
#include "services/reddit/tests/RedditTestAccount.h"

namespace tarvel {
namespace {

using test::RedditServer;

struct Found {
    std::string query;
    std::vector<Reader::FeedLink> links;
    std::optional<Error> error;
    bool atOnce = false; // before feedLinks returned
};

class ServiceRedditDiscovery : public ::testing::Test, protected test::RedditFixture {
protected:
    void SetUp() override {
        reddit = signedInConnector();
        // The answers differ in where a title can come from: /user/x has only a name, /r//home has
        // a title, and /r/bare has neither, so its path serves as the title. /r/broken is an array
        // instead of an object and does not decode.
        server.setAbout("/user/x", R"({"kind": "t2", "data": {"name": "x"}})");
        server.setAbout("/r//home", R"({"data": {"title": "Home community"}})");
        server.setAbout("/r/bare", R"({"data": {}})");
        server.setAbout("/r/broken", R"([{"data": {}}])");
    }

    // An empty result means the callback did not come before the wait ended. That differs from a
    // Found without links, which is a real answer.
    std::optional<Found> discover(const std::string& text) {
        auto found = std::make_shared<std::optional<Found>>();
        bool returned = false;
        reddit->feedLinks(text, [found, &returned](std::string query,
                                                   std::optional<std::vector<Reader::FeedLink>> links,
                                                   std::optional<Error> error) {
            *found =
                Found{std::move(query), links.value_or(std::vector<Reader::FeedLink>{}), std::move(error), !returned};
        });
        // A callback that ran inside feedLinks still saw false and recorded atOnce as true. One
        // that runs during the wait below records false.
        returned = true;
        if (!test::runMainUntil([&] { return found->has_value(); }))
            return std::nullopt;
        return **found;
    }

    std::shared_ptr<ServiceReddit> reddit;
};

TEST_F(ServiceRedditDiscovery, FindsTheSixListingsOfACommunityAUserOrAFrontPage) {
    struct Case {
        std::string text;
        std::string query;
        std::string feedBase; // after the site origin, before the order
        std::string title;
        std::optional<std::string> about; // the about request's path, none without one
        bool atOnce;
    };
    // The leading slash leaves the query but still counts: "/home" asks for /r//home, while
    // "/Home" is the front page, so case matters too. The popular and all forms answer at once
    // without a request; "/Home" sends none either, yet answers later.
    const Case cases[] = {
        {"apple", "apple", "/r/apple/", "Apple news and discussion", "/r/apple/about.json", false},
        {"u/x", "u/x", "/user/x/submitted/", "x", "/user/x/about.json", false},
        {"/u/x", "u/x", "/user/x/submitted/", "x", "/user/x/about.json", false},
        {"user/x", "user/x", "/user/x/submitted/", "x", "/user/x/about.json", false},
        {"/user/x", "user/x", "/user/x/submitted/", "x", "/user/x/about.json", false},
        {"/Home", "Home", "/", "Reddit Home", std::nullopt, false},
        {"popular", "popular", "/r/popular/", "Reddit Popular", std::nullopt, true},
        {"r/popular", "r/popular", "/r/popular/", "Reddit Popular", std::nullopt, true},
        {"/r/popular", "r/popular", "/r/popular/", "Reddit Popular", std::nullopt, true},
        {"all", "all", "/r/all/", "Reddit All", std::nullopt, true},
        {"r/all", "r/all", "/r/all/", "Reddit All", std::nullopt, true},
        {"/r/all", "r/all", "/r/all/", "Reddit All", std::nullopt, true},
        {"/home", "home", "/r//home/", "Home community", "/r//home/about.json", false},
        {"bare", "bare", "/r/bare/", "/r/bare", "/r/bare/about.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The server keeps its requests across the cases, so each case counts from its own
        // baseline.
        const auto before = server.server().requests().size();
        auto found = discover(c.text);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->query, c.query);
        EXPECT_EQ(found->error, std::nullopt);
        EXPECT_EQ(found->atOnce, c.atOnce);
        // This has to stop the test on a mismatch, because the loop uses the same index to read
        // kFeedFilters.
        ASSERT_EQ(found->links.size(), 6u);
        for (std::size_t index = 0; index < found->links.size(); ++index) {
            const auto& link = found->links[index];
            const auto& filter = ServiceReddit::kFeedFilters[index];
            EXPECT_EQ(link.title, filter.title);
            EXPECT_EQ(link.href, "https://reddit.com" + c.feedBase + std::string(filter.ext));
            EXPECT_EQ(link.type, "json");
            EXPECT_EQ(link.link, std::nullopt);
            EXPECT_FALSE(link.existing);
            EXPECT_EQ(link.initialTitle, c.title);
        }
        const auto requests = server.server().requests();
        // The total is compared, so an extra request of whatever kind fails the case as well.
        ASSERT_EQ(requests.size(), before + (c.about ? 1 : 0));
        if (c.about) {
            EXPECT_EQ(requests.back().target, *c.about + "?raw_json=1");
            EXPECT_EQ(requests.back().header("User-Agent"), ServiceReddit::userAgent());
        }
    }
}

TEST_F(ServiceRedditDiscovery, AnUnknownListingGivesNoFeedsAndNoError) {
    // "missing" has no about answer registered and "broken" has one that does not decode. Both end
    // as an empty list without an error.
    for (const auto* text : {"missing", "broken"}) {
        SCOPED_TRACE(text);
        auto found = discover(text);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->query, text);
        EXPECT_TRUE(found->links.empty());
        EXPECT_EQ(found->error, std::nullopt);
    }
}

TEST_F(ServiceRedditDiscovery, TheTypedTextStaysOneSegmentOfThePath) {
    auto found = discover("a?b#c");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->links.empty());
    const auto requests = server.server().requests();
    ASSERT_FALSE(requests.empty());
    // Left unescaped, the question mark would start the query and the request would ask for /r/a
    // instead.
    EXPECT_EQ(requests.back().target, "/r/a%3Fb%23c/about.json?raw_json=1");

    // The answer is registered under the plain path, while the link built from it carries the
    // space as %20.
    server.setAbout("/r/a b", R"({"data": {"title": "Spaced"}})");
    auto spaced = discover("a b");
    ASSERT_TRUE(spaced);
    ASSERT_EQ(spaced->links.size(), 6u);
    EXPECT_EQ(spaced->links[0].href, "https://reddit.com/r/a%20b/new");

    // The order of trimming shows here: removing slashes first would stop at the trailing space
    // and leave "r/apple/".
    auto slashes = discover("r/apple/ ");
    ASSERT_TRUE(slashes);
    EXPECT_EQ(slashes->query, "r/apple") << "white space, then slashes";
}

} // namespace
} // namespace tarvel
