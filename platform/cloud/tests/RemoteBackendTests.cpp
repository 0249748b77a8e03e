#include <cmath>
#include <ctime>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/tests/CloudTestSupport.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/FakeServer.h"

namespace tarvel::cloud {
namespace {

using test::CloudStore;
using test::CouchServer;

std::vector<Record> items(int from, int to, const std::string& title) {
    std::vector<Record> records;
    for (int i = from; i < to; ++i)
        records.push_back(CloudStore::item("item-" + std::to_string(i), i, title));
    return records;
}

TEST(RemoteBackend, NamesFollowTheServersRules) {
    EXPECT_EQ(RemoteBackend::databaseName("test.container", CloudStore::kZone),
              "tarvel_75a927e9ae7b53cdda0c3874a6da7317");
    for (std::string_view name : {"plain", "_reserved", "~tilde", "~_both", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RemoteBackend::recordName(RemoteBackend::documentId(name)), name);
        EXPECT_FALSE(RemoteBackend::documentId(name).starts_with('_'));
    }
}

TEST(RemoteBackend, ValuesAndNamesComeBackAsTheyWereSaved) {
    CloudStore store(test::StoreKind::remote);
    store.makeZone();
    Record record("Item", CloudStore::id("_user-like name"));
    record.set("big", std::int64_t{INT64_MAX}); // beyond what a JavaScript server keeps exactly as a number
    record.set("small", std::int64_t{-3});
    record.set("whole", 2.0); // a double that looks like an integer stays a double
    record.set("list", std::vector<std::string>{"a", "b"});
    record.set("text", std::string("caf\xC3\xA9"));
    ASSERT_FALSE(store.modify({record}).error);
    auto back = store.fetch("_user-like name");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fields(), record.fields());
    EXPECT_EQ(store.changes(std::nullopt).changed, (std::vector<std::string>{"_user-like name"}));
}

// The server dies on the third _bulk_docs of a save in operations of 400: the first two are stored, the third
// reports a network error and stores nothing, and saving again leaves every record once with its latest fields.
TEST(RemoteBackend, AServerThatDiesMidSaveLosesNothingAnswered) {
    CloudStore store(test::StoreKind::remote);
    store.makeZone();
    ASSERT_EQ(store.server.start({.dieOnBulkDocs = 3}), "");
    store.configureRemote(store.server.url());
    std::vector<std::optional<CloudError>> errors;
    for (int operation = 0; operation < 5; ++operation)
        errors.push_back(store.modify(items(operation * 400, operation * 400 + 400, "first")).error);
    EXPECT_FALSE(errors[0]);
    EXPECT_FALSE(errors[1]);
    ASSERT_TRUE(errors[2]);
    EXPECT_TRUE(errors[2]->is(CloudErrorCode::networkFailure) || errors[2]->is(CloudErrorCode::networkUnavailable));

    ASSERT_EQ(store.server.start(), "");
    store.configureRemote(store.server.url());
    auto all = store.changes(std::nullopt, 400);
    ASSERT_FALSE(all.error);
    EXPECT_EQ(all.changed.size(), 800u);
    const std::set<std::string> stored(all.changed.begin(), all.changed.end());
    EXPECT_TRUE(stored.contains("item-0") && stored.contains("item-799") && !stored.contains("item-800"));

    for (int operation = 2; operation < 5; ++operation)
        ASSERT_FALSE(store.modify(items(operation * 400, operation * 400 + 400, "latest")).error);
    auto again = store.changes(std::nullopt, 400);
    ASSERT_FALSE(again.error);
    EXPECT_EQ(again.changed.size(), 2000u);
    EXPECT_EQ(std::set<std::string>(again.changed.begin(), again.changed.end()).size(), 2000u);
    EXPECT_EQ(store.fetch("item-0")->string("title"), "first");
    EXPECT_EQ(store.fetch("item-1999")->string("title"), "latest");
}

// A reader whose server dies after the second page keeps that page's token, and reads the rest once from it.
TEST(RemoteBackend, AChangeFetchCutShortResumesFromItsLastToken) {
    CloudStore store(test::StoreKind::remote);
    store.makeZone();
    for (int operation = 0; operation < 5; ++operation)
        ASSERT_FALSE(store.modify(items(operation * 400, operation * 400 + 400, "t")).error);

    ASSERT_EQ(store.server.start({.dieAfterChangesPage = 2}), "");
    store.configureRemote(store.server.url());
    CloudStore reader(test::StoreKind::embedded); // a second client, on the same server
    auto remote =
        std::make_shared<RemoteBackend>("test.container", reader.dir.path() / "account.json", reader.keychain);
    reader.configureRemote(store.server.url());
    reader.database = Container::create("test.container", remote)->privateDatabase();

    auto cut = reader.changes(std::nullopt, 400);
    ASSERT_TRUE(cut.error);
    EXPECT_TRUE(cut.error->is(CloudErrorCode::networkFailure) || cut.error->is(CloudErrorCode::networkUnavailable));
    ASSERT_EQ(cut.tokens.size(), 2u);
    EXPECT_EQ(cut.changed.size(), 800u);
    EXPECT_FALSE(cut.finalToken);

    ASSERT_EQ(store.server.start(), "");
    reader.configureRemote(store.server.url());
    auto rest = reader.changes(cut.tokens.back(), 400);
    ASSERT_FALSE(rest.error);
    EXPECT_EQ(rest.changed.size(), 1200u);
    std::set<std::string> seen(cut.changed.begin(), cut.changed.end());
    seen.insert(rest.changed.begin(), rest.changed.end());
    EXPECT_EQ(seen.size(), 2000u); // each record once
}

// A query's later pages come from the zone read once for its first page, not from a read of the whole zone each.
TEST(RemoteBackend, AQueryReadsTheZoneOnceForAllItsPages) {
    CloudStore store(test::StoreKind::remote);
    store.makeZone();
    for (int operation = 0; operation < 5; ++operation)
        ASSERT_FALSE(store.modify(items(operation * 400, operation * 400 + 400, "t")).error);
    auto remote = std::dynamic_pointer_cast<RemoteBackend>(store.backend);
    const auto before = remote->requestsSent();
    Query query{.recordType = "RLItem", .sort = SortDescriptor{"publishedDate", false}, .resultsLimit = 100};
    std::set<std::string> seen;
    std::optional<QueryCursor> cursor;
    int pages = 0;
    do {
        auto operation = cursor ? std::make_shared<QueryOperation>(*cursor)
                                : std::make_shared<QueryOperation>(CloudStore::kZone, query);
        auto page = store.runQuery(operation);
        ASSERT_FALSE(page.error);
        for (const auto& name : page.names())
            ASSERT_TRUE(seen.insert(name).second) << name;
        cursor = page.cursor;
        ++pages;
    } while (cursor && pages < 100);
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(pages, 20);
    // The zone's epoch and the changes since the first page's snapshot for each page, and the zone read once in
    // pages of 1,000; reading the zone for each page took 20 x 3 change-feed requests more.
    EXPECT_LE(remote->requestsSent() - before, static_cast<std::uint64_t>(2 * pages + 4));
}

// A remote store on a scripted server, for the answers a real server gives only under load or misconfiguration.
class RemoteOnScriptedServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.requireBasicAuth(CouchServer::kUser, CouchServer::kPassword);
        server.respond("GET", "/_session", json(R"({"ok": true, "userCtx": {"name": "ann", "roles": []}})"));
        server.respond("GET", kDatabase + "/_local/tarvel-zone",
                       json(R"({"_id": "_local/tarvel-zone", "epoch": "5"})"));
        use(server.url(""));
    }

    void use(const std::string& url) {
        store.configureRemote(url);
        backend = std::make_shared<RemoteBackend>("test.container", store.dir.path() / "account.json", store.keychain);
        store.container = Container::create("test.container", backend);
        store.database = store.container->privateDatabase();
    }

    static test::FakeServer::Response json(std::string body, int status = 200) {
        test::FakeServer::Response response;
        response.status = status;
        response.body = std::move(body);
        response.contentType = "application/json";
        return response;
    }

    // The _all_docs answer with one stored document "a" of these fields.
    static test::FakeServer::Response stored(const std::string& rev, const std::string& fields) {
        return json(R"({"rows": [{"key": "a", "id": "a", "value": {"rev": ")" + rev +
                    R"("}, "doc": {"_id": "a", "_rev": ")" + rev + R"(", "type": "RLItem", "fields": )" + fields +
                    "}}]}");
    }

    std::vector<test::FakeServer::Request> requestsTo(const std::string& path) const {
        std::vector<test::FakeServer::Request> found;
        for (auto& request : server.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    AccountStatus status(std::optional<CloudError>* error = nullptr) {
        AccountStatus seen = AccountStatus::available;
        store.container->accountStatus([&](AccountStatus given, std::optional<CloudError> failure) {
            seen = given;
            if (error)
                *error = std::move(failure);
        });
        EXPECT_TRUE(test::drainCloud());
        return seen;
    }

    std::optional<RecordId> userRecordId() {
        std::optional<RecordId> id;
        store.container->userRecordId([&](std::optional<RecordId> given, auto) { id = std::move(given); });
        EXPECT_TRUE(test::drainCloud());
        return id;
    }

    static inline const std::string kDatabase = "/tarvel_75a927e9ae7b53cdda0c3874a6da7317";
    test::FakeServer server;
    CloudStore store;
    std::shared_ptr<RemoteBackend> backend;
};

TEST_F(RemoteOnScriptedServer, AConflictIsReadMergedAndWrittenAgainKeepingBothWritersKeys) {
    // Between our read and our write another writer stores "starred"; our write of "unread" meets a 409.
    server.respondInTurn(
        "POST", kDatabase + "/_all_docs",
        {stored("1-a", R"({"title": {"s": "T"}})"), stored("2-b", R"({"title": {"s": "T"}, "starred": {"i": 1}})")});
    server.respondInTurn("POST", kDatabase + "/_bulk_docs",
                         {json(R"([{"id": "a", "error": "conflict", "reason": "Document update conflict"}])", 201),
                          json(R"([{"id": "a", "ok": true, "rev": "3-c"}])", 201)});
    Record mine = Record::stored("RLItem", CloudStore::id("a"), "1-a", {{"title", std::string("T")}}); // as fetched
    mine.set("unread", std::int64_t{0});
    auto outcome = store.modify({mine});
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.saved.size(), 1u);
    EXPECT_EQ(outcome.saved[0].changeTag(), "3-c");
    EXPECT_EQ(outcome.saved[0].integer("unread"), 0);
    EXPECT_EQ(outcome.saved[0].integer("starred"), 1);
    EXPECT_EQ(outcome.saved[0].string("title"), "T");

    const auto writes = requestsTo(kDatabase + "/_bulk_docs");
    ASSERT_EQ(writes.size(), 2u);
    const auto second = nlohmann::json::parse(writes[1].body)["docs"][0];
    EXPECT_EQ(second["_rev"], "2-b");
    EXPECT_EQ(second["fields"]["starred"]["i"], 1);
    EXPECT_EQ(second["fields"]["unread"]["i"], 0);
}

