#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sqlite3.h>

#include "extensions/intents/testsupport/ReadLaterStore.h"
#include "extensions/readlater/CloudLater.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/ApplicationId.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Version.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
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

// Runs the built command in this test's settings home (the environment is inherited, with `environment` over it)
// and iterates the main context until it exits, so that a stand-in on the bus can answer it meanwhile.
CommandRun runIntents(const std::vector<std::string>& words, const std::string& input = {},
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::vector<const char*> argv{TARVEL_INTENTS_PROGRAM};
    for (const auto& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    for (const auto& [name, value] : environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    CommandRun run;
    if (!process) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    GAsyncResult* result = nullptr;
    g_subprocess_communicate_utf8_async(
        process, input.c_str(), nullptr,
        +[](GObject*, GAsyncResult* finished, gpointer data) {
            *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(finished));
        },
        &result);
    while (!result) // the child's exit is sure to come
        g_main_context_iteration(nullptr, TRUE);
    char* out = nullptr;
    char* err = nullptr;
    if (g_subprocess_communicate_utf8_finish(process, result, &out, &err, &error)) {
        run.status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    } else {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_object_unref(result);
    g_object_unref(process);
    return run;
}

json answerOf(const CommandRun& run) {
    EXPECT_TRUE(run.out.ends_with("\n")) << run.out;
    return json::parse(run.out, nullptr, false);
}

// Stands in for the program of this settings home on the test's session bus: owns its name, exports
// org.freedesktop.Application at its path and notes each action it is asked to activate. Thread: main.
class ProgramStandIn final {
public:
    ProgramStandIn() {
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!m_bus)
            return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"(<node>
              <interface name="org.freedesktop.Application">
                <method name="ActivateAction">
                  <arg type="s" direction="in"/><arg type="av" direction="in"/><arg type="a{sv}" direction="in"/>
                </method>
              </interface></node>)",
                                                           nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer self) {
                const char* action = nullptr;
                GVariantIter* values = nullptr;
                g_variant_get(parameters, "(&sava{sv})", &action, &values, nullptr);
                std::string call = action;
                GVariant* value = nullptr;
                while (g_variant_iter_next(values, "v", &value)) {
                    if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa{sv})"))) {
                        const char* type = nullptr;
                        GVariant* info = nullptr;
                        g_variant_get(value, "(&s@a{sv})", &type, &info);
                        call += std::string(" ") + type;
                        GVariantIter keys;
                        g_variant_iter_init(&keys, info);
                        const char* key = nullptr;
                        GVariant* entry = nullptr;
                        while (g_variant_iter_next(&keys, "{&sv}", &key, &entry)) {
                            call += std::string(" ") + key + "=" +
                                    (g_variant_is_of_type(entry, G_VARIANT_TYPE_STRING)
                                         ? g_variant_get_string(entry, nullptr)
                                         : "?");
                            g_variant_unref(entry);
                        }
                        g_variant_unref(info);
                    }
                    g_variant_unref(value);
                }
                g_variant_iter_free(values);
                static_cast<ProgramStandIn*>(self)->m_calls.push_back(call);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        const std::string name = platform::currentApplicationId();
        m_registration = g_dbus_connection_register_object(m_bus, platform::applicationObjectPath(name).c_str(),
                                                           node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        m_owner = g_bus_own_name_on_connection(
            m_bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer self) { static_cast<ProgramStandIn*>(self)->m_owned = true; },
            nullptr, this, nullptr);
        EXPECT_TRUE(test::runMainUntil([this] { return m_owned; }));
    }
    ~ProgramStandIn() {
        if (m_owner)
            g_bus_unown_name(m_owner);
        if (m_registration)
            g_dbus_connection_unregister_object(m_bus, m_registration);
        if (m_bus)
            g_object_unref(m_bus);
    }
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    GDBusConnection* m_bus = nullptr;
    guint m_registration = 0;
    guint m_owner = 0;
    bool m_owned = false;
    std::vector<std::string> m_calls;
};

