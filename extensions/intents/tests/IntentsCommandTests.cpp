#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "extensions/readlater/CloudLater.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/UserDefaults.h"
#include "services/readlater/ReadLaterRecords.h"

namespace tarvel::intents {
namespace {

using nlohmann::json;
using platform::PropertyValue;

const cloud::ZoneId kCommandZone{std::string(ext::kReadLaterZone)};

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built command in this test's settings home (the environment is inherited) and waits for it to exit.
CommandRun runIntents(const std::vector<std::string>& words, const std::string& input = {}) {
    std::vector<const char*> argv{TARVEL_INTENTS_PROGRAM};
    for (const auto& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process =
        g_subprocess_newv(argv.data(),
                          GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                           G_SUBPROCESS_FLAGS_STDERR_PIPE),
                          &error);
    CommandRun run;
    if (!process) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    char* out = nullptr;
    char* err = nullptr;
    if (g_subprocess_communicate_utf8(process, input.c_str(), nullptr, &out, &err, &error)) {
        run.status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    } else {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_object_unref(process);
    return run;
}

json answerOf(const CommandRun& run) {
    EXPECT_TRUE(run.out.ends_with("\n")) << run.out;
    return json::parse(run.out, nullptr, false);
}

bool drainCommandWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

class IntentsCommandTest : public testing::Test {
protected:
    void SetUp() override {
        const auto path = cloud::Container::accountPath();
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << R"({"status": 1, "userRecordName": "_0123456789abcdef0123456789abcdef"})";
        m_container = cloud::Container::create(std::string(ext::kReadLaterContainer));
        m_container->privateDatabase()->add(
            std::make_shared<cloud::ModifyZonesOperation>(std::vector{kCommandZone}, std::vector<cloud::ZoneId>{}));
        ASSERT_TRUE(drainCommandWorker());
    }

    std::map<std::string, services::RLItem> fetchItems(const std::vector<std::string>& links) {
        std::vector<cloud::RecordId> ids;
        for (const auto& link : links)
            ids.push_back({services::RLItem::recordName(link), kCommandZone});
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(ids);
        std::map<std::string, services::RLItem> found;
        operation->onRecordFetched = [&](const cloud::RecordId&, cloud::CloudResult<cloud::Record> record) {
            if (record)
                if (auto item = services::RLItem::read(*record); item.link)
                    found.emplace(*item.link, item);
        };
        m_container->privateDatabase()->add(operation);
        EXPECT_TRUE(drainCommandWorker());
        return found;
    }

    std::shared_ptr<cloud::Container> m_container;
};

TEST_F(IntentsCommandTest, SavedLinksCanBeReadBack) {
    const auto run = runIntents({"save", "https://x.org/a", "https://x.org/b"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(answerOf(run), json::parse(R"({"code": 4, "resolution": {"urls": [
        {"result": "success", "value": "https://x.org/a"}, {"result": "success", "value": "https://x.org/b"}]}})"));
    const auto items = fetchItems({"https://x.org/a", "https://x.org/b"});
    EXPECT_EQ(items.size(), 2u);
    for (const auto& [link, item] : items)
        EXPECT_EQ(item.siteName(kCommandZone), services::RLStream::recordName("x.org")) << link;

    const auto piped = runIntents({"save", "-"}, "https://x.org/c\r\n\nhttps://x.org/d\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(answerOf(piped)["code"], 4);
    EXPECT_EQ(fetchItems({"https://x.org/c", "https://x.org/d"}).size(), 2u);
}

TEST_F(IntentsCommandTest, NothingToSaveAnswersWithItsOwnCode) {
    const auto none = runIntents({"save"});
    EXPECT_EQ(none.status, 100);
    EXPECT_EQ(none.out, R"({"code":100,"resolution":{"urls":[{"result":"notRequired"}]}})"
                        "\n");

    const auto others = runIntents({"save", "ftp://x.org/a", "file:///etc/passwd"});
    EXPECT_EQ(others.status, 100);
    EXPECT_EQ(answerOf(others)["code"], 100);
    EXPECT_TRUE(fetchItems({"ftp://x.org/a", "file:///etc/passwd"}).empty());
}

TEST_F(IntentsCommandTest, ACommandLineItCannotServeExits64AndSaysWhy) {
    struct UsageCase {
        std::vector<std::string> words;
        std::string input;
        std::string errBegins;
    };
    const UsageCase cases[] = {
        {{"frobnicate"}, "", "Unhandled intent type: frobnicate\n"},
        {{}, "", "usage: tarvel-intents"},
        {{"save", "--force", "https://x.org/a"}, "", "usage: tarvel-intents save"},
        {{"widget-options", "colour"}, "", "usage: tarvel-intents widget-options"},
        {{"widget-default"}, "", "usage: tarvel-intents widget-options"},
        {{"save", "-"}, std::string(64 * 1024, 'h') + "\n", "The links on standard input are more than 64 KiB.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errBegins);
        const auto run = runIntents(c.words, c.input);
        EXPECT_EQ(run.status, 64);
        EXPECT_TRUE(run.err.starts_with(c.errBegins)) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(IntentsCommandTest, ListContentAndTagsAnswerFromTheSameStore) {
    ASSERT_EQ(runIntents({"save", "https://x.org/old"}).status, 0);
    ASSERT_EQ(runIntents({"save", "https://www.x.org/new"}).status, 0);
    const auto listed = runIntents({"list", "--state", "unread", "--host", "X.org", "--limit", "--max-items", "1"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const auto answer = answerOf(listed);
    ASSERT_EQ(answer["items"].size(), 1u) << listed.out;
    EXPECT_EQ(answer["items"][0]["url"], "https://www.x.org/new");
    EXPECT_EQ(answer["items"][0]["displayString"], "x.org/new");
    EXPECT_EQ(answer["resolution"]["host"], (json{{"result", "success"}, {"value", "X.org"}}));

    const std::string id = answer["items"][0]["identifier"];
    const auto content = runIntents({"content", id});
    EXPECT_EQ(content.status, 0);
    EXPECT_EQ(answerOf(content)["item"], (json{{"identifier", id}, {"displayString", ""}}))
        << "not downloaded yet: no content";

    EXPECT_EQ(runIntents({"tags"}).out, "{\"code\":4,\"tags\":[]}\n");
    ext::sharedGroupDefaults().set(PropertyValue::Array{"zeta", "Alpha"}, ext::kReadLaterTagsKey);
    EXPECT_EQ(answerOf(runIntents({"tags"})), json::parse(R"({"code": 4, "tags": ["zeta", "Alpha"]})"))
        << "in stored order";

    const auto bad = runIntents({"list", "--state", "read"});
    EXPECT_EQ(bad.status, 64);
    EXPECT_TRUE(bad.err.starts_with("usage: tarvel-intents list")) << bad.err;
}

TEST_F(IntentsCommandTest, WidgetOptionsAndDefaults) {
    const json all = {
        {"identifier", "all"}, {"displayString", "All"}, {"subtitle", "Display articles from all accounts"}};
    auto sections = [](json accounts, json feeds) {
        return json{{"code", 4},
                    {"sections",
                     {{{"title", nullptr}, {"options", json::array()}},
                      {{"title", "Accounts"}, {"options", accounts}},
                      {{"title", "Folders"}, {"options", json::array()}},
                      {{"title", "Searches"}, {"options", json::array()}},
                      {{"title", "Tags"}, {"options", json::array()}},
                      {{"title", "Feeds"}, {"options", feeds}}}}};
    };
    auto empty = sections(json::array(), json::array());
    empty["sections"][0]["options"].push_back(all);
    const auto bare = runIntents({"widget-options", "account"});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(answerOf(bare), empty);

    // "Local/1" comes last and is a prefix of "Local/12"'s rows, which stay titled by their own account.
    ext::sharedGroupDefaults().set(
        PropertyValue::Array{PropertyValue::Dictionary{{"id", "Local/12"}, {"title", "Twelve"}, {"type", "User"}},
                             PropertyValue::Dictionary{{"id", "Local/1"}, {"title", "One"}, {"type", "User"}}},
        "widget-users");
    ext::sharedGroupDefaults().set(
        PropertyValue::Array{
            PropertyValue::Dictionary{{"id", "Local/12/Feed/x"}, {"title", "x"}, {"type", "Feed"}},
            PropertyValue::Dictionary{{"id", "Local/1/Feed/y"}, {"title", "Y"}, {"type", "Feed"}},
            PropertyValue::Dictionary{{"id", "Cloud/7/Feed/w"}, {"title", "w"}, {"type", "Feed"}},
        },
        "widget-streams");
    auto listed = sections(json::parse(R"([
            {"identifier": "Local/12", "displayString": "Twelve", "subtitle": "Local"},
            {"identifier": "Local/1", "displayString": "One", "subtitle": "Local"}])"),
                           json::parse(R"j([
            {"identifier": "Cloud/7/Feed/w", "displayString": "w", "subtitle": "Feeds (Cloud Sync)", "type": "Feed"},
            {"identifier": "Local/12/Feed/x", "displayString": "x", "subtitle": "Twelve", "type": "Feed"},
            {"identifier": "Local/1/Feed/y", "displayString": "Y", "subtitle": "One", "type": "Feed"}])j"));
    listed["sections"][0]["options"].push_back(all);
    EXPECT_EQ(answerOf(runIntents({"widget-options", "account"})), listed);

    EXPECT_EQ(answerOf(runIntents({"widget-options", "font"})), json::parse(R"({"code": 4, "options": [
        {"identifier": "sf-default", "displayString": "System"}, {"identifier": "sf-rounded", "displayString": "Rounded"},
        {"identifier": "sf-serif", "displayString": "Serif"}, {"identifier": "sf-compact", "displayString": "Compact"}]})"));
    EXPECT_EQ(answerOf(runIntents({"widget-default", "font"})),
              json::parse(R"({"code": 4, "default": {"identifier": "sf-compact", "displayString": "Compact"}})"));
    EXPECT_EQ(answerOf(runIntents({"widget-default", "account"})), (json{{"code", 4}, {"default", all}}));
}

} // namespace
} // namespace tarvel::intents