// A save that gives up is not done: 23 with a retry-after, which no caller counts as saved (14 would be).
TEST_F(RemoteOnScriptedServer, ConflictsThatNeverEndAreABusyZoneToTryAgain) {
    server.respond("POST", kDatabase + "/_all_docs", stored("1-a", "{}"));
    server.respond("POST", kDatabase + "/_bulk_docs", json(R"([{"id": "a", "error": "conflict"}])", 201));
    auto outcome = store.modify({CloudStore::item("a", 1)});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 2);
    const auto& failed = outcome.perRecord.at("a").error();
    EXPECT_EQ(failed.code, 23);
    EXPECT_EQ(failed.retryAfterSeconds(), RemoteBackend::kContendedRetrySeconds);
    // The first write, as a new document, met the stored one; then every merged write met another writer.
    EXPECT_EQ(requestsTo(kDatabase + "/_bulk_docs").size(),
              static_cast<std::size_t>(RemoteBackend::kWriteAttempts) + 1);
    EXPECT_EQ(requestsTo(kDatabase + "/_all_docs").size(), static_cast<std::size_t>(RemoteBackend::kWriteAttempts));
}

// However a server spells a document's conflict, its status 409 makes it one: read, merged and written again.
TEST_F(RemoteOnScriptedServer, ADocumentsStatus409IsAConflictWhateverItsBodySays) {
    const char* conflicts[] = {
        R"([{"id": "a", "error": "conflict", "reason": "Document update conflict"}])",
        R"([{"status": 409, "name": "conflict", "message": "Document update conflict", "error": true, "id": "a"}])",
        R"([{"id": "a", "status": 409, "error": "update_conflict"}])",
    };
    for (const char* conflict : conflicts) {
        SCOPED_TRACE(conflict);
        const auto writesBefore = requestsTo(kDatabase + "/_bulk_docs").size();
        server.respond("POST", kDatabase + "/_all_docs", stored("1-a", R"({"starred": {"i": 1}})"));
        server.respondInTurn("POST", kDatabase + "/_bulk_docs",
                             {json(conflict, 201), json(R"([{"id": "a", "ok": true, "rev": "2-b"}])", 201)});
        auto outcome = store.modify({CloudStore::item("a", 1)});
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(outcome.saved.at(0).changeTag(), "2-b");
        EXPECT_EQ(outcome.saved.at(0).integer("starred"), 0); // the blind write's own keys, merged over the stored
        EXPECT_EQ(requestsTo(kDatabase + "/_bulk_docs").size(), writesBefore + 2);
    }
}