class IntentsCommandTest : public testing::Test {
protected:
    void SetUp() override {
        test::writeCloudAccount(1);
        m_container = cloud::Container::create(std::string(ext::kReadLaterContainer));
        ASSERT_TRUE(test::makeReadLaterZone(*m_container->privateDatabase()));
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
        EXPECT_TRUE(test::drainCloudWorker());
        return found;
    }

    std::shared_ptr<cloud::Container> m_container;
};

TEST_F(IntentsCommandTest, SavedLinksCanBeReadBack) {
    const auto run = runIntents({"save", "https://x.org/a", "https://x.org/b"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(answerOf(run), json::parse(R"({"code": 4, "resolution": {"urls": [
        {"result": "success", "value": "https://x.org/a", "outcome": "saved"},
        {"result": "success", "value": "https://x.org/b", "outcome": "saved"}]}})"));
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
    EXPECT_EQ(none.out, R"({"code":100,"reason":"no link given","resolution":{"urls":[{"result":"notRequired"}]}})"
                        "\n");
    EXPECT_EQ(none.err, "tarvel-intents: no link given\n");

    const auto others = runIntents({"save", "ftp://x.org/a", "file:///etc/passwd"});
    EXPECT_EQ(others.status, 100);
    EXPECT_EQ(answerOf(others)["code"], 100);
    EXPECT_EQ(answerOf(others)["reason"], "no http or https link");
    EXPECT_TRUE(fetchItems({"ftp://x.org/a", "file:///etc/passwd"}).empty());
}

