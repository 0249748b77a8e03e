#include <string>
#include <string_view>
#include <unordered_set>

#include <gtest/gtest.h>

#include "services/greader/JSONMembers.h"
#include "services/greader/StreamItemIds.h"
#include "services/greader/SubscriptionList.h"
#include "services/greader/tests/Recordings.h"

namespace tarvel::services::greader {
namespace {

TEST(SubscriptionList, ReadsARecordedList) {
    auto list = SubscriptionList::decode(test::recordedReaderBody("030-subscription-list.json"));
    ASSERT_TRUE(list.has_value()) << list.error().detail;
    ASSERT_FALSE(list->subscriptions.empty());
    const auto& first = list->subscriptions.front();
    EXPECT_EQ(first.id, "feed/5");
    EXPECT_EQ(first.title, "Andrea Pappacoda - Blog");
    EXPECT_EQ(first.url, "http://127.0.0.1:8098/pappacoda.atom");
    EXPECT_EQ(first.htmlUrl, "https://andrea.pappacoda.it/blog/");
    ASSERT_TRUE(first.categories.has_value());
    ASSERT_EQ(first.categories->size(), 1u);
    EXPECT_EQ(first.categories->front().id, "user/-/label/Blogs");
    EXPECT_EQ(first.categories->front().title(), "Blogs");
}

TEST(SubscriptionList, OneBrokenSubscriptionFailsTheList) {
    struct Case {
        std::string_view answer;
        bool decodes;
        std::size_t count = 0;
    };
    const Case cases[] = {
        {R"({})", true},
        {R"({"subscriptions":null})", true},
        {R"({"subscriptions":[{"id":"feed/1","iconUrl":"x","categories":null}]})", true, 1},
        {R"({"subscriptions":[{"id":"feed/1"},{"title":"no id"}]})", false},
        {R"({"subscriptions":[{"id":"feed/1"},{"id":"feed/2","title":7}]})", false},
        {R"({"subscriptions":[{"id":"feed/1","categories":[{"label":"no id"}]}]})", false},
        {R"({"subscriptions":[{"id":"feed/1","categories":{"id":"user/-/label/A"}}]})", false},
        {R"({"subscriptions":{}})", false},
        {R"(Not Implemented!)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto list = SubscriptionList::decode(c.answer);
        ASSERT_EQ(list.has_value(), c.decodes);
        if (list)
            EXPECT_EQ(list->subscriptions.size(), c.count);
        else
            EXPECT_EQ(list.error().domain, kDecodingErrorDomain);
    }
}

TEST(Tagging, IsOneFolderPerIdTitledByItsLabelElseItsLastPiece) {
    const Tagging named{.id = "user/-/label/Tech", .label = "Technik"};
    const Tagging renamed{.id = "user/-/label/Tech", .label = "Tech", .type = "folder"};
    const Tagging bare{.id = "user/1005/label/News"};
    EXPECT_EQ(named, renamed);
    EXPECT_FALSE(named == bare);
    std::unordered_set<Tagging, TaggingHash> folders{named, renamed, bare};
    EXPECT_EQ(folders.size(), 2u);
    EXPECT_EQ(named.title(), "Technik");
    EXPECT_EQ(bare.title(), "News");
    EXPECT_EQ(Tagging{.id = "Plain"}.title(), "Plain");
}

TEST(StreamItemIds, ReadsRecordedPagesAndFailsOnABrokenRef) {
    auto page = StreamItemIds::decode(test::recordedReaderBody("035-items-ids-reading-list-n50-page1.json"));
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(page->itemRefs.size(), 50u);
    EXPECT_EQ(page->itemRefs.front().id, "1797484244424254") << "used as written";
    EXPECT_EQ(page->continuation, "1797484244226398");

    auto last = StreamItemIds::decode(test::recordedReaderBody("065-items-ids-label-tech-n10-page4.json"));
    ASSERT_TRUE(last.has_value()) << last.error().detail;
    EXPECT_TRUE(last->itemRefs.empty());
    EXPECT_EQ(last->continuation, std::nullopt);

    EXPECT_FALSE(StreamItemIds::decode(R"({"itemRefs":[{"id":"1"},{"id":2}]})").has_value());
    EXPECT_FALSE(StreamItemIds::decode(R"({"itemRefs":[{"id":"1"}],"continuation":5})").has_value());
}

} // namespace
} // namespace tarvel::services::greader