TEST_F(RemoteOnScriptedServer, NewRecordsAreWrittenWithoutAReadFirst) {
    server.respond("POST", kDatabase + "/_bulk_docs",
                   json(R"([{"id": "a", "ok": true, "rev": "1-x"}, {"id": "~_b", "ok": true, "rev": "1-y"}])", 201));
    Record b("RLItem", CloudStore::id("_b"));
    b.set("title", std::string("B"));
    auto outcome = store.modify({CloudStore::item("a", 1), b});
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.perRecord.at("_b")->changeTag(), "1-y");
    EXPECT_TRUE(requestsTo(kDatabase + "/_all_docs").empty());
    const auto docs = nlohmann::json::parse(requestsTo(kDatabase + "/_bulk_docs").at(0).body)["docs"];
    EXPECT_FALSE(docs[0].contains("_rev"));
    EXPECT_EQ(docs[1]["_id"], "~_b");
}

TEST_F(RemoteOnScriptedServer, ServerAnswersBecomeThePlatformsCodes) {
    server.respond("POST", kDatabase + "/_all_docs", json(R"({"rows": [{"key": "a", "error": "not_found"},
        {"key": "b", "error": "not_found"}]})"));
    struct Case {
        int status;
        const char* retryAfter;
        int records;
        int code;
        std::optional<double> retryAfterSeconds;
        std::optional<std::string> description;
    };
    const Case cases[] = {
        {401, nullptr, 1, 9, {}, {}},  {403, nullptr, 1, 9, {}, {}},  {413, nullptr, 1, 27, {}, "record too large"},
        {413, nullptr, 2, 27, {}, {}}, // the request, not a record, is too large: the caller halves it
        {429, "2.5", 1, 7, 2.5, {}},   {429, nullptr, 1, 7, {}, {}},  {500, nullptr, 1, 6, {}, {}},
        {503, nullptr, 2, 6, {}, {}},  {400, nullptr, 1, 15, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " for " + std::to_string(c.records));
        auto response = json(R"({"error": "x", "reason": "y"})", c.status);
        if (c.retryAfter)
            response.headers.emplace_back("Retry-After", c.retryAfter);
        server.respond("POST", kDatabase + "/_bulk_docs", response);
        std::vector<Record> records = {CloudStore::item("a", 1)};
        if (c.records == 2)
            records.push_back(CloudStore::item("b", 2));
        auto outcome = store.modify(records);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->retryAfterSeconds(), c.retryAfterSeconds);
        EXPECT_EQ(outcome.error->serverErrorDescription(), c.description);
    }

    // A zone whose database is gone: 26 for each of its records.
    server.respond("POST", kDatabase + "/_all_docs", json(R"({"error": "not_found", "reason": "missing"})", 404));
    server.respond("POST", kDatabase + "/_bulk_docs", json(R"({"error": "not_found", "reason": "missing"})", 404));
    auto missing = store.modify({CloudStore::item("a", 1)});
    ASSERT_TRUE(missing.error);
    ASSERT_FALSE(missing.perRecord.at("a"));
    EXPECT_EQ(missing.perRecord.at("a").error().code, 26);
    auto missingFetched = Record::stored("RLItem", CloudStore::id("a"), "1-a", {});
    missingFetched.set("unread", std::int64_t{0});
    auto read = store.modify({missingFetched}, {CloudStore::id("b")});
    ASSERT_FALSE(read.perRecord.at("a"));
    EXPECT_EQ(read.perRecord.at("a").error().code, 26);
    EXPECT_EQ(read.perDelete.at("b")->code, 26);
}

