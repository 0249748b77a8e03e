#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/tests/CloudTestSupport.h"

extern char** environ;

namespace tarvel::cloud {
namespace {

using test::CloudStore;

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(EmbeddedBackend, ChangedKeysSaveMergesIntoTheStoredRecord) {
    CloudStore store;
    store.makeZone();
    Record first = CloudStore::item("a", 100, "Stored title");
    first.set("author", std::string("Ann"));
    ASSERT_FALSE(store.modify({first}).error);

    // A writer that knows only some keys: it changes "unread", sets "title" and then takes it back.
    Record second("RLItem", CloudStore::id("a"));
    second.set("unread", std::int64_t{0});
    second.set("title", std::string("Not sent"));
    second.remove("title");
    auto outcome = store.modify({second});
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.saved.size(), 1u);
    EXPECT_NE(outcome.saved[0].changeTag(), "");

    auto stored = store.fetch("a");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->integer("unread"), 0);
    EXPECT_EQ(stored->string("title"), "Stored title");
    EXPECT_EQ(stored->string("author"), "Ann");
    EXPECT_EQ(stored->string("link"), "https://example.com/a");
    EXPECT_NE(stored->changeTag(), "");
    EXPECT_TRUE(stored->changedKeys().empty()); // a fetched record sends nothing until it is changed
}

TEST(EmbeddedBackend, FetchGivesDesiredKeysOnlyAndUnknownIdsAsElevenPerRecord) {
    CloudStore store;
    store.makeZone();
    ASSERT_FALSE(store.modify({CloudStore::item("a", 100, "Title")}).error);

    auto operation =
        std::make_shared<FetchRecordsOperation>(std::vector{CloudStore::id("a"), CloudStore::id("missing")});
    operation->desiredKeys = std::vector<std::string>{"extId"};
    std::map<std::string, CloudResult<Record>> perRecord;
    std::optional<CloudError> completion;
    std::size_t found = 0;
    operation->onRecordFetched = [&](const RecordId& id, CloudResult<Record> record) {
        perRecord.insert_or_assign(id.name, std::move(record));
    };
    operation->onCompleted = [&](std::map<RecordId, Record> records, std::optional<CloudError> error) {
        found = records.size();
        completion = std::move(error);
    };
    store.database->add(operation);
    ASSERT_TRUE(test::drainCloud());

    ASSERT_TRUE(perRecord.at("a"));
    EXPECT_TRUE(perRecord.at("a")->fields().empty());
    EXPECT_EQ(perRecord.at("a")->type(), "RLItem");
    ASSERT_FALSE(perRecord.at("missing"));
    EXPECT_TRUE(perRecord.at("missing").error().is(CloudErrorCode::unknownItem));
    EXPECT_EQ(found, 1u);
    ASSERT_TRUE(completion);
    EXPECT_TRUE(completion->is(CloudErrorCode::partialFailure));
    ASSERT_NE(completion->errorFor(CloudStore::id("missing")), nullptr);
    EXPECT_EQ(completion->errorFor(CloudStore::id("missing"))->code, 11);

    auto listed = store.fetch("a", std::vector<std::string>{"link", "unread"});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->fields().size(), 2u);
}

TEST(EmbeddedBackend, ChangeFetchFromATokenReturnsExactlyTheLaterChanges) {
    CloudStore store;
    store.makeZone();
    ASSERT_FALSE(store.modify({CloudStore::item("a", 1), CloudStore::item("b", 2), CloudStore::item("e", 5)}).error);
    auto first = store.changes(std::nullopt);
    EXPECT_EQ(first.changed, (std::vector<std::string>{"a", "b", "e"}));
    EXPECT_TRUE(first.deleted.empty());
    ASSERT_TRUE(first.finalToken);
    const ChangeToken since = *first.finalToken;

    ASSERT_FALSE(store.modify({CloudStore::item("c", 3)}).error);
    ASSERT_FALSE(store.modify({CloudStore::item("a", 10)}, {CloudStore::id("b")}).error);
    ASSERT_FALSE(store.modify({CloudStore::item("d", 4)}).error);
    ASSERT_FALSE(store.modify({}, {CloudStore::id("d"), CloudStore::id("e")}).error);
    ASSERT_FALSE(store.modify({CloudStore::item("e", 6)}).error); // deleted, then made again: a change only
    auto deleteAgain = store.modify({}, {CloudStore::id("b")});
    ASSERT_TRUE(deleteAgain.error);
    EXPECT_EQ(deleteAgain.perDelete.at("b")->code, 11); // already gone: reported, no second tombstone

    auto later = store.changes(since, 2);
    ASSERT_TRUE(later.completed);
    EXPECT_FALSE(later.error);
    EXPECT_EQ(later.changed, (std::vector<std::string>{"c", "a", "e"}));
    EXPECT_EQ(later.deleted, (std::vector<std::string>{"b", "d"}));
    ASSERT_EQ(later.tokens.size(), 3u); // five changes in pages of two
    EXPECT_EQ(later.tokens.back(), *later.finalToken);

    // Each page's token resumes exactly after that page.
    auto resumed = store.changes(later.tokens[0], 400);
    EXPECT_EQ(resumed.changed, (std::vector<std::string>{"e"}));
    EXPECT_EQ(resumed.deleted, (std::vector<std::string>{"b", "d"}));

    auto nothing = store.changes(*later.finalToken);
    EXPECT_TRUE(nothing.changed.empty());
    EXPECT_TRUE(nothing.deleted.empty());
    EXPECT_EQ(nothing.finalToken, later.finalToken);
}