TEST_F(IntentsCommandTest, ACommandLineItCannotServeExits64AndSaysWhy) {
    struct UsageCase {
        std::vector<std::string> words;
        std::string reason;
        std::string usageBegins;
    };
    const UsageCase cases[] = {
        {{"frobnicate"}, "Unhandled intent type: frobnicate", "usage: tarvel-intents SUBCOMMAND"},
        {{}, "no subcommand given", "usage: tarvel-intents SUBCOMMAND"},
        {{"save", "--force", "https://x.org/a"}, "unknown option --force", "usage: tarvel-intents save"},
        {{"list", "--state", "read"}, "no such state: read", "usage: tarvel-intents list"},
        {{"list", "--max-items", "two"}, "--max-items takes a number: two", "usage: tarvel-intents list"},
        {{"list", "--host"}, "--host takes a value", "usage: tarvel-intents list"},
        {{"content", "--raw"}, "the arguments are not what content takes", "usage: tarvel-intents content"},
        {{"content"}, "no article given", "usage: tarvel-intents content"},
        {{"open"}, "no article given", "usage: tarvel-intents open"},
        {{"open", "xyz"}, "not an article's id: xyz", "usage: tarvel-intents open"},
        {{"tags", "x"}, "tags takes no arguments", "usage: tarvel-intents tags"},
        {{"widget-options", "colour"},
         "widget-options takes account or font, not colour",
         "usage: tarvel-intents widget-options"},
        {{"widget-default"}, "widget-default takes account or font", "usage: tarvel-intents widget-options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto run = runIntents(c.words);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(answerOf(run), (json{{"code", 5}, {"reason", c.reason}}));
        EXPECT_TRUE(run.err.starts_with("tarvel-intents: " + c.reason + "\n" + c.usageBegins)) << run.err;
    }

    for (const std::vector<std::string>& help :
         std::vector<std::vector<std::string>>{{"--help"}, {"list", "--help"}, {"save", "https://x.org/a", "--help"}}) {
        const auto run = runIntents(help);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with("usage: tarvel-intents SUBCOMMAND")) << run.out;
    }
    EXPECT_TRUE(fetchItems({"https://x.org/a"}).empty()) << "help does nothing else";

    // On a German desktop the help reads in German, its second line still under the command's name; the answers,
    // which scripts and the browser extension read, stay as they are.
    const std::vector<std::pair<std::string, std::string>> german = {
        {"LANGUAGE", "de"}, {"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}};
    const auto help = runIntents({"--help"}, {}, german);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Aufruf: tarvel-intents SUBCOMMAND [ARGUMENTS]\n"
                                     "        tarvel-intents --help | --version\n"))
        << help.out;
    EXPECT_EQ(help.out.find("saves links"), std::string::npos) << help.out;
    const auto refused = runIntents({"frobnicate"}, {}, german);
    EXPECT_EQ(answerOf(refused), (json{{"code", 5}, {"reason", "Unhandled intent type: frobnicate"}}));

    const auto version = runIntents({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarvel-intents " + std::string(platform::kVersion) + "\n");
}

// Everything under a folder, so a test can tell that a command left nothing behind.
std::vector<std::string> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        files.push_back(entry.path().string());
    return files;
}

TEST_F(IntentsCommandTest, EachFailureAnswersItsReasonAndAReadCreatesNothing) {
    const auto store = cloud::Container::storePath(ext::kReadLaterContainer);
    const std::string link = "https://x.org/a";
    const std::string id = services::RLItem::recordName(link);
    struct FailureCase {
        std::string name;
        std::function<void()> arrange;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string reason;
    };
    const auto damage = [store](std::function<void(std::fstream&)> write) {
        return [store, write] {
            std::filesystem::remove(store.string() + "-wal");
            std::filesystem::remove(store.string() + "-shm");
            std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
            write(file);
        };
    };
    const FailureCase cases[] = {
        {"the zone not made",
         [] {
             const auto container = cloud::Container::create(std::string(ext::kReadLaterContainer));
             container->privateDatabase()->add(std::make_shared<cloud::ModifyZonesOperation>(
                 std::vector<cloud::ZoneId>{}, std::vector{kCommandZone}));
             ASSERT_TRUE(test::drainCloudWorker());
         },
         {},
         "no Read Later account in this home: add one in Tarvel"},
        {"not a database",
         damage([](std::fstream& file) { file << std::string(8192, 'x'); }),
         {},
         "the database is damaged"},
        {"its pages overwritten after the first",
         damage([store](std::fstream& file) {
             file.seekp(4096);
             file << std::string(std::filesystem::file_size(store) - 4096, '\xff');
         }),
         {},
         "the database is damaged"},
        {"a server named and no keyring to ask for its password",
         [] {
             std::ofstream(cloud::Container::accountPath(), std::ios::trunc)
                 << R"({"server": "http://127.0.0.1:9", "user": "reader"})";
         },
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
         "no keyring is running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto home = std::filesystem::path(std::getenv("TARVEL_HOME"));
        std::filesystem::remove_all(home);
        test::writeCloudAccount(1);
        m_container = cloud::Container::create(std::string(ext::kReadLaterContainer));
        ASSERT_TRUE(test::makeReadLaterZone(*m_container->privateDatabase()));
        ASSERT_EQ(runIntents({"save", link}).status, 0);
        m_container.reset(); // the store closed, so the case's damage is all a command meets
        ASSERT_TRUE(test::drainCloudWorker());
        c.arrange();
        for (const std::vector<std::string>& words :
             std::vector<std::vector<std::string>>{{"save", "https://x.org/b"}, {"list"}, {"content", id}}) {
            SCOPED_TRACE(words[0]);
            const auto run = runIntents(words, {}, c.environment);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(answerOf(run)["code"], 5);
            EXPECT_EQ(answerOf(run)["reason"], c.reason);
            EXPECT_EQ(run.err, "tarvel-intents: " + c.reason + "\n");
        }
    }

    // A home that is not there: the reads say so and leave it as it was, and so does a save.
    test::TempDir elsewhere;
    const auto missing = std::filesystem::path(elsewhere.path()) / "nowhere";
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"save", link}, {"list"}, {"content", id}, {"tags"}, {"widget-options", "account"}}) {
        SCOPED_TRACE(words[0]);
        const auto run = runIntents(words, {}, {{"TARVEL_HOME", missing.string()}});
        if (words[0] == "save" || words[0] == "list" || words[0] == "content") {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(answerOf(run)["reason"], "no Read Later account in this home: add one in Tarvel");
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
        }
        EXPECT_EQ(filesUnder(elsewhere.path()), std::vector<std::string>{}) << run.out;
    }
}