// Retry-After as seconds or as an HTTP date in any of its three forms; a date past, or text of neither kind, is none.
TEST_F(RemoteOnScriptedServer, RetryAfterIsReadAsSecondsOrAsAnHTTPDate) {
    server.respond("POST", kDatabase + "/_all_docs", json(R"({"rows": [{"key": "a", "error": "not_found"}]})"));
    auto date = [](double offset, const char* format) {
        const std::time_t when = static_cast<std::time_t>(std::ceil(platform::secondsSince1970() + offset));
        std::tm parts{};
        gmtime_r(&when, &parts);
        char text[64];
        std::strftime(text, sizeof text, format, &parts);
        return std::string(text);
    };
    // A date 30 s ahead, read a moment later on a machine that may be busy: anything from 20 s on is that date.
    struct Case {
        std::string value;
        double least;
        double most;
    };
    const Case cases[] = {
        {"120", 120, 120},
        {date(30, "%a, %d %b %Y %H:%M:%S GMT"), 20, 31},
        {date(30, "%A, %d-%b-%y %H:%M:%S GMT"), 20, 31},
        {date(30, "%a %b %e %H:%M:%S %Y"), 20, 31},
        {date(-30, "%a, %d %b %Y %H:%M:%S GMT"), 0, 0},
        {date(30, "%a, %d %b %Y %H:%M:%S CET"), 0, 0},
        {"soon", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto response = json(R"({"error": "too_many_requests"})", 429);
        response.headers.emplace_back("Retry-After", c.value);
        server.respond("POST", kDatabase + "/_bulk_docs", response);
        auto outcome = store.modify({CloudStore::item("a", 1)});
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, 7);
        const double seconds = outcome.error->retryAfterSeconds().value_or(0);
        EXPECT_GE(seconds, c.least);
        EXPECT_LE(seconds, c.most);
    }
}

