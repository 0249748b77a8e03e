#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/URLString.h"

namespace tarvel {
namespace {

struct URLCase {
    std::string_view input;
    std::string_view output;
};

template <std::size_t N, typename Transform> void expectEachURL(const URLCase (&cases)[N], Transform transform) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(transform(c.input), c.output);
    }
}

TEST(URLString, DerivesKeysFromURLs) {
    const URLCase withoutScheme[] = {
        {"https://www.example.org/feed", "example.org/feed"},
        {"HTTPS://WWW.example.org", "WWW.example.org"},
        {"www.example.org/a", "example.org/a"},
        {"https://example.org/r?u=http://x", "example.org/r?u=http://x"},
        {"https://www.www.example.org", "www.example.org"},
        {"", ""},
    };
    expectEachURL(withoutScheme, removingSchemeAndWWW);
    const URLCase hosts[] = {
        {"https://www.example.org:8080/a", "example.org:8080"},
        {"https://example.org?x=1", "example.org?x=1"},
        {"http://user@example.org/a", "user@example.org"},
        {"", ""},
    };
    expectEachURL(hosts, urlHost);
    const URLCase paths[] = {
        {"https://www.example.org/a/b/", "/a/b"}, {"https://example.org", ""},     {"https://example.org/", ""},
        {"example.org/feed?x=1", "/feed?x=1"},    {"https://example.org?x=1", ""}, {"https://example.org//a", "//a"},
    };
    expectEachURL(paths, urlPath);
    const URLCase schemeAndHosts[] = {
        {"https://www.example.org/a/b", "https://www.example.org"},
        {"example.org/a", "example.org/a"},
        {"feed://example.org/rss", "feed://example.org"},
        {"https://example.org://x/y", "https://example.org"},
    };
    expectEachURL(schemeAndHosts, urlSchemeAndHost);
    // Differently written URLs of one feed give one key.
    EXPECT_EQ(removingSchemeAndWWW("http://www.example.org/a"), removingSchemeAndWWW("https://example.org/a"));
}

TEST(URLString, RecognisesRedditPagesButNotTheirFeeds) {
    const struct {
        std::string_view url;
        bool reddit;
    } cases[] = {
        {"https://www.reddit.com/r/cpp/", true},
        {"https://reddit.com/r/cpp?sort=new", true},
        {"https://www.reddit.com/r/cpp/.rss", false},
        {"https://www.reddit.com/r/cpp.xml?sort=new", false},
        {"https://www.reddit.com/r/cpp?format=.rss", true},
        {"https://old.reddit.com/r/cpp/", false},
        {"https://REDDIT.com/r/cpp/", false},
        {"https://reddit.com:443/r/cpp/", false},
        {"https://example.org/r/cpp/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isRedditURL(c.url), c.reddit);
    }
}

TEST(URLString, FindsTheHandleOfAStatusLink) {
    const struct {
        std::string_view url;
        std::optional<std::string> handle;
    } cases[] = {
        {"https://host/@name/1234", "@name"},       {"https://host/@name", std::nullopt},
        {"https://host/@name/1234/", std::nullopt}, {"https://host/users/@name/statuses/1", std::nullopt},
        {"https://host/a/@name/1", "@name"},        {"http://host/@name/1", std::nullopt},
        {"HTTPS://host/@name/1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(statusURLHandle(c.url), c.handle);
    }
}

TEST(URLString, LinksURLsThatFollowWhitespace) {
    const URLCase cases[] = {
        {"see http://a.example/x now", "see <a href=\"http://a.example/x\">http://a.example/x</a> now"},
        {"see HTTP://A.example", "see <a href=\"HTTP://A.example\">HTTP://A.example</a>"},
        {"http://a.example at the start", "http://a.example at the start"},
        {"go http:// now", "go <a href=\"http://\">http://</a> now"},
        {"ends in https://", "ends in https://"},
        {"a https://x.example\n\thttp://y.example b", "a <a href=\"https://x.example\">https://x.example</a>\n\t<a "
                                                      "href=\"http://y.example\">http://y.example</a> b"},
        {"(http://a.example)", "(http://a.example)"},
        {"", ""},
        // U+3000 is whitespace; a space carrying a combining mark is not.
        {"a\u3000http://a.example", "a\u3000<a href=\"http://a.example\">http://a.example</a>"},
        {"a \u0301http://a.example", "a \u0301http://a.example"},
    };
    expectEachURL(cases, linkifyingURLs);
}

TEST(URLString, LinkingEscapesWhatWouldBeMarkup) {
    const URLCase cases[] = {
        {"<script>alert(1)</script> & more", "&lt;script&gt;alert(1)&lt;/script&gt; &amp; more"},
        {"x http://a.example/?q=\"><script>&y=1", "x <a href=\"http://a.example/?q=&quot;&gt;&lt;script&gt;&amp;y=1\">"
                                                  "http://a.example/?q=&quot;&gt;&lt;script&gt;&amp;y=1</a>"},
        {"x http://a.example/'onmouseover='", "x <a href=\"http://a.example/&#39;onmouseover=&#39;\">"
                                              "http://a.example/&#39;onmouseover=&#39;</a>"},
    };
    expectEachURL(cases, linkifyingURLs);
}

// The scheme a browser's URL parser finds, however the address is padded or broken up, and whether it runs script.
TEST(URLString, ReadsTheSchemeAsABrowserDoes) {
    struct Case {
        std::string_view address;
        std::optional<std::string> scheme;
        bool script;
    };
    const Case cases[] = {
        {"https://a.example/", "https", false},
        {"  HTTP://a.example/", "http", false},
        {"java\tscript:alert(1)", "javascript", true},
        {"\x01\x02 javascript:alert(1)", "javascript", true},
        {"Java\nScript\r:x", "javascript", true},
        {"vbscript:x", "vbscript", true},
        {"data:text/html,<b>", "data", true},
        {"data:image/png;base64,AA", "data", false},
        {"data:ima\tge/gif,x", "data", false},
        {"data:,x", "data", true},
        {"/javascript:x", std::nullopt, false},
        {"java script:x", std::nullopt, false}, // a space inside is no scheme: a relative address
        {"1http:x", std::nullopt, false},
        {"\xEF\xBF\xBDjavascript:x", std::nullopt, false},
        {"no-colon", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(addressScheme(c.address), c.scheme);
        EXPECT_EQ(isScriptAddress(c.address), c.script);
    }
}

} // namespace
} // namespace tarvel