TEST(EmbeddedBackend, TokensThatNoLongerReadTheZoneAreExpired) {
    CloudStore store;
    store.makeZone();
    ASSERT_FALSE(store.modify({CloudStore::item("a", 1)}).error);
    const ChangeToken early = *store.changes(std::nullopt).finalToken;
    ASSERT_FALSE(store.modify({}, {CloudStore::id("a")}).error);
    const ChangeToken late = *store.changes(early).finalToken;

    // Deletions up to now are forgotten: a reader from before them would miss them.
    std::optional<CloudError> pruned = CloudError::make(CloudErrorCode::internalError);
    postToCloudWorker([&] { pruned = store.backend->pruneTombstones(CloudStore::kZone, late.sequence); });
    ASSERT_TRUE(test::drainCloud());
    ASSERT_FALSE(pruned);
    EXPECT_EQ(store.changes(early).error->code, 21);
    EXPECT_FALSE(store.changes(late).error);

    ASSERT_FALSE(store.modifyZones({}, {CloudStore::kZone}));
    store.makeZone();
    auto recreated = store.changes(late);
    ASSERT_TRUE(recreated.error);
    EXPECT_EQ(recreated.error->code, 21);
    EXPECT_TRUE(recreated.changed.empty());
}

TEST(EmbeddedBackend, SavingIntoAMissingZoneIsZoneNotFound) {
    CloudStore store;
    auto outcome = store.modify({CloudStore::item("a", 1)});
    ASSERT_FALSE(outcome.perRecord.at("a"));
    EXPECT_EQ(outcome.perRecord.at("a").error().code, 26);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorFor(CloudStore::id("a"))->code, 26);
    EXPECT_EQ(store.changes(std::nullopt).error->code, 26);
}

TEST(EmbeddedBackend, AccountFileDecidesUserAndStatus) {
    CloudStore store;
    auto userId = [&] {
        std::optional<RecordId> id;
        std::optional<CloudError> failure;
        store.container->userRecordId([&](std::optional<RecordId> given, std::optional<CloudError> error) {
            id = std::move(given);
            failure = std::move(error);
        });
        EXPECT_TRUE(test::drainCloud());
        return std::pair(id, failure);
    };
    auto status = [&] {
        AccountStatus seen = AccountStatus::available;
        store.container->accountStatus([&](AccountStatus given, std::optional<CloudError>) { seen = given; });
        EXPECT_TRUE(test::drainCloud());
        return seen;
    };

    auto [made, noError] = userId(); // the first use makes the user, once
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name.size(), 33u);
    EXPECT_EQ(made->name[0], '_');
    EXPECT_EQ(userId().first, made);
    EXPECT_EQ(status(), AccountStatus::available);

    const std::string other = "_" + std::string(32, 'b');
    writeFile(store.dir.path() / "account.json", R"({"status": 1, "userRecordName": ")" + other + R"("})");
    EXPECT_EQ(userId().first->name, other);

    writeFile(store.dir.path() / "account.json", R"({"status": 3, "userRecordName": ")" + other + R"("})");
    EXPECT_EQ(status(), AccountStatus::noAccount);
    EXPECT_EQ(userId().second->code, 9);
    store.makeZone();
    EXPECT_EQ(store.modify({CloudStore::item("a", 1)}).error->code, 9);

    // Written by hand or half-written by another process: wrong types are absent, never a crash.
    for (std::string_view broken : {R"({"status": "1", "userRecordName": 5})", "{not json", R"([1, 2])",
                                    R"({"status": 9, "userRecordName": "_short"})"}) {
        SCOPED_TRACE(broken);
        writeFile(store.dir.path() / "account.json", broken);
        EXPECT_EQ(status(), AccountStatus::couldNotDetermine);
        EXPECT_EQ(userId().second->code, 9);
    }
}