TEST_F(RemoteOnScriptedServer, AServerOutOfReachIsANetworkFailure) {
    const int closedPort = [] {
        test::FakeServer gone;
        return gone.port();
    }();
    use("http://127.0.0.1:" + std::to_string(closedPort));
    std::optional<CloudError> error;
    EXPECT_EQ(status(&error), AccountStatus::couldNotDetermine);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 4);
    auto outcome = store.modify({CloudStore::item("a", 1)});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 4); // not "signed out": the engine tries again later
}

TEST_F(RemoteOnScriptedServer, TheAccountFollowsTheFileTheKeychainAndTheSession) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(status(), AccountStatus::available);
    const auto user = userRecordId();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name.size(), 33u);
    EXPECT_EQ(user->name[0], '_');
    use(server.url(""));
    EXPECT_EQ(userRecordId(), user); // the same user on another machine, so the same record name

    // The server refuses the password: could not determine, and operations are refused as unauthenticated.
    store.configureRemote(server.url(""), CouchServer::kUser, "wrong password");
    std::optional<CloudError> error;
    EXPECT_EQ(status(&error), AccountStatus::couldNotDetermine);
    EXPECT_EQ(error->code, 9);
    store.makeZone();
    EXPECT_EQ(store.modify({CloudStore::item("a", 1)}).error->code, 9);

    // Another user on the same server is another record name; the session must name the user signed in.
    server.requireBasicAuth("bob", "pw");
    store.configureRemote(server.url(""), "bob", "pw");
    EXPECT_EQ(status(&error), AccountStatus::couldNotDetermine);
    server.respond("GET", "/_session", json(R"({"ok": true, "userCtx": {"name": "bob", "roles": []}})"));
    EXPECT_EQ(status(), AccountStatus::available);
    EXPECT_NE(userRecordId()->name, user->name);

    const auto requestsBefore = server.requests().size();
    struct Case {
        const char* what;
        std::string file;
        AccountStatus status;
    };
    const Case cases[] = {
        {"no account file", "", AccountStatus::noAccount},
        {"no server", R"({"user": "bob"})", AccountStatus::noAccount},
        {"no password in the keychain", R"({"server": "https://cloud.example.com", "user": "carol"})",
         AccountStatus::noAccount},
        {"plain http to another machine, unconfirmed", R"({"server": "http://cloud.example.com", "user": "bob"})",
         AccountStatus::couldNotDetermine},
        {"plain http to a name that only starts like this machine's address",
         R"({"server": "http://127.example.org", "user": "bob"})", AccountStatus::couldNotDetermine},
        {"plain http to a five-part address", R"({"server": "http://127.0.0.1.5", "user": "bob"})",
         AccountStatus::couldNotDetermine},
        {"credentials in the address", R"({"server": "https://bob:pw@cloud.example.com", "user": "bob"})",
         AccountStatus::couldNotDetermine},
        {"another scheme", R"({"server": "ftp://cloud.example.com", "user": "bob"})", AccountStatus::couldNotDetermine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(store.dir.path() / "account.json");
        if (!c.file.empty())
            std::ofstream(store.dir.path() / "account.json") << c.file;
        EXPECT_EQ(status(), c.status);
        EXPECT_FALSE(userRecordId());
    }
    EXPECT_EQ(server.requests().size(), requestsBefore); // none of them sent a request anywhere

    // A keyring that is running but locked is told apart from one out of reach: unlocking it is all it needs.
    store.configureRemote(server.url(""), "bob", "pw");
    store.keychain->setLocked(true);
    EXPECT_EQ(status(&error), AccountStatus::couldNotDetermine);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 9);
    EXPECT_TRUE(error->userInfo.contains(std::string(kKeyringLockedKey)));
    EXPECT_FALSE(error->userInfo.contains(std::string(kKeyringUnavailableKey)));
    store.keychain->setLocked(false);
    EXPECT_EQ(status(), AccountStatus::available);

    const std::string printed = testing::internal::GetCapturedStderr();
    for (const char* secret : {CouchServer::kPassword, "wrong password", "Authorization", "Basic "})
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
}

} // namespace
} // namespace tarvel::cloud
