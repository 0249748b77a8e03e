#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/intents/GetReadLaterContentIntentHandler.h"
#include "extensions/intents/GetReadLaterIntentHandler.h"
#include "extensions/intents/testsupport/ReadLaterStore.h"
#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/text/MD5.h"

namespace tarvel::intents {
namespace {

using cloud::CloudError;
using cloud::CloudErrorCode;
using ItemState = GetReadLaterIntent::ItemState;

const cloud::ZoneId kQueryZone{std::string(ext::kReadLaterZone)};

// The number of token searches in a predicate tree.
int wordSearches(const cloud::Predicate& predicate) {
    const auto& node = predicate.node();
    int count = node.kind == cloud::Predicate::Kind::contains;
    for (const auto& child : node.children)
        count += wordSearches(child);
    return count;
}

// 60 saved articles, i = 0 (oldest) to 59: on three sites by i % 3; unread for i % 4 of 0 and 1, starred for 1
// and 2, neither for 3; "The apple harvest" for i % 5 == 0; tagged "work" for i % 6 == 0. Articles 55 and 58 have
// a link that is no URL, which no list shows.
class GetReadLaterIntentHandlerTest : public testing::Test {
protected:
    void SetUp() override {
        test::writeCloudAccount(1);
        m_container = cloud::Container::create(std::string(ext::kReadLaterContainer));
        m_plan = cloud::FaultPlan::create();
        m_container->privateDatabase()->installFaultPlan(m_plan);
        // A clean zone, also when the tests of this program share one settings home.
        ASSERT_TRUE(test::makeReadLaterZone(*m_container->privateDatabase()));
        std::vector<cloud::Record> records;
        for (int i = 0; i < 60; ++i) {
            const std::string site = "site" + std::to_string(i % 3) + ".example";
            cloud::Record record("RLItem", {name(i), kQueryZone});
            record.set("link", i == 55 || i == 58 ? "not a link" : "https://www." + site + "/" + std::to_string(i));
            record.set("publishedDate", 1.7e9 + i);
            record.set("stream", std::string(ext::kReadLaterZone) + "/Feed/" + md5(site));
            record.set("unread", std::int64_t{i % 4 < 2});
            record.set("starred", std::int64_t{i % 4 == 1 || i % 4 == 2});
            record.set("title", i % 5 == 0 ? "The apple harvest" : "Bread and butter " + std::to_string(i));
            if (i % 6 == 0)
                record.set("tags", std::vector<std::string>{"work"});
            records.push_back(std::move(record));
        }
        m_container->privateDatabase()->add(
            std::make_shared<cloud::ModifyRecordsOperation>(records, std::vector<cloud::RecordId>{}));
        ASSERT_TRUE(test::drainCloudWorker());
    }

    static std::string name(int i) { return md5("article " + std::to_string(i)); }

    ext::ReadLaterWriter::CloudMaker cloudMaker() {
        return [container = m_container] { return std::make_shared<ext::CloudLater>(container, kQueryZone); };
    }