TEST(EmbeddedBackend, StoredFieldsOfTheWrongFormReadAsAbsent) {
    const auto fields = decodeFields(R"({"a": {"s": 5}, "b": {"i": "x"}, "c": {"l": ["ok", 3]}, "d": {"s": "fine"},
        "e": {"i": 18446744073709551615}, "f": {"d": 2}, "g": {"s": "x", "i": 1}, "h": "bare"})");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(std::get<std::string>(fields.at("d")), "fine");
    EXPECT_EQ(std::get<double>(fields.at("f")), 2.0);
    EXPECT_TRUE(decodeFields("{broken").empty());
    EXPECT_TRUE(decodeFields("[]").empty());
    EXPECT_TRUE(decodeFields(R"({"a": {"s": "x"}} trailing)").empty());
    // Spaced and escaped as another writer may have it: the same values.
    const auto spaced = decodeFields(R"( { "a" : { "s" : "x\"y\u00e9" } , "b" : { "d" : -1.5e3 } } )");
    EXPECT_EQ(std::get<std::string>(spaced.at("a")), "x\"y\xC3\xA9");
    EXPECT_EQ(std::get<double>(spaced.at("b")), -1500.0);

    Record record("Item", CloudStore::id("x"));
    record.set("text", std::string("caf\xC3\xA9 \xFF")); // the last byte is no UTF-8
    record.set("list", std::vector<std::string>{"a", "b"});
    record.set("count", std::int64_t{-7});
    record.set("escaped", std::string("quote \" backslash \\ newline \n bell \x07"));
    record.set("published", 1.7e9 + 0.123);
    const auto back = decodeFields(encodeFields(record));
    EXPECT_EQ(std::get<std::string>(back.at("text")).substr(0, 5), "caf\xC3\xA9");
    EXPECT_EQ(std::get<std::vector<std::string>>(back.at("list")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::get<std::int64_t>(back.at("count")), -7);
    EXPECT_EQ(back.at("escaped"), record.fields().at("escaped"));
    EXPECT_EQ(std::get<double>(back.at("published")), 1.7e9 + 0.123);
}

// Run only as a child of TwoProcessesSavingIntoOneZoneBothGetThrough, which names the store and the record prefix.
TEST(EmbeddedBackendChild, DISABLED_SavesFiveHundredRecords) {
    const char* path = std::getenv("TARVEL_CLOUD_CHILD_STORE");
    const char* prefix = std::getenv("TARVEL_CLOUD_CHILD_PREFIX");
    ASSERT_TRUE(path && prefix);
    const std::filesystem::path store(path);
    auto backend = std::make_shared<EmbeddedBackend>(store, store.parent_path() / "account.json");
    auto database = Container::create("child", backend)->privateDatabase();
    int failures = 0;
    int saved = 0;
    for (int batch = 0; batch < 50; ++batch) {
        std::vector<Record> records;
        for (int i = 0; i < 10; ++i)
            records.push_back(CloudStore::item(std::string(prefix) + std::to_string(batch * 10 + i), batch));
        auto operation = std::make_shared<ModifyRecordsOperation>(std::move(records), std::vector<RecordId>{});
        operation->onCompleted = [&](std::vector<Record> done, auto, std::optional<CloudError> error) {
            saved += static_cast<int>(done.size());
            failures += error ? 1 : 0;
        };
        database->add(operation);
    }
    ASSERT_TRUE(test::drainCloud());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(saved, 500);
}

TEST(EmbeddedBackend, TwoProcessesSavingIntoOneZoneBothGetThrough) {
    CloudStore store;
    store.makeZone();
    ASSERT_TRUE(store.fetch("none") == std::nullopt); // the account file exists before the children start

    const std::string storePath = (store.dir.path() / "store.sqlite").string();
    std::vector<pid_t> children;
    for (const char* prefix : {"left-", "right-"}) {
        std::vector<std::string> environment = {"TARVEL_CLOUD_CHILD_STORE=" + storePath,
                                                std::string("TARVEL_CLOUD_CHILD_PREFIX=") + prefix};
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=EmbeddedBackendChild.DISABLED_SavesFiveHundredRecords";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child); // bounded by the test's time-out
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    auto all = store.changes(std::nullopt, 400);
    EXPECT_FALSE(all.error);
    const std::set<std::string> names(all.changed.begin(), all.changed.end());
    EXPECT_EQ(all.changed.size(), 1000u);
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_EQ(all.finalToken->sequence, 1000u); // every save took its own sequence number
}

} // namespace
} // namespace tarvel::cloud
