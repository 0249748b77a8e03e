#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/LinkRecords.h"
#include "extensions/readlater/ReadLaterWriter.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/MD5.h"
#include "services/readlater/ReadLaterRecords.h"

namespace tarvel::ext {
namespace {

using cloud::CloudError;
using cloud::CloudErrorCode;
using services::RLItem;
using services::RLStream;

const cloud::ZoneId kWriterZone{std::string(kReadLaterZone)};

bool drainWriterWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

// An attachment that answers at once with what it was given.
class FixedProvider final : public ItemProvider {
public:
    static std::shared_ptr<FixedProvider> url(std::optional<std::string> url) {
        auto made = std::make_shared<FixedProvider>();
        made->m_url = true;
        made->m_value = std::move(url);
        return made;
    }
    static std::shared_ptr<FixedProvider> text(std::optional<std::string> text) {
        auto made = std::make_shared<FixedProvider>();
        made->m_value = std::move(text);
        return made;
    }
    bool canLoadURL() const override { return m_url; }
    bool canLoadText() const override { return !m_url; }
    void loadURL(std::function<void(std::optional<std::string>)> completion) override { completion(m_value); }
    void loadText(std::function<void(std::optional<std::string>)> completion) override { completion(m_value); }

private:
    bool m_url = false;
    std::optional<std::string> m_value;
};

struct WriterReport {
    std::atomic<int> calls = 0;
    bool success = false;
    std::optional<std::string> message;
    platform::Semaphore done;
};

class ReadLaterWriterTest : public testing::Test {
protected:
    void SetUp() override {
        writeAccount(1);
        m_container = cloud::Container::create(std::string(kReadLaterContainer));
        m_plan = cloud::FaultPlan::create();
        m_container->privateDatabase()->installFaultPlan(m_plan);
    }

    static void writeAccount(int status) {
        const auto path = cloud::Container::accountPath();
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::trunc)
            << R"({"status": )" << status << R"(, "userRecordName": "_0123456789abcdef0123456789abcdef"})";
    }

    // The zone as the program's read-later account makes it when it first syncs.
    void makeZone() {
        auto operation =
            std::make_shared<cloud::ModifyZonesOperation>(std::vector{kWriterZone}, std::vector<cloud::ZoneId>{});
        m_container->privateDatabase()->add(operation);
        ASSERT_TRUE(drainWriterWorker());
    }

    std::shared_ptr<ReadLaterWriter> makeWriter(std::shared_ptr<ExtensionContext> context = nullptr) {
        return ReadLaterWriter::create(std::move(context), [container = m_container] {
            return std::make_shared<CloudLater>(container, kWriterZone);
        });
    }

    static ReadLaterWriter::Handler handlerFor(const std::shared_ptr<WriterReport>& report) {
        return [report](bool success, std::optional<std::string> message) {
            report->success = success;
            report->message = std::move(message);
            ++report->calls;
            report->done.signal();
        };
    }

    // Saves the link with a fresh writer and waits for its report; the worker is drained after it, so a second
    // report would be counted.
    std::shared_ptr<WriterReport> save(const std::string& link, std::optional<std::string> tag = std::nullopt) {
        auto report = std::make_shared<WriterReport>();
        auto writer = makeWriter();
        writer->setTag(std::move(tag));
        writer->setHandler(handlerFor(report));
        writer->save(link);
        EXPECT_TRUE(report->done.waitFor(std::chrono::seconds(30)));
        EXPECT_TRUE(drainWriterWorker());
        return report;
    }

    std::map<std::string, cloud::Record> fetch(const std::vector<std::string>& names) {
        std::vector<cloud::RecordId> ids;
        for (const auto& name : names)
            ids.push_back({name, kWriterZone});
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(ids);
        std::map<std::string, cloud::Record> found;
        operation->onRecordFetched = [&](const cloud::RecordId& id, cloud::CloudResult<cloud::Record> record) {
            if (record)
                found.emplace(id.name, std::move(*record));
        };
        m_container->privateDatabase()->add(operation);
        EXPECT_TRUE(drainWriterWorker());
        return found;
    }