    Response waitFor(const std::function<void(std::function<void(Response)>)>& handle) {
        std::optional<Response> answer;
        handle([&answer](Response response) { answer = std::move(response); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(test::drainCloudWorker());
        return answer.value_or(Response{-1});
    }

    Response list(const GetReadLaterIntent& intent) {
        GetReadLaterIntentHandler handler(cloudMaker());
        return waitFor([&](auto completion) { handler.handleGetReadLater(intent, std::move(completion)); });
    }

    // The article numbers of a list's items, in order.
    static std::vector<int> numbers(const Response& response) {
        std::vector<int> found;
        for (const auto& item : response.payload["items"]) {
            const std::string url = item["url"];
            found.push_back(std::stoi(url.substr(url.rfind('/') + 1)));
        }
        return found;
    }

    static std::vector<int> numbersWhere(const std::function<bool(int)>& keep) {
        std::vector<int> expected;
        for (int i = 59; i >= 0; --i)
            if (i != 55 && i != 58 && keep(i))
                expected.push_back(i);
        return expected;
    }

    // The saves' and queries' time-outs stand still.
    platform::ManualClock m_clock;
    platform::ClockOverride m_useClock{m_clock};
    std::shared_ptr<cloud::Container> m_container;
    std::shared_ptr<cloud::FaultPlan> m_plan;
};

TEST_F(GetReadLaterIntentHandlerTest, FiltersByStateWordsSiteAndTagNewestFirst) {
    struct FilterCase {
        const char* name;
        GetReadLaterIntent intent;
        std::function<bool(int)> keep;
    };
    const FilterCase cases[] = {
        {"nothing set", {}, [](int) { return true; }},
        {"all", {.state = ItemState::all}, [](int) { return true; }},
        {"unread", {.state = ItemState::unread}, [](int i) { return i % 4 < 2; }},
        {"starred", {.state = ItemState::starred}, [](int i) { return i % 4 == 1 || i % 4 == 2; }},
        {"archived", {.state = ItemState::archived}, [](int i) { return i % 4 == 3; }},
        {"a word", {.search = "the apple"}, [](int i) { return i % 5 == 0; }},
        {"a word, unread",
         {.state = ItemState::unread, .search = "apple"},
         [](int i) { return i % 5 == 0 && i % 4 < 2; }},
        {"blanks only", {.search = "  \n "}, [](int) { return true; }},
        {"a site in capitals with www.", {.host = "WWW.Site1.Example"}, [](int i) { return i % 3 == 1; }},
        {"a site", {.host = "site1.example"}, [](int i) { return i % 3 == 1; }},
        {"a site with blanks around it", {.host = " site1.example "}, [](int) { return false; }},
        {"a whole address", {.host = "https://site1.example/1"}, [](int) { return false; }},
        {"a tag with blanks around it", {.tag = " work "}, [](int i) { return i % 6 == 0; }},
        {"a tag of blanks", {.tag = "  "}, [](int) { return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = list(c.intent);
        EXPECT_EQ(response.code, 4);
        EXPECT_EQ(numbers(response), numbersWhere(c.keep));
    }
}

TEST_F(GetReadLaterIntentHandlerTest, StopWordsCompareExactlyAndBlanksSeparate) {
    struct WordCase {
        const char* search;
        int searches;
    };
    const WordCase cases[] = {{"the apple", 1},      {"The apple", 2}, {" \t ", 0},
                              {"apple  harvest", 2}, {"a an and", 0},  {"apple\nharvest", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(wordSearches(GetReadLaterIntentHandler::predicate({.search = c.search})), c.searches);
    }
    EXPECT_EQ(GetReadLaterIntentHandler::predicate({}).node().kind, cloud::Predicate::Kind::always);
}

TEST_F(GetReadLaterIntentHandlerTest, ALimitEndsThePagingNotThePage) {
    const auto unread = [](int i) { return i % 4 < 2; };
    auto firstUnread = numbersWhere(unread);
    firstUnread.resize(5);
    struct LimitCase {
        const char* name;
        GetReadLaterIntent intent;
        std::vector<int> expected;
    };
    const LimitCase cases[] = {
        {"limit 5 of 5", {.state = ItemState::unread, .limit = true, .maxItems = 5}, firstUnread},
        {"limit of 0: the first page",
         {.state = ItemState::unread, .limit = true, .maxItems = 0},
         numbersWhere(unread)},
        {"no limit", {.state = ItemState::unread, .limit = false, .maxItems = 5}, numbersWhere(unread)},
        {"a limit without a number", {.state = ItemState::unread, .limit = true}, numbersWhere(unread)},
        // The newest five hold two articles without a link, which do not count: a second page follows.
        {"across pages", {.limit = true, .maxItems = 5}, numbersWhere([](int) { return true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers(list(c.intent)), c.expected);
    }
}

TEST_F(GetReadLaterIntentHandlerTest, TheAccountAndTheNetworkDecideFirst) {
    m_plan->setNetworkOff(true);
    const auto offline = list({});
    EXPECT_EQ(offline.code, 100);
    EXPECT_FALSE(offline.payload.contains("items"));
    m_plan->setNetworkOff(false);

    m_plan->failNext(cloud::OperationKind::query, 1, CloudError::make(CloudErrorCode::networkUnavailable));
    EXPECT_EQ(list({}).code, 100);
    m_plan->failNext(cloud::OperationKind::query, 1, CloudError::make(CloudErrorCode::serviceUnavailable));
    EXPECT_EQ(list({}).code, 5);

    test::writeCloudAccount(3);
    EXPECT_EQ(list({}).code, 5);
    test::writeCloudAccount(2);
    EXPECT_EQ(list({}).code, 5);
}

TEST_F(GetReadLaterIntentHandlerTest, AnItemShowsTheBestTitleAndItsState) {
    const auto response = list({.limit = true, .maxItems = 1});
    ASSERT_EQ(response.payload["items"].size(), 1u);
    EXPECT_EQ(response.payload["items"][0], (nlohmann::ordered_json{{"identifier", name(59)},
                                                                    {"displayString", "Bread and butter 59"},
                                                                    {"url", "https://www.site2.example/59"},
                                                                    {"title", "Bread and butter 59"},
                                                                    {"unread", false},
                                                                    {"starred", false},
                                                                    {"archived", true}}));

    struct TitleCase {
        std::optional<std::string> title, fullTitle;
        std::string shown;
    };
    const TitleCase cases[] = {
        {"Own", "  Readable  ", "Readable"},
        {"  Own ", " \n", "Own"},
        {"", std::nullopt, "x.example/a?b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        cloud::Record record("RLItem", {"n", kQueryZone});
        record.set("link", "https://www.x.example/a?b");
        record.set("unread", std::int64_t{1});
        record.set("starred", std::int64_t{1});
        if (c.title)
            record.set("title", *c.title);
        if (c.fullTitle)
            record.set("fullTitle", *c.fullTitle);
        const auto item = readLaterItem(record);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->displayString, c.shown);
        EXPECT_EQ(item->title, c.shown);
        EXPECT_EQ(item->archived, false);
    }
}

TEST_F(GetReadLaterIntentHandlerTest, ContentPrefersTheReadablePageAndGivesPlainAddresses) {
    struct ContentCase {
        const char* name;
        std::optional<std::string> full, html;
        std::string content;
    };
    const ContentCase cases[] = {
        {"not downloaded yet", std::nullopt, "<tarvel-read-later />", ""},
        {"the readable page first", "<p>Full</p>", "<p>Own</p>", "<p>Full</p>"},
        {"a blank readable page", " \n ", "<p>Own</p>", "<p>Own</p>"},
        {"blanks before the placeholder are content", " <tarvel-read-later />", "<p>Own</p>", " <tarvel-read-later />"},
        {"image addresses", std::nullopt, R"(<img src="tarvel-https://i.example/a.png"> tarvel-http://t.example)",
         R"(<img src="https://i.example/a.png"> http://t.example)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud::Record record("RLItem", {"content-" + std::to_string(++n), kQueryZone});
        if (c.full)
            record.set("fullHtmlContent", *c.full);
        if (c.html)
            record.set("htmlContent", *c.html);
        m_container->privateDatabase()->add(
            std::make_shared<cloud::ModifyRecordsOperation>(std::vector{record}, std::vector<cloud::RecordId>{}));
        GetReadLaterContentIntentHandler handler(cloudMaker());
        const ReadLaterItem asked{.identifier = record.id().name, .displayString = "Asked", .unread = true};
        const auto response = waitFor([&](auto completion) {
            handler.handleGetReadLaterContent({asked, ReadLaterItem{.identifier = name(1)}}, std::move(completion));
        });
        EXPECT_EQ(response.code, 4);
        EXPECT_EQ(response.payload["item"]["identifier"], record.id().name) << "the first item asked";
        EXPECT_EQ(response.payload["item"]["displayString"], c.content);
        EXPECT_EQ(response.payload["item"]["unread"], true);
    }
}

TEST_F(GetReadLaterIntentHandlerTest, ContentTellsAMissingArticleFromAFailedFetch) {
    auto content = [&](std::vector<ReadLaterItem> items) {
        GetReadLaterContentIntentHandler handler(cloudMaker());
        return waitFor([&](auto completion) { handler.handleGetReadLaterContent(items, std::move(completion)); });
    };
    // An article that is not there is a failure of its own, never an empty article.
    const auto missing = content({{.identifier = md5("never saved")}});
    EXPECT_EQ(missing.code, 5);
    EXPECT_EQ(missing.reason, "no such article");
    EXPECT_FALSE(missing.payload.contains("item"));

    m_plan->failNext(cloud::OperationKind::fetchRecords, 1, CloudError::make(CloudErrorCode::networkUnavailable));
    EXPECT_EQ(content({{.identifier = name(1)}}).code, 5);
    m_plan->failNext(cloud::OperationKind::fetchRecords, 1, CloudError::make(CloudErrorCode::serverRejectedRequest));
    const auto rejected = content({{.identifier = name(1)}});
    EXPECT_EQ(rejected.code, 5);
    EXPECT_EQ(rejected.reason, "the record store failed (serverRejectedRequest)");
    EXPECT_EQ(content({}).reason, "no article given");
    test::writeCloudAccount(3);
    EXPECT_EQ(content({{.identifier = name(1)}}).code, 5);
}

TEST(GetReadLaterContentResolution, OneItemIsTakenSeveralAskToChooseNoneAsksForOne) {
    const ReadLaterItem a{.identifier = "a"}, b{.identifier = "b"}, c{.identifier = "c"};
    const auto one = GetReadLaterContentIntentHandler::resolveItem({a});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].result, ResolutionResult::success);
    const auto three = GetReadLaterContentIntentHandler::resolveItem({a, b, c});
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].result, ResolutionResult::disambiguation);
    EXPECT_EQ(three[0].options.size(), 3u);
    const auto none = GetReadLaterContentIntentHandler::resolveItem({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].result, ResolutionResult::needsValue);
}

} // namespace
} // namespace tarvel::intents