TEST_F(IntentsCommandTest, AReadOfAStoreWithoutItsAccountFileLeavesItUnmadeAndASaveMakesIt) {
    const std::string link = "https://x.org/a";
    ASSERT_EQ(runIntents({"save", link}).status, 0);
    m_container.reset();
    ASSERT_TRUE(test::drainCloudWorker());
    std::filesystem::remove(cloud::Container::accountPath());
    const auto listed = runIntents({"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(answerOf(listed)["items"].size(), 1u) << listed.out;
    const auto content = runIntents({"content", services::RLItem::recordName(link)});
    EXPECT_EQ(content.status, 0) << content.err;
    EXPECT_FALSE(std::filesystem::exists(cloud::Container::accountPath()));

    EXPECT_EQ(runIntents({"save", "https://x.org/b"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(cloud::Container::accountPath())) << "a save makes the store's user";
}

TEST_F(IntentsCommandTest, ASaveThatMeetsAStoreLockedByAnotherProgramSaysSo) {
    // Another program holds the write lock, as long as the save waits.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cloud::Container::storePath(ext::kReadLaterContainer).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto run = runIntents({"save", "https://x.org/locked"});
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(answerOf(run)["reason"], "the database is locked by another program");
    EXPECT_EQ(run.err, "tarvel-intents: the database is locked by another program\n");
}

// Every subcommand on a store another program holds the write lock of, then on one with 16 KiB of its middle
// overwritten. Under the lock the reads answer at once (the save's wait is the test above). On the damaged store
// nothing reports success from it, and a save writes nothing.
TEST_F(IntentsCommandTest, EverySubcommandOnALockedAndOnADamagedStore) {
    std::string links;
    for (int i = 0; i < 300; ++i) // records well past the file's first pages
        links += "https://fill.example/" + std::to_string(i) + "\n";
    ASSERT_EQ(runIntents({"save", "-"}, links).status, 0);
    const std::string id = services::RLItem::recordName("https://fill.example/7");
    m_container.reset();
    ASSERT_TRUE(test::drainCloudWorker());
    ProgramStandIn program;
    struct SubcommandCase {
        std::vector<std::string> words;
        bool readsStore;
    };
    const SubcommandCase cases[] = {
        {{"list"}, true},
        {{"list", "--host", "fill.example", "--max-items", "1"}, true},
        {{"content", id}, true},
        {{"tags"}, false},
        {{"widget-options", "account"}, false},
        {{"widget-default", "font"}, false},
        {{"open", id}, false},
    };
    const auto store = cloud::Container::storePath(ext::kReadLaterContainer);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; DELETE FROM records WHERE rowid = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE("locked: " + c.words[0]);
        const auto run = runIntents(c.words);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(answerOf(run).contains("reason")) << run.out;
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder); // the last connection: the log is folded into the file

    ASSERT_FALSE(std::filesystem::exists(store.string() + "-wal"));
    const auto size = std::filesystem::file_size(store);
    ASSERT_GT(size, 64u * 1024);
    {
        std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / 2 - 8 * 1024));
        file << std::string(16 * 1024, '\x5a');
    }
    const auto storeBytes = [&] {
        std::ifstream file(store, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string damaged = storeBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE("damaged: " + c.words[0]);
        const auto run = runIntents(c.words);
        if (c.readsStore) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(answerOf(run)["code"], 5);
            EXPECT_EQ(answerOf(run)["reason"], "the database is damaged");
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
        }
    }
    for (const std::vector<std::string>& save :
         std::vector<std::vector<std::string>>{{"save", "https://x.org/new"}, {"save", "-"}}) {
        SCOPED_TRACE(save.back());
        const auto run = runIntents(save, "https://x.org/piped\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(answerOf(run)["code"], 5);
        EXPECT_EQ(answerOf(run)["reason"], "the database is damaged");
        EXPECT_EQ(run.err, "tarvel-intents: the database is damaged\n");
    }
    EXPECT_FALSE(std::filesystem::exists(store.string() + "-wal") &&
                 std::filesystem::file_size(store.string() + "-wal") > 0)
        << "a save wrote into the damaged store";
    EXPECT_TRUE(storeBytes() == damaged) << "a save wrote into the damaged store";
}

TEST_F(IntentsCommandTest, SaveSaysWhatBecameOfEachLink) {
    const auto run =
        runIntents({"save", "ftp://x.org/a", "https://x.org/a", "HTTPS://x.org/B", "https://x.org/a", "https://X.Org/a",
                    "https://b\xC3\xBC"
                    "cher.example/\xC3\xA4 b",
                    "https://"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(answerOf(run), json::parse(R"({"code": 4, "resolution": {"urls": [
        {"result": "unsupported", "value": "ftp://x.org/a", "outcome": "skipped: not http or https"},
        {"result": "success", "value": "https://x.org/a", "outcome": "saved"},
        {"result": "success", "value": "HTTPS://x.org/B", "outcome": "saved", "saved": "https://x.org/B"},
        {"result": "success", "value": "https://x.org/a", "outcome": "skipped: already saved"},
        {"result": "success", "value": "https://X.Org/a", "outcome": "skipped: already saved"},
        {"result": "success", "value": "https://b\u00fccher.example/\u00e4 b", "outcome": "saved",
         "saved": "https://xn--bcher-kva.example/%C3%A4%20b"},
        {"result": "unsupported", "value": "https://", "outcome": "skipped: no host"}]}})"));
    const auto items = fetchItems({"https://x.org/a", "https://x.org/B", "https://xn--bcher-kva.example/%C3%A4%20b"});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.at("https://xn--bcher-kva.example/%C3%A4%20b").siteName(kCommandZone),
              services::RLStream::recordName("xn--bcher-kva.example"));

    // Ten thousand lines on standard input, as many as a script may pipe.
    std::string lines;
    std::vector<std::string> some;
    for (int i = 0; i < 10000; ++i) {
        lines += "https://many.example/" + std::to_string(i) + "\n";
        if (i % 2500 == 0)
            some.push_back("https://many.example/" + std::to_string(i));
    }
    const auto piped = runIntents({"save", "-"}, lines);
    EXPECT_EQ(piped.status, 0) << piped.err;
    const auto answer = answerOf(piped);
    EXPECT_EQ(answer["code"], 4);
    EXPECT_EQ(answer["resolution"]["urls"].size(), 10000u);
    EXPECT_EQ(fetchItems(some).size(), some.size());
}

TEST_F(IntentsCommandTest, ListContentAndTagsAnswerFromTheSameStore) {
    ASSERT_EQ(runIntents({"save", "https://x.org/old"}).status, 0);
    ASSERT_EQ(runIntents({"save", "https://www.x.org/new"}).status, 0);
    const auto listed = runIntents({"list", "--state", "unread", "--host", "X.org", "--max-items", "1"});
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
    const auto unknown = runIntents({"content", services::RLItem::recordName("https://x.org/never")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(answerOf(unknown)["reason"], "no such article");
    EXPECT_EQ(unknown.err, "tarvel-intents: no such article\n");

    EXPECT_EQ(runIntents({"tags"}).out, "{\"code\":4,\"tags\":[]}\n");
    ext::sharedGroupDefaults().set(PropertyValue::Array{"zeta", "Alpha"}, ext::kReadLaterTagsKey);
    EXPECT_EQ(answerOf(runIntents({"tags"})), json::parse(R"({"code": 4, "tags": ["zeta", "Alpha"]})"))
        << "in stored order";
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

TEST_F(IntentsCommandTest, OpenHandsTheArticleToTheRunningProgramOfThisHome) {
    ProgramStandIn program;
    const std::string id = services::RLItem::recordName("https://x.org/a");
    const auto opened = runIntents({"open", id});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(answerOf(opened),
              (json{{"code", 2},
                    {"userActivity",
                     {{"activityType", "com.tarvelapp.OpenReadLaterItem"},
                      {"title", "Open in Tarvel"},
                      {"userInfo", {{"id", id}}}}},
                    {"resolution",
                     {{"item", {{{"result", "success"}, {"value", {{"identifier", id}, {"displayString", ""}}}}}}}}}));
    EXPECT_EQ(program.calls(), std::vector<std::string>{"open-activity com.tarvelapp.OpenReadLaterItem id=" + id});

    // The id becomes part of a route: anything but a record name is refused before anything is sent.
    for (const std::string& refused : std::vector<std::string>{"../x", "0123456789ABCDEF0123456789ABCDEF", id + "0"}) {
        SCOPED_TRACE(refused);
        const auto run = runIntents({"open", refused});
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(answerOf(run), (json{{"code", 5}, {"reason", "not an article's id: " + refused}}));
    }
    EXPECT_EQ(program.calls().size(), 1u);
}

TEST_F(IntentsCommandTest, ASaveTellsTheRunningProgramOfThisHomeAndAFailedOneDoesNot) {
    ProgramStandIn program;
    EXPECT_EQ(runIntents({"save", "ftp://x.org/a"}).status, 100);
    EXPECT_TRUE(program.calls().empty());
    EXPECT_EQ(runIntents({"save", "https://x.org/told"}).status, 0);
    EXPECT_EQ(program.calls(), std::vector<std::string>{"read-later-changed"});
}

TEST_F(IntentsCommandTest, OpenWithNoProgramAndNoHandlerFailsAndSaysSo) {
    test::TempDir desktop; // no desktop entries, no handler of any scheme
    const auto run = runIntents({"open", services::RLItem::recordName("https://x.org/a")}, {},
                                {{"XDG_DATA_HOME", desktop.path()},
                                 {"XDG_DATA_DIRS", desktop.path()},
                                 {"XDG_CONFIG_HOME", desktop.path()},
                                 {"XDG_CONFIG_DIRS", desktop.path()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(answerOf(run)["code"], 5);
    EXPECT_EQ(answerOf(run)["reason"], "Tarvel is not running and no program opens its links");
    EXPECT_TRUE(run.err.starts_with("tarvel-intents: Tarvel is not running and no program opens its links\n"
                                    "No running Tarvel took the article"))
        << run.err;
}

TEST_F(IntentsCommandTest, OpenStartsTheProgramApartFromTheCaller) {
    // The desktop's handler of our scheme, a stand-in that notes where its standard streams go and stays running,
    // as the program would.
    test::TempDir desktop;
    const std::filesystem::path folder = desktop.path();
    std::filesystem::create_directories(folder / "applications");
    const auto script = folder / "standin.sh";
    const std::string noted = (folder / "out").string();
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=$(readlink /proc/$$/fd/1) err=$(readlink /proc/$$/fd/2)\n"
                             "session=$(cut -d' ' -f6 /proc/$$/stat)\n"
                             "printf '%s\\n' \"$out\" \"$err\" \"$session\" $$ > \""
                          << noted << ".new\"\nmv \"" << noted << ".new\" \"" << noted
                          << "\"\n"
                             "echo 'the program logs here'\n"
                             "exec sleep 600\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(folder / "applications" / "standin.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/tarvel5;\n";
    std::ofstream(folder / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/tarvel5=standin.desktop\n";

    const auto started = std::chrono::steady_clock::now();
    const auto run = runIntents({"open", services::RLItem::recordName("https://x.org/a")}, {},
                                {{"XDG_DATA_HOME", folder.string()},
                                 {"XDG_DATA_DIRS", folder.string()},
                                 {"XDG_CONFIG_HOME", folder.string()},
                                 {"XDG_CONFIG_DIRS", folder.string()}});
    // The answer is read to the end of its pipe, which only comes once no one else holds it open.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(answerOf(run)["code"], 2);

    ASSERT_TRUE(test::runMainUntil([&] { return std::filesystem::exists(folder / "out"); }));
    std::ifstream lines(noted);
    std::string out, err, session, pid;
    std::getline(lines, out);
    std::getline(lines, err);
    std::getline(lines, session);
    std::getline(lines, pid);
    EXPECT_EQ(out, "/dev/null");
    EXPECT_EQ(err, "/dev/null");
    EXPECT_EQ(session, pid) << "a session of its own";
    EXPECT_EQ(::kill(std::stoi(pid), SIGTERM), 0);
}

} // namespace
} // namespace tarvel::intents
