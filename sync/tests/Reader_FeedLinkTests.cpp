/*
 * Checks that a FeedLink survives the way to JSON text and back, and that decoding refuses objects
 * with missing or mistyped keys. The second test starts from one valid object and spoils a fresh
 * copy of it for each case.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sync/Reader_FeedLink.h"

namespace tarvel::Reader {
namespace {

TEST(FeedLink, EncodesItsFieldsInOrderAndDecodesThemBack) {
    const FeedLink full{.title = "T",
                        .href = "https://a.example/feed",
                        .type = "application/rss+xml",
                        .link = "https://a.example/",
                        .existing = true,
                        .initialTitle = "Mine"};
    // Comparing the text and not the parsed value makes the order of the keys part of the check.
    EXPECT_EQ(full.encode().dump(), R"({"title":"T","href":"https://a.example/feed","type":"application/rss+xml",)"
                                    R"("link":"https://a.example/","existing":true,"initialTitle":"Mine"})");
    // Goes through text, so escaping and parsing are covered as well.
    const auto roundTrip = [](const FeedLink& link) {
        return FeedLink::decode(nlohmann::json::parse(link.encode().dump()));
    };
    EXPECT_EQ(roundTrip(full), full);

    const FeedLink bare{.title = "", .href = "h", .type = "json"};
    // Unset optionals are left out, not written as null.
    EXPECT_FALSE(bare.encode().contains("link"));
    EXPECT_FALSE(bare.encode().contains("initialTitle"));
    EXPECT_EQ(roundTrip(bare), bare);
}

TEST(FeedLink, DecodingNeedsTheRequiredKeys) {
    // A null link counts as absent, and the unknown key "other" is ignored.
    const auto valid = nlohmann::json{{"title", "T"},      {"href", "h"},     {"type", "t"},
                                      {"existing", false}, {"link", nullptr}, {"other", 1}};
    const auto decoded = FeedLink::decode(valid);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->link, std::nullopt);
    for (const char* key : {"title", "href", "type", "existing"}) {
        auto missing = valid;
        missing.erase(key);
        EXPECT_FALSE(FeedLink::decode(missing)) << key;
    }
    // An optional link may be null or missing, but a number in its place makes the whole object
    // invalid.
    for (auto [key, value] : {std::pair{"existing", nlohmann::json("true")}, std::pair{"title", nlohmann::json(1)},
                              std::pair{"link", nlohmann::json(2)}, std::pair{"Title", nlohmann::json("x")}}) {
        auto changed = valid;
        changed[key] = value;
        if (std::string(key) == "Title")
            changed.erase("title"); // keys match exactly
        EXPECT_FALSE(FeedLink::decode(changed)) << key;
    }
    EXPECT_FALSE(FeedLink::decode(nlohmann::json::array()));
}

} // namespace
} // namespace tarvel::Reader
