/*
 * Runs the handler's "save" action end to end against an embedded cloud store, then checks the
 * answer code, the JSON payload, the size of each save operation and the records left behind. A
 * test makes the zone, calls save(), which blocks until the answer has arrived and the cloud
 * worker is drained, and only then reads the counts or fetches records. Account state and faults
 * are set before the save, through the account file and the shared fault plan. The last test needs
 * no store: it feeds text streams straight to the link reader.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/intents/ReadLaterIntentHandler.h"
#include "extensions/intents/testsupport/ReadLaterStore.h"
#include "extensions/readlater/CloudLater.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/readlater/ReadLaterRecords.h"

namespace tarvel::intents {
namespace {

using cloud::CloudError;
using cloud::CloudErrorCode;
using services::RLItem;
using services::RLStream;

// Both sides use this one zone: the writer built in save() stores into it, and fetch() builds its
// record ids from it.
const cloud::ZoneId kSaveZone{std::string(ext::kReadLaterZone)};

// The embedded store as every process opens it, noting how many records each save operation reaches it with.
class CountingBackend final : public cloud::Backend {
public:
    // Opens the store by path, so a second backend built later finds the records and the zone that
    // an earlier one left.
    CountingBackend()
        : m_store(cloud::Container::storePath(ext::kReadLaterContainer), cloud::Container::accountPath()) {}

    // Returns a copy made under the lock, so a test can compare it without holding the lock.
    std::vector<std::size_t> saveSizes() const {
        std::lock_guard lock(m_lock);
        return m_saveSizes;
    }

    cloud::AccountState account() override { return m_store.account(); }
    cloud::CloudResult<cloud::ChangeToken> fetchZone(const cloud::ZoneId& zone) override {
        return m_store.fetchZone(zone);
    }
    cloud::CloudResult<cloud::ChangeToken> saveZone(const cloud::ZoneId& zone) override {
        return m_store.saveZone(zone);
    }
    std::optional<CloudError> deleteZone(const cloud::ZoneId& zone) override { return m_store.deleteZone(zone); }
    std::vector<cloud::CloudResult<cloud::Record>>
    fetchRecords(const std::vector<cloud::RecordId>& ids,
                 const std::optional<std::vector<std::string>>& desiredKeys) override {
        return m_store.fetchRecords(ids, desiredKeys);
    }
    cloud::CloudResult<cloud::ModifyOutcome> modifyRecords(const std::vector<cloud::Record>& saves,
                                                           const std::vector<cloud::RecordId>& deletes) override {
        {
            // The size is noted before the store answers, so an operation the store turns down
            // still counts. The lock is dropped before the call is forwarded and is never held
            // while the store works.
            std::lock_guard lock(m_lock);
            m_saveSizes.push_back(saves.size());
        }
        return m_store.modifyRecords(saves, deletes);
    }
    cloud::CloudResult<cloud::ChangePage> fetchChanges(const cloud::ZoneId& zone,
                                                       const std::optional<cloud::ChangeToken>& since,
                                                       const std::optional<std::vector<std::string>>& desiredKeys,
                                                       std::size_t pageSize) override {
        return m_store.fetchChanges(zone, since, desiredKeys, pageSize);
    }
    cloud::CloudResult<cloud::QueryPage> query(const cloud::ZoneId& zone, const cloud::Query& query,
                                               const std::optional<cloud::QueryCursor>& cursor,
                                               std::size_t limit) override {
        return m_store.query(zone, query, cursor, limit);
    }

private:
    cloud::EmbeddedBackend m_store;
    // Mutable so that the const saveSizes() can take it.
    mutable std::mutex m_lock;
    std::vector<std::size_t> m_saveSizes; // m_lock
};

class ReadLaterIntentHandlerTest : public testing::Test {
protected:
    // The account is written first, so the backend starts with state 1 whatever an earlier case
    // left there. Each call replaces the backend, container and plan together, which empties the
    // counts and drops pending faults. EachOutcomeHasItsCode relies on this when it calls SetUp()
    // again for each row.
    void SetUp() override {
        test::writeCloudAccount(1);
        m_backend = std::make_shared<CountingBackend>();
        m_container = cloud::Container::create(std::string(ext::kReadLaterContainer), m_backend);
        m_plan = cloud::FaultPlan::create();
        m_container->privateDatabase()->installFaultPlan(m_plan);
    }

    void makeZone() { ASSERT_TRUE(test::makeReadLaterZone(*m_container->privateDatabase())); }

    // Handles "save" with the arguments and waits for the answer on main.
    Response save(std::vector<std::string> arguments) {
        // The lambda holds its own reference to the container and builds a new writer each time
        // the handler asks for one.
        ReadLaterIntentHandler handler(
            [container = m_container] { return std::make_shared<ext::CloudLater>(container, kSaveZone); });
        // Two layers: the optional is empty until the callback runs, and the Result inside it may
        // itself hold an error.
        std::optional<Result<Response>> answer;
        handler.handle({"save", std::move(arguments), nullptr},
                       [&answer](Result<Response> result) { answer = std::move(result); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(test::drainCloudWorker());
        // With no answer, or an error, the code becomes -1, which no test expects, so the caller's
        // comparison fails and nothing empty is dereferenced.
        if (!answer || !*answer)
            return Response{-1};
        return **answer;
    }

    // Names without a record are left out of the map, so callers check its size to learn whether
    // all were there.
    std::map<std::string, cloud::Record> fetch(const std::vector<std::string>& names) {
        std::vector<cloud::RecordId> ids;
        for (const auto& name : names)
            ids.push_back({name, kSaveZone});
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(ids);
        std::map<std::string, cloud::Record> found;
        // Writes into a local by reference, so the worker has to be drained before the map is
        // returned.
        operation->onRecordFetched = [&](const cloud::RecordId& id, cloud::CloudResult<cloud::Record> record) {
            if (record)
                found.emplace(id.name, std::move(*record));
        };
        m_container->privateDatabase()->add(operation);
        EXPECT_TRUE(test::drainCloudWorker());
        return found;
    }

    // The saves' time-outs stand still: no answer here may depend on how fast the machine is.
    platform::ManualClock m_clock;
    // Declared after m_clock because it is built from it; members are destroyed in reverse, so the
    // override ends while the clock still exists.
    platform::ClockOverride m_useClock{m_clock};
    std::shared_ptr<CountingBackend> m_backend;
    std::shared_ptr<cloud::Container> m_container;
    // Shared with the private database, so a fault added after SetUp() still takes effect.
    std::shared_ptr<cloud::FaultPlan> m_plan;
};

// 450 links spread evenly over three sites, 150 each, with the index as the path so that no two
// are equal.
TEST_F(ReadLaterIntentHandlerTest, ALongListGoesInBatchesSitesFirstAndCarriesNoTags) {
    makeZone();
    // What the other extensions' tag settings say must not reach an intent's save.
    ext::writeReadLaterTags({"Work"});
    ext::sharedGroupDefaults().set(true, ext::kReadLaterChooseTagOnSavingKey);
    const std::string sites[] = {"https://a.example/", "https://www.b.example/", "http://c.example/"};
    std::vector<std::string> links;
    for (int i = 0; i < 450; ++i)
        links.push_back(sites[i % 3] + std::to_string(i));

    const auto response = save(links);
    EXPECT_EQ(response.code, 4);
    EXPECT_EQ(response.exitStatus(), 0);
    // The three site records travel in an operation of their own, then the 450 articles are split
    // at 400, leaving 50.
    EXPECT_EQ(m_backend->saveSizes(), (std::vector<std::size_t>{3, 400, 50}));
    ASSERT_EQ(response.payload["resolution"]["urls"].size(), 450u);
    // Index 449 lies in the second article batch, so this also shows that results keep the order
    // of the links across batches.
    EXPECT_EQ(response.payload["resolution"]["urls"][449],
              (nlohmann::ordered_json{{"result", "success"}, {"value", links[449]}, {"outcome", "saved"}}));

    std::vector<std::string> names;
    for (const auto& link : links)
        names.push_back(RLItem::recordName(link));
    const auto records = fetch(names);
    ASSERT_EQ(records.size(), 450u);
    for (const auto& [name, record] : records) {
        const auto item = RLItem::read(record);
        ASSERT_TRUE(item.link);
        EXPECT_EQ(name, RLItem::recordName(*item.link));
        EXPECT_FALSE(item.tags) << *item.link;
        EXPECT_EQ(item.unread, 1);
        EXPECT_EQ(item.starred, 0);
        EXPECT_EQ(item.htmlContent, std::string(RLItem::kPlaceholder));
    }
    const auto site = RLStream::read(fetch({RLStream::recordName("b.example")}).at(RLStream::recordName("b.example")));
    EXPECT_EQ(site.link, "https://b.example");
    EXPECT_EQ(site.title, "b.example");
    EXPECT_EQ(RLItem::read(records.at(RLItem::recordName(links[1]))).siteName(kSaveZone),
              RLStream::recordName("b.example"));
    // The save leaves the tag setting itself as it was.
    EXPECT_EQ(ext::readLaterTags(), std::vector<std::string>{"Work"});
}

// Four links give one site and two articles: the www and bare hosts share a site, the repeated
// link is stored once, and the mailto link gets no record yet does not change the code.
TEST_F(ReadLaterIntentHandlerTest, ASiteWithAndWithoutWwwAndALinkTwiceAreOneRecordEach) {
    makeZone();
    const auto response =
        save({"https://www.x.example/a", "https://x.example/b", "https://x.example/b", "mailto:a@x.example"});
    EXPECT_EQ(response.code, 4);
    EXPECT_EQ(m_backend->saveSizes(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(fetch({RLStream::recordName("x.example"), RLItem::recordName("https://www.x.example/a"),
                     RLItem::recordName("https://x.example/b")})
                  .size(),
              3u);
}

// As when each link is saved alone: the site's record ends as its last link made it, whatever came between.
TEST_F(ReadLaterIntentHandlerTest, ASiteGivenUnderBothSchemesKeepsItsLastLinksScheme) {
    makeZone();
    // In the first row the last y.example link repeats the first one. It adds no new article but
    // must still turn the site back to https after the http link. The second row runs on the same
    // store, so its http link has to overwrite the https left by the first.
    for (const auto& [links, siteLink] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"https://y.example/a", "http://www.y.example/b", "https://z.example/c", "https://y.example/a"},
              "https://y.example"},
             {{"https://y.example/a", "https://z.example/c", "http://y.example/d"}, "http://y.example"},
         }) {
        SCOPED_TRACE(siteLink);
        EXPECT_EQ(save(links).code, 4);
        const auto sites = fetch({RLStream::recordName("y.example"), RLStream::recordName("z.example")});
        // Fatal on purpose, since the at() calls below need both records.
        ASSERT_EQ(sites.size(), 2u);
        EXPECT_EQ(RLStream::read(sites.at(RLStream::recordName("y.example"))).link, siteLink);
        EXPECT_EQ(RLStream::read(sites.at(RLStream::recordName("z.example"))).link, "https://z.example");
    }
}

TEST_F(ReadLaterIntentHandlerTest, EachOutcomeHasItsCode) {
    makeZone();
    struct OutcomeCase {
        const char* name;
        std::vector<std::string> links;
        std::function<void()> arrange;
        int code;
        bool sends; // whether any save operation reaches the store
    };
    // Returns a function to be run later. It captures this and reads m_plan only when run, so the
    // fault lands in the plan that SetUp() has just made, not in the one present when the table is
    // built.
    const auto failFirst = [this](CloudErrorCode code) {
        return [this, code] { m_plan->failNext(cloud::OperationKind::modifyRecords, 1, CloudError::make(code)); };
    };
    // The two failRecords calls are used up in order, one per save operation: the empty list
    // covers the sites, the second rejects only the article ending in /2.
    const auto rejectSecondArticle = [this](int code) {
        return [this, code] {
            m_plan->failRecords(cloud::OperationKind::modifyRecords, {}); // the sites go through
            m_plan->failRecords(cloud::OperationKind::modifyRecords,
                                {cloud::RecordError{{RLItem::recordName("https://ok.example/2"), kSaveZone}, code}});
        };
    };
    // The last two rows differ only in the record error: 15 makes the whole answer 5, while 14
    // counts as saved and gives 4.
    const OutcomeCase cases[] = {
        {"no links", {}, nullptr, 100, false},
        {"only other schemes",
         {"ftp://ok.example/a", "file:///etc/hosts", "httpx://ok.example/a"},
         nullptr,
         100,
         false},
        {"no account", {"https://ok.example/1"}, [] { test::writeCloudAccount(3); }, 5, false},
        {"restricted", {"https://ok.example/1"}, [] { test::writeCloudAccount(2); }, 5, false},
        {"network off", {"https://ok.example/1"}, [this] { m_plan->setNetworkOff(true); }, 101, false},
        {"no network at the first batch",
         {"https://ok.example/1"},
         failFirst(CloudErrorCode::networkUnavailable),
         101,
         false},
        {"quota", {"https://ok.example/1"}, failFirst(CloudErrorCode::quotaExceeded), 5, false},
        {"a rejected article", {"https://ok.example/1", "https://ok.example/2"}, rejectSecondArticle(15), 5, true},
        {"an article already there",
         {"https://ok.example/1", "https://ok.example/2"},
         rejectSecondArticle(14),
         4,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh plan and count; the store and its zone stay
        // Must follow SetUp(), which would otherwise overwrite the account state and discard the
        // fault. Rows without a setup step hold an empty function, and calling that would throw.
        if (c.arrange)
            c.arrange();
        const auto response = save(c.links);
        EXPECT_EQ(response.code, c.code);
        EXPECT_EQ(!m_backend->saveSizes().empty(), c.sends);
        // No links at all still yields one entry, marked notRequired, rather than an empty array.
        if (c.links.empty()) {
            EXPECT_EQ(response.payload["resolution"]["urls"],
                      (nlohmann::ordered_json::array({{{"result", "notRequired"}}})));
        }
    }
}

TEST(ReadLaterIntentHandlerInput, LinksAreReadOneALineAndARunawayLineIsCut) {
    // Covers surrounding blanks, a carriage return, an empty line, a leading tab and a last line
    // without a newline; three links remain.
    std::istringstream lines(" https://a.example/1 \r\n\n\thttps://a.example/2\nhttps://a.example/3");
    EXPECT_EQ(ReadLaterIntentHandler::readLinks(lines),
              (std::vector<std::string>{"https://a.example/1", "https://a.example/2", "https://a.example/3"}));

    // A line of a megabyte is kept only past the bound a link may have, and the line after it is whole.
    std::istringstream runaway("https://a.example/" + std::string(1024 * 1024, 'a') + "\nhttps://a.example/4\n");
    const auto read = ReadLaterIntentHandler::readLinks(runaway);
    // Two entries, not more: the rest of the cut line is dropped and does not come back as links
    // of its own.
    ASSERT_EQ(read.size(), 2u);
    // Still over the limit after the cut, so the shortened text cannot pass for a link of valid
    // length.
    EXPECT_GT(read[0].size(), ext::ReadLaterWriter::kMaximumURLBytes);
    EXPECT_LE(read[0].size(), 4 * ext::ReadLaterWriter::kMaximumURLBytes);
    EXPECT_EQ(read[1], "https://a.example/4");
}

} // namespace
} // namespace tarvel::intents
