#include <gtest/gtest.h>

#include "store/User_Backup.h"

namespace tarvel {
namespace {

TEST(UserBackup, AccountsEncodeWithTheirFieldNamesAndDecodeBack) {
    std::vector<User::Backup> backups = {{"Feedly/1", "1", "ann", "Feedly", "Work", false},
                                         {"Local/2", "2", "", "Local", "Mine", true}};
    const auto text = User::Backup::encode(backups);
    EXPECT_EQ(nlohmann::json::parse(text)[0],
              nlohmann::json::parse(R"({"id":"Feedly/1","extId":"1","username":"ann","serviceId":"Feedly",)"
                                    R"("title":"Work","sharingOnly":false})"));
    auto decoded = User::Backup::decode(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, backups);
}

TEST(UserBackup, ADocumentWithOneBadAccountFailsAsAWhole) {
    const char* good = R"({"id":"a/1","extId":"1","username":"u","serviceId":"a","title":"t","sharingOnly":true,)"
                       R"("extra":[1]})";
    EXPECT_TRUE(User::Backup::decode(std::string("[") + good + "]").has_value()); // unknown keys are ignored
    const char* bad[] = {
        "not json",
        R"({"id":"a/1"})",
        R"([{"id":"a/1","extId":"1","username":"u","serviceId":"a","title":"t"}])",
        R"([{"id":"a/1","extId":"1","username":"u","serviceId":"a","title":"t","sharingOnly":"yes"}])",
        R"([{"id":"a/1","extId":"1","username":null,"serviceId":"a","title":"t","sharingOnly":true}])",
        R"([42])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        auto decoded = User::Backup::decode(std::string(text));
        ASSERT_FALSE(decoded.has_value());
        EXPECT_FALSE(decoded.error().message.empty());
    }
}

TEST(UserBackup, TheExportOfALocalAccountKeepsItsFeedsAndStarredArticles) {
    User::StreamsBackup streams;
    streams.feeds = {{"f/1",
                      "https://a.example/feed",
                      true,
                      "A",
                      1,
                      std::nullopt,
                      "https://a.example/feed",
                      {"Tech", "News"},
                      std::nullopt},
                     {"f/2", "x", false, "B", 0, "https://b.example/", "https://b.example/rss", {}, true}};
    streams.starredItems = {
        {"i/1", "1", "Title", "<p>Body</p>", "f/1", 1700000000.5, std::nullopt, "Me", "https://a.example/pic.png"}};
    auto json = streams.toJson();
    EXPECT_FALSE(json["feeds"][0].contains("link")); // absent optionals are left out
    EXPECT_FALSE(json["feeds"][0].contains("reader"));
    EXPECT_FALSE(json["starredItems"][0].contains("link"));
    EXPECT_EQ(json["feeds"][0]["override_title"], 1);

    auto decoded = User::StreamsBackup::decode(json.dump());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().detail;
    EXPECT_EQ(*decoded, streams);

    json["feeds"][1]["link"] = nullptr; // null reads as absent
    json["starredItems"][0]["published"] = 1700000000;
    decoded = User::StreamsBackup::fromJson(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->feeds[1].link, std::nullopt);
    EXPECT_EQ(decoded->starredItems[0].published, 1700000000.0);

    json["feeds"][0]["override_title"] = "1";
    EXPECT_FALSE(User::StreamsBackup::fromJson(json).has_value());
    json["feeds"][0]["override_title"] = 1;
    json["feeds"][0]["folders"] = {"Tech", 3};
    EXPECT_FALSE(User::StreamsBackup::fromJson(json).has_value());
}

} // namespace
} // namespace tarvel