    std::shared_ptr<cloud::Container> m_container;
    std::shared_ptr<cloud::FaultPlan> m_plan;
};

TEST_F(ReadLaterWriterTest, ALinkBecomesTheSiteAndTheArticleTheProgramReads) {
    makeZone();
    const double before = platform::secondsSince1970();
    auto first = save("https://www.example.com/a?b=1#c");
    auto second = save("http://example.com/b");
    EXPECT_EQ(first->calls, 1);
    EXPECT_TRUE(first->success);
    EXPECT_FALSE(first->message);
    EXPECT_TRUE(second->success);

    // The program names sites and articles by its own rule; the writer must meet it.
    const auto siteName = RLStream::recordName(RLStream::hostKey("www.example.com"));
    EXPECT_EQ(siteName, md5("example.com"));
    const auto firstName = RLItem::recordName("https://www.example.com/a?b=1#c");
    const auto secondName = RLItem::recordName("http://example.com/b");
    auto records = fetch({siteName, firstName, secondName});
    ASSERT_EQ(records.size(), 3u) << "two links of one site: one site record, two articles";

    const auto site = RLStream::read(records.at(siteName));
    EXPECT_EQ(records.at(siteName).type(), "RLStream");
    EXPECT_EQ(site.link, "http://example.com") << "the later save's scheme, the host without www.";
    EXPECT_EQ(site.title, "example.com");
    EXPECT_FALSE(site.url);

    const auto item = RLItem::read(records.at(firstName));
    EXPECT_EQ(records.at(firstName).type(), "RLItem");
    EXPECT_EQ(item.link, "https://www.example.com/a?b=1#c");
    EXPECT_EQ(item.siteName(kWriterZone), siteName) << "the program places the article in the site";
    EXPECT_EQ(item.unread, 1);
    EXPECT_EQ(item.starred, 0);
    EXPECT_EQ(item.htmlContent, std::string(RLItem::kPlaceholder));
    ASSERT_TRUE(item.publishedDate);
    EXPECT_GE(*item.publishedDate, before);
    EXPECT_LE(*item.publishedDate, platform::secondsSince1970());
    EXPECT_FALSE(item.tags) << "no tag chosen: the key is not set";
    EXPECT_FALSE(item.title || item.author || item.fullHtmlContent);
}

TEST_F(ReadLaterWriterTest, ASaveAgainResetsTheStateAndKeepsTheProgramsFields) {
    makeZone();
    const std::string link = "https://example.com/a";
    ASSERT_TRUE(save(link, "old")->success);
    // The program downloaded the page, and the user starred it and tagged it twice.
    cloud::Record done("RLItem", {RLItem::recordName(link), kWriterZone});
    done.set("title", "A page");
    done.set("starred", std::int64_t{1});
    done.set("unread", std::int64_t{0});
    done.set("htmlContent", "<p>Body</p>");
    done.set("tags", std::vector<std::string>{"old", "kept"});
    m_container->privateDatabase()->add(
        std::make_shared<cloud::ModifyRecordsOperation>(std::vector{done}, std::vector<cloud::RecordId>{}));
    ASSERT_TRUE(drainWriterWorker());

    ASSERT_TRUE(save(link, "new")->success);
    const auto item = RLItem::read(fetch({RLItem::recordName(link)}).begin()->second);
    EXPECT_EQ(item.title, "A page");
    EXPECT_EQ(item.unread, 1);
    EXPECT_EQ(item.starred, 0) << "a save again clears a star";
    EXPECT_EQ(item.htmlContent, std::string(RLItem::kPlaceholder));
    EXPECT_EQ(item.tags, std::vector<std::string>{"new"}) << "a chosen tag replaces the whole list";
}

TEST_F(ReadLaterWriterTest, AHostOfOnlyWwwIsAnEmptySite) {
    makeZone();
    ASSERT_TRUE(save("https://www./x")->success);
    const auto name = md5("");
    EXPECT_EQ(name, "d41d8cd98f00b204e9800998ecf8427e");
    auto records = fetch({name, RLItem::recordName("https://www./x")});
    ASSERT_EQ(records.size(), 2u);
    const auto site = RLStream::read(records.at(name));
    EXPECT_EQ(site.title, "");
    EXPECT_EQ(site.link, "https://");
    EXPECT_EQ(RLItem::read(records.at(RLItem::recordName("https://www./x"))).siteName(kWriterZone), name);
}

TEST_F(ReadLaterWriterTest, LinksThatAreNotHttpAreRefusedBeforeAnythingIsSent) {
    makeZone();
    const std::string longLink = "https://example.com/" + std::string(8 * 1024, 'a');
    for (const std::string link : {"ftp://example.com/a", "httpx://example.com/a", "http//example.com", "http://",
                                   "https://exa mple.com/", longLink.c_str()}) {
        SCOPED_TRACE(link.substr(0, 40));
        auto report = std::make_shared<WriterReport>();
        std::vector<std::string> told;
        auto writer = makeWriter();
        writer->setURLHandler([&](const std::string& url) { told.push_back(url); });
        writer->setHandler(handlerFor(report));
        writer->save(link);
        ASSERT_TRUE(drainWriterWorker());
        EXPECT_EQ(told, std::vector<std::string>{link}) << "told once, before the checks";
        EXPECT_EQ(report->calls, 1);
        EXPECT_FALSE(report->success);
        EXPECT_EQ(report->message, "No valid URL was provided.");
        EXPECT_TRUE(fetch({RLItem::recordName(link)}).empty());
    }
}

TEST_F(ReadLaterWriterTest, TheContextGivesTheLastURLElseTheLastText) {
    makeZone();
    struct ContextCase {
        const char* name;
        std::vector<ExtensionItem> items;
        std::optional<std::string> saved; // none: refused with the message
    };
    const ContextCase cases[] = {
        {"nothing shared", {}, std::nullopt},
        {"an item without attachments", {ExtensionItem{}}, std::nullopt},
        {"a sentence", {{{FixedProvider::text("see this")}}}, std::nullopt},
        {"text that begins with http but is no URL", {{{FixedProvider::text("http is a protocol")}}}, std::nullopt},
        {"a URL that does not load",
         {{{FixedProvider::url(std::nullopt), FixedProvider::text("https://t.example/")}}},
         std::nullopt},
        {"a link as text", {{{FixedProvider::text("https://t.example/1")}}}, "https://t.example/1"},
        {"a link inside shared text",
         {{{FixedProvider::text("Look at this: https://t.example/4?a=1, nice (https://t.example/5).")}}},
         "https://t.example/4?a=1"},
        {"a link in parentheses, in capitals",
         {{{FixedProvider::text("(see HTTPS://t.example/6).")}}},
         "https://t.example/6"},
        {"a longer scheme in the text",
         {{{FixedProvider::text("shttp://t.example/ httpx://t.example/")}}},
         std::nullopt},
        {"the last URL over all items, before any text",
         {{{FixedProvider::url("https://u.example/1"), FixedProvider::text("https://t.example/2")}},
          {{FixedProvider::url("https://u.example/2")}},
          {{FixedProvider::text("https://t.example/3")}}},
         "https://u.example/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<ExtensionContext>(ExtensionContext{c.items});
        auto report = std::make_shared<WriterReport>();
        auto writer = makeWriter(context);
        writer->saveFromContext(handlerFor(report));
        ASSERT_TRUE(report->done.waitFor(std::chrono::seconds(30)));
        ASSERT_TRUE(drainWriterWorker());
        EXPECT_EQ(report->calls, 1);
        EXPECT_EQ(report->success, c.saved.has_value());
        if (c.saved) {
            EXPECT_EQ(fetch({RLItem::recordName(*c.saved)}).size(), 1u);
        } else {
            EXPECT_EQ(report->message, "No valid URL was provided.");
        }
    }
    EXPECT_TRUE(fetch({RLItem::recordName("https://u.example/1"), RLItem::recordName("https://t.example/3")}).empty())
        << "only the chosen link is saved";
}

TEST_F(ReadLaterWriterTest, TheAccountDecidesBeforeAnythingIsSent) {
    makeZone();
    struct AccountCase {
        int status;
        bool networkOff;
        const char* message;
    };
    const AccountCase cases[] = {
        {3, false,
         "Tarvel is not signed in to its sync server here: enter the server's user name and password in Tarvel (the "
         "account's settings, Sync Server), then try again."},
        {2, false, "Access to Cloud Sync denied."},
        {4, false, "Unable to save item."},
        {0, false, "Unable to save item."},
        {1, true, "No Internet connection."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        writeAccount(c.status);
        m_plan->setNetworkOff(c.networkOff);
        auto report = save("https://example.com/a");
        EXPECT_EQ(report->calls, 1);
        EXPECT_FALSE(report->success);
        EXPECT_EQ(report->message, c.message);
        m_plan->setNetworkOff(false);
        writeAccount(1);
        EXPECT_TRUE(fetch({md5("example.com")}).empty());
    }
}

TEST_F(ReadLaterWriterTest, EitherSaveFailingGivesItsMessageAndTheArticleFollowsOnlyASavedSite) {
    struct SaveCase {
        const char* name;
        bool failSite; // else the site goes and the article fails
        CloudError error;
        const char* message;
    };
    const SaveCase cases[] = {
        {"site over quota", true, CloudError::make(CloudErrorCode::quotaExceeded), "Not enough Cloud Sync storage."},
        {"article over quota", false, CloudError::make(CloudErrorCode::quotaExceeded),
         "Not enough Cloud Sync storage."},
        {"site offline", true, CloudError::make(CloudErrorCode::networkUnavailable), "No Internet connection."},
        {"article, a failing network", false, CloudError::make(CloudErrorCode::networkFailure), "Unable to save item."},
        {"site refused", true, CloudError::make(CloudErrorCode::serverRejectedRequest), "Unable to save item."},
    };
    makeZone();
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = "site" + std::to_string(++run) + ".example";
        const std::string link = "https://" + host + "/a";
        // The record's own error, as the store answers for one record of an operation.
        const cloud::RecordId failing{c.failSite ? md5(host) : RLItem::recordName(link), kWriterZone};
        if (!c.failSite)
            m_plan->failRecords(cloud::OperationKind::modifyRecords, {}); // the site's save goes through
        m_plan->failRecords(cloud::OperationKind::modifyRecords, {cloud::RecordError{failing, c.error.code, {}}});
        auto report = save(link);
        EXPECT_EQ(report->calls, 1);
        EXPECT_FALSE(report->success);
        EXPECT_EQ(report->message, c.message);
        auto records = fetch({md5(host), RLItem::recordName(link)});
        EXPECT_EQ(records.count(md5(host)), c.failSite ? 0u : 1u);
        EXPECT_EQ(records.count(RLItem::recordName(link)), 0u);
    }
}

TEST_F(ReadLaterWriterTest, AMissingZoneSaysTheAccountIsMissing) {
    auto report = save("https://example.com/a");
    EXPECT_EQ(report->calls, 1);
    EXPECT_FALSE(report->success);
    EXPECT_EQ(report->message, "No Read Later account in this home: add one in Tarvel (Accounts, Add Account…).");
}

TEST_F(ReadLaterWriterTest, ASchemeOrHostInCapitalsAndAHostBeyondASCIIAreSavedInTheirPlainForm) {
    makeZone();
    struct LinkCase {
        std::string given, saved;
    };
    const LinkCase cases[] = {
        {"HTTP://example.com/a", "http://example.com/a"},
        {"Https://Example.com/B?q=1#x", "https://example.com/B?q=1#x"},
        // Only the host has no case: the path, the query and a user name keep theirs.
        {"https://Upper.Example.net/X", "https://upper.example.net/X"},
        {"https://Reader@WWW.Example.net:8080/Q?A=B", "https://Reader@www.example.net:8080/Q?A=B"},
        {"https://b\xC3\xBC"
         "cher.example/\xC3\xA4",
         "https://xn--bcher-kva.example/%C3%A4"},
        {"https://user@b\xC3\xBC"
         "cher.example:8080/a b",
         "https://user@xn--bcher-kva.example:8080/a%20b"},
        {"https://example.com/%C3%A4", "https://example.com/%C3%A4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(normalizedLink(c.given), c.saved);
        ASSERT_TRUE(save(c.given)->success);
        const auto found = fetch({RLItem::recordName(c.saved)});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(RLItem::read(found.begin()->second).link, c.saved);
    }
}

TEST_F(ReadLaterWriterTest, AChosenTagLandsOnTheArticleAndOnceInTheSharedList) {
    makeZone();
    writeReadLaterTags({"zeta", "Work", "alpha"});
    ASSERT_TRUE(save("https://example.com/a", "Work")->success);
    EXPECT_EQ(readLaterTags(), (std::vector<std::string>{"alpha", "Work", "zeta"})) << "no second Work";
    ASSERT_TRUE(save("https://example.com/b", "work")->success);
    EXPECT_EQ(readLaterTags(), (std::vector<std::string>{"alpha", "work", "Work", "zeta"})) << "case makes a tag";
    EXPECT_EQ(RLItem::read(fetch({RLItem::recordName("https://example.com/b")}).begin()->second).tags,
              std::vector<std::string>{"work"});

    // Another program's value that is not a list of strings counts as empty.
    sharedGroupDefaults().set(platform::PropertyValue(platform::PropertyValue::Array{platform::PropertyValue(1)}),
                              kReadLaterTagsKey);
    EXPECT_TRUE(readLaterTags().empty());
    ASSERT_TRUE(save("https://example.com/c", "new")->success);
    EXPECT_EQ(readLaterTags(), std::vector<std::string>{"new"});

    auto tooLong = save("https://example.com/d", std::string(201, 't'));
    EXPECT_FALSE(tooLong->success);
    EXPECT_EQ(tooLong->message, "Unable to save item.");
    EXPECT_TRUE(fetch({RLItem::recordName("https://example.com/d")}).empty());
    EXPECT_TRUE(save("https://example.com/e", std::string(200, 't'))->success);
}

TEST_F(ReadLaterWriterTest, AWriterLetGoMidSaveStillReportsOnce) {
    makeZone();
    auto release = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([release] { release->wait(); }); // the account check waits behind it
    auto report = std::make_shared<WriterReport>();
    {
        auto writer = makeWriter();
        writer->setTag("kept");
        writer->setHandler(handlerFor(report));
        writer->save("https://example.com/a");
    }
    release->signal();
    ASSERT_TRUE(report->done.waitFor(std::chrono::seconds(30)));
    ASSERT_TRUE(drainWriterWorker());
    EXPECT_EQ(report->calls, 1);
    EXPECT_TRUE(report->success) << "the records went out, so that is the outcome";
    EXPECT_EQ(fetch({RLItem::recordName("https://example.com/a")}).size(), 1u);
    EXPECT_EQ(readLaterTags(), std::vector<std::string>{"kept"});

    // Let go while the shared item still loads: nothing was sent, and that is reported.
    auto pending = std::make_shared<std::function<void(std::optional<std::string>)>>();
    class HeldProvider final : public ItemProvider {
    public:
        explicit HeldProvider(std::shared_ptr<std::function<void(std::optional<std::string>)>> held)
            : m_held(std::move(held)) {}
        bool canLoadURL() const override { return true; }
        bool canLoadText() const override { return false; }
        void loadURL(std::function<void(std::optional<std::string>)> completion) override {
            *m_held = std::move(completion);
        }
        void loadText(std::function<void(std::optional<std::string>)>) override {}

    private:
        std::shared_ptr<std::function<void(std::optional<std::string>)>> m_held;
    };
    auto loading = std::make_shared<WriterReport>();
    {
        auto context = std::make_shared<ExtensionContext>();
        context->inputItems.push_back({{std::make_shared<HeldProvider>(pending)}});
        makeWriter(context)->saveFromContext(handlerFor(loading));
    }
    (*pending)("https://example.com/late");
    EXPECT_EQ(loading->calls, 1);
    EXPECT_FALSE(loading->success);
    EXPECT_EQ(loading->message, "Unable to save item.");
}

} // namespace
} // namespace tarvel::ext
