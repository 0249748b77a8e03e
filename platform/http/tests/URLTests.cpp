/*
 * Checks the URL helpers for lenient parsing, query building, host lookup and reference resolving,
 * mostly by tables of inputs and expected strings. An absent value in a table means that the input
 * must be refused.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/http/URL.h"

namespace tarvel::platform {
namespace {

TEST(URL, LenientStringTrimsAndEncodesWhatNoPartAllows) {
    struct Case {
        const char* text;
        std::optional<std::string> url;
    };
    // Outer white space goes, an inner space becomes %20 and raw UTF-8 bytes are escaped one by
    // one. An existing %20 stays and does not become %2520. A space in the host is refused, not
    // escaped.
    const Case cases[] = {
        {"http://example.com/feed", "http://example.com/feed"},
        {"  http://example.com/feed\r\n", "http://example.com/feed"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"http://example.com/caf\xC3\xA9", "http://example.com/caf%C3%A9"},
        {"http://example.com/a%20b?q=1#top", "http://example.com/a%20b?q=1#top"},
        {"http://exa mple.com/", std::nullopt},
        {"", std::nullopt},
        {"example.com/feed", std::nullopt}, // no scheme: nothing to send it with
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::lenient(c.text);
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url);
    }
}

TEST(URL, ReplacingQueryEncodesNamesAndValues) {
    auto url = URL::make("http://example.com/api?old=1");
    ASSERT_TRUE(url);
    // The value holds the query's own separators. Left bare, the & would start a second parameter
    // and many readers would take the + for a space. The old query is replaced whole.
    auto replaced = url->replacingQuery({{"q", "a b&c=d+e"}, {"n", "\xC3\xA9"}});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->absoluteString(), "http://example.com/api?q=a%20b%26c%3Dd%2Be&n=%C3%A9");
    EXPECT_EQ(replaced->host(), "example.com");
    EXPECT_EQ(replaced->scheme(), "http");
}

// The one-parse host must answer as make and host() do, refusals included.
TEST(URL, HostOfAgreesWithMakeAndHost) {
    for (const char* text : {"https://www.Example.com:8080/a?b#c", "http://user:pw@example.com/", "http://[::1]:80/x",
                             "mailto:someone", "https://example.com/a b", "http://", "not a url", ""}) {
        SCOPED_TRACE(text);
        const auto made = URL::make(text);
        // The expected value is computed, so the test fixes only that both ways agree, not which
        // host each text has.
        EXPECT_EQ(URL::hostOf(text), made ? std::optional(made->host()) : std::nullopt);
    }
}

TEST(URL, ResolvesReferencesAsABrowserResolvesLinks) {
    struct Case {
        const char* base;
        const char* reference;
        std::optional<std::string> resolved;
    };
    // A plain path replaces what follows the base's last slash, and .. climbs one folder from
    // there. A leading // keeps only the scheme, and a reference with its own scheme ignores the
    // base. The base / has no scheme, so nothing resolves against it.
    const Case cases[] = {
        {"https://www.qemu.org/feed.xml", "/2025/08/26/qemu-10-1-0/", "https://www.qemu.org/2025/08/26/qemu-10-1-0/"},
        {"https://a.example/blog/feed.xml", "post/1", "https://a.example/blog/post/1"},
        {"https://a.example/blog/feed.xml", "../p?q=1#f", "https://a.example/p?q=1#f"},
        {"https://a.example/blog/", "//cdn.example/x.png", "https://cdn.example/x.png"},
        {"https://a.example/", "tag:a.example,2026:1", "tag:a.example,2026:1"},
        {"/", "/post", std::nullopt},
        // An empty reference is the document itself, not its folder.
        {"https://a.example/blog/index.html?p=2#top", "", "https://a.example/blog/index.html?p=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(resolvingReference(c.base, c.reference), c.resolved);
    }
}

} // namespace
} // namespace tarvel::platform
