#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/newsblur/ServiceNewsBlur_StreamsList.h"
#include "services/newsblur/ServiceNewsBlur_UnreadHashes.h"
#include "services/newsblur/ServiceNewsBlur_UserInfo.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"

namespace tarvel {
namespace {

using Tagging = ServiceNewsBlur::Tagging;

struct FolderShape {
    std::string id;
    std::vector<std::string> feeds;
    bool operator==(const FolderShape&) const = default;
};

std::vector<FolderShape> shapes(const std::vector<Tagging>& folders) {
    std::vector<FolderShape> out;
    for (const auto& folder : folders)
        out.push_back({folder.id, folder.feeds});
    return out;
}

TEST(ServiceNewsBlurFolders, OnlyNamedArraysAtTheTopBecomeFoldersInTheAnswersOrder) {
    struct FoldersCase {
        const char* name;
        std::string body;
        std::vector<FolderShape> folders;
    };
    const FoldersCase cases[] = {
        {"a bare id, a folder with a nested one, an empty folder and a text",
         R"({"folders": [7, {"First": [1, 2, {"Nested": [3]}]}, {"Second": []}, "text"]})",
         {{"First", {"1", "2"}}, {"Second", {}}}},
        {"members in the object's own order",
         R"({"folders": [{"Zeta": [9, "9", true, 4.0, 4.5], "Alpha": [8]}]})",
         {{"Zeta", {"9", "4"}}, {"Alpha", {"8"}}}},
        {"an object with a member that is no array",
         R"({"folders": [{"Good": [1], "Bad": 2}, {"Kept": [3]}]})",
         {{"Kept", {"3"}}}},
        {"folders that are no list", R"({"folders": {"A": [1]}})", {}},
        {"no folders", R"({"feeds": {}})", {}},
        {"an empty object", "{}", {}},
        {"a root that is a list", R"([{"folders": [{"A": [1]}]}])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folders = Tagging::folderList(c.body);
        ASSERT_TRUE(folders) << folders.error().detail;
        EXPECT_EQ(shapes(*folders), c.folders);
    }
    EXPECT_FALSE(Tagging::folderList("{\"folders\": [")) << "no JSON document";

    // The recorded answer keeps the service's order, which is not the alphabet's.
    auto recorded = Tagging::folderList(test::NewsBlurServer::documentText("feeds.json"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(shapes(*recorded), (std::vector<FolderShape>{{"Tech", {"1001"}}, {"Food", {"1002"}}}));
}

TEST(ServiceNewsBlurFolders, FlatteningKeepsTheFeedsOrderAndEveryDuplicate) {
    auto hashes = ServiceNewsBlur::UnreadHashes::decode(
        R"({"authenticated": true, "unread_feed_story_hashes": {"9": ["9:a", "9:b"], "1": ["9:b"], "5": []}})");
    ASSERT_TRUE(hashes) << hashes.error().detail;
    EXPECT_EQ(hashes->flattenStoryHashes(), (std::vector<std::string>{"9:a", "9:b", "9:b"}));

    auto none = ServiceNewsBlur::UnreadHashes::decode(R"({"authenticated": false})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->authenticated);
    EXPECT_TRUE(none->flattenStoryHashes().empty());

    auto recorded =
        ServiceNewsBlur::UnreadHashes::decode(test::NewsBlurServer::documentText("unread_story_hashes.json"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->flattenStoryHashes().front(), "1003:9c1a2b") << "the answer's first feed first";
    EXPECT_EQ(recorded->flattenStoryHashes().size(), 5u);

    for (const auto* bad : {R"({"unread_feed_story_hashes": {}})", R"({"authenticated": "true"})",
                            R"({"authenticated": true, "unread_feed_story_hashes": {"9": ["9:a", 9]}})",
                            R"({"authenticated": true, "unread_feed_story_hashes": ["9:a"]})", "[]", "{"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ServiceNewsBlur::UnreadHashes::decode(bad));
    }
    EXPECT_EQ(ServiceNewsBlur::UnreadHashes::decode(
                  R"({"authenticated": true, "unread_feed_story_hashes": {"9": ["9:a", 9]}})")
                  .error()
                  .detail,
              "unread_feed_story_hashes[9][1]: expected text");
}

TEST(ServiceNewsBlurRecords, FeedsHashesAndSubscribeAnswersNeedAuthenticated) {
    using services::decodeBody;
    auto feeds = ServiceNewsBlur::StreamsList::from_json(test::NewsBlurServer::document("feeds.json"));
    ASSERT_TRUE(feeds) << feeds.error().detail;
    ASSERT_TRUE(feeds->feeds);
    ASSERT_EQ(feeds->feeds->size(), 3u);
    const auto& orbit = feeds->feeds->at("1003");
    EXPECT_EQ(orbit.active, std::nullopt) << "absent, which counts as listed";
    EXPECT_EQ(orbit.feed_link, std::nullopt);
    EXPECT_EQ(feeds->feeds->at("1002").active, false);

    // The key plays no part: the value's id is the feed's.
    auto keyed = ServiceNewsBlur::StreamsList::from_json({{"authenticated", true}, {"feeds", {{"12", {{"id", 34}}}}}});
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->feeds->at("12").id, 34);

    auto added = ServiceNewsBlur::SubscriptionFromAddUrl::from_json(test::NewsBlurServer::document("add_url.json"));
    ASSERT_TRUE(added) << added.error().detail;
    EXPECT_EQ(added->feed.id, 1004);
    EXPECT_EQ(added->feed.feed_title, "New Arrivals");

    auto starred =
        ServiceNewsBlur::StarredHashes::from_json(test::NewsBlurServer::document("starred_story_hashes.json"));
    ASSERT_TRUE(starred);
    EXPECT_EQ(starred->starred_story_hashes->size(), 2u);

    EXPECT_FALSE(ServiceNewsBlur::StreamsList::from_json({{"feeds", nlohmann::json::object()}}));
    EXPECT_FALSE(ServiceNewsBlur::StarredHashes::from_json({{"starred_story_hashes", {"1:a"}}}));
    EXPECT_FALSE(ServiceNewsBlur::SubscriptionFromAddUrl::from_json({{"feed", {{"id", 1}}}}));
    EXPECT_FALSE(ServiceNewsBlur::SubscriptionFromAddUrl::from_json({{"authenticated", true}}));
    EXPECT_FALSE(ServiceNewsBlur::StreamsList::from_json(
        {{"authenticated", true}, {"feeds", {{"1", {{"id", 1}}}, {"2", {{"id", "2"}}}}}}))
        << "one feed with its id as text";
    EXPECT_FALSE(ServiceNewsBlur::StreamsList::from_json(
        {{"authenticated", true}, {"feeds", {{"1", {{"id", 1}, {"active", 1}}}}}}));
}

TEST(ServiceNewsBlurRecords, AProfileNeedsNothingButTakesItsTypesStrictly) {
    auto recorded = ServiceNewsBlur::UserInfo::from_json(test::NewsBlurServer::document("profile.json"));
    ASSERT_TRUE(recorded) << recorded.error().detail;
    EXPECT_EQ(recorded->user_id, 42);
    EXPECT_EQ(recorded->user_profile->username, "ann");

    auto bare = ServiceNewsBlur::UserInfo::from_json(nlohmann::json::object());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->user_id, std::nullopt);
    EXPECT_EQ(bare->user_profile, std::nullopt);
    EXPECT_FALSE(ServiceNewsBlur::UserInfo::from_json({{"user_id", "42"}}));
    EXPECT_FALSE(ServiceNewsBlur::UserInfo::from_json({{"user_id", 42}, {"user_profile", {{"username", 7}}}}));
}

} // namespace
} // namespace tarvel
