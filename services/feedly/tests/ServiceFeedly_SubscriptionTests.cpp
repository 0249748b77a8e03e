#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/feedly/ServiceFeedly_Subscription.h"
#include "services/feedly/testsupport/FeedlyServer.h"

namespace tarvel {
namespace {

template <typename Record> Result<std::vector<Record>> decodedList(const nlohmann::json& json) {
    return services::decodeListBody(json.dump(), &Record::from_json);
}

TEST(ServiceFeedlySubscription, RecordedListsDecode) {
    auto subscriptions = decodedList<ServiceFeedly::Subscription>(test::FeedlyServer::document("subscriptions.json"));
    ASSERT_TRUE(subscriptions) << subscriptions.error().detail;
    ASSERT_EQ(subscriptions->size(), 3u);
    EXPECT_EQ((*subscriptions)[0].website, "http://www.engadget.com");
    EXPECT_EQ((*subscriptions)[2].title, std::nullopt);

    auto collections = decodedList<ServiceFeedly::Tagging>(test::FeedlyServer::document("collections.json"));
    ASSERT_TRUE(collections) << collections.error().detail;
    ASSERT_EQ(collections->size(), 3u);
    EXPECT_EQ((*collections)[1].title(), "design") << "no label: the id's last piece";
    ASSERT_TRUE((*collections)[0].feeds);
    EXPECT_EQ((*collections)[0].feeds->front().id, "feed/http://feeds.engadget.com/weblogsinc/engadget");

    auto tags = decodedList<ServiceFeedly::Tag>(test::FeedlyServer::document("tags.json"));
    ASSERT_TRUE(tags) << tags.error().detail;
    EXPECT_EQ(tags->size(), 4u);
}

TEST(ServiceFeedlySubscription, OneBadElementFailsTheWholeList) {
    const nlohmann::json cases[] = {
        {{{"id", "feed/a"}}, {{"id", 5}}},
        {{{"id", "feed/a"}}, {{"title", "no id"}}},
        {{{"id", "feed/a"}}, {{"id", "feed/b"}, {"website", nullptr}, {"title", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dump());
        EXPECT_FALSE(decodedList<ServiceFeedly::Subscription>(c));
    }
    EXPECT_FALSE(ServiceFeedly::Tagging::from_json({{"id", "c"}, {"feeds", {{{"id", "feed/a"}}, {{"id", nullptr}}}}}));
    EXPECT_FALSE(decodedList<ServiceFeedly::Tag>(nlohmann::json::object())) << "an object where a list belongs";
}

TEST(ServiceFeedlySubscription, TitlesComeFromTheLabelElseTheIdsLastPiece) {
    struct TitleCase {
        nlohmann::json json;
        std::string title;
    };
    const TitleCase cases[] = {
        {{{"id", "user/u/tag/Read Later"}}, "Read Later"},
        {{{"id", "user/u/tag/x"}, {"label", ""}}, ""},
        {{{"id", "plain"}}, "plain"},
        {{{"id", "user/u/tag/"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.dump());
        EXPECT_EQ(ServiceFeedly::Tag::from_json(c.json)->title(), c.title);
        EXPECT_EQ(ServiceFeedly::Tagging::from_json(c.json)->title(), c.title);
    }
}

} // namespace
} // namespace tarvel
