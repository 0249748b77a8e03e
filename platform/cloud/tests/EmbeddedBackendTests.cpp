#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/QueryOperation.h"
#include "platform/cloud/tests/CloudTestSupport.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::cloud {
namespace {

using test::CloudStore;

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(EmbeddedBackend, TokensOlderThanThePrunedDeletionsAreExpired) {
    CloudStore store;
    store.makeZone();
    ASSERT_FALSE(store.modify({CloudStore::item("a", 1)}).error);
    const ChangeToken early = *store.changes(std::nullopt).finalToken;
    ASSERT_FALSE(store.modify({}, {CloudStore::id("a")}).error);
    const ChangeToken late = *store.changes(early).finalToken;

    // Deletions up to now are forgotten: a reader from before them would miss them.
    std::optional<CloudError> pruned = CloudError::make(CloudErrorCode::internalError);
    postToCloudWorker([&] { pruned = store.embedded->pruneTombstones(CloudStore::kZone, late.sequence); });
    ASSERT_TRUE(test::drainCloud());
    ASSERT_FALSE(pruned);
    EXPECT_EQ(store.changes(early).error->code, 21);
    EXPECT_FALSE(store.changes(late).error);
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

// The stored text is what other processes and older builds read: its exact form must not drift.
TEST(EmbeddedBackend, FieldsAreStoredInTheirExactTypedForm) {
    struct Case {
        const char* what;
        FieldValue value;
        std::string_view stored;
    };
    const Case cases[] = {
        {"plain text", std::string("https://example.com/a?b=1&c"), R"({"k":{"s":"https://example.com/a?b=1&c"}})"},
        {"quotes and controls", std::string("a\"b\\c\nd\x01\x7f"),
         "{\"k\":{\"s\":\"a\\\"b\\\\c\\u000ad\\u0001\x7f\"}}"},
        {"UTF-8 kept, a stray byte replaced", std::string("caf\xC3\xA9 \xFF!"),
         "{\"k\":{\"s\":\"caf\xC3\xA9 \xEF\xBF\xBD!\"}}"},
        {"integer", FieldValue(std::int64_t{-7}), R"({"k":{"i":-7}})"},
        {"number", FieldValue(1.7e9 + 0.25), R"({"k":{"d":1700000000.25}})"},
        {"list", FieldValue(std::vector<std::string>{"a", "\"b\""}), R"({"k":{"l":["a","\"b\""]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record record("Item", CloudStore::id("x"));
        record.set("k", c.value);
        EXPECT_EQ(encodeFields(record), c.stored);
    }
    Record two("Item", CloudStore::id("x"));
    two.set("b", std::int64_t{2});
    two.set("a", std::string("x"));
    EXPECT_EQ(encodeFields(two), R"({"a":{"s":"x"},"b":{"i":2}})");
}

// New records go in as made; only names already stored, earlier in this save too, are read back and merged.
TEST(EmbeddedBackend, OneSaveOfNewAndStoredRecordsMergesOnlyWhatWasStored) {
    CloudStore store;
    store.makeZone();
    Record first = CloudStore::item("a", 1, "Harbor notes");
    first.set("author", std::string("Ann"));
    ASSERT_FALSE(store.modify({first}).error);
    const ChangeToken since = *store.changes(std::nullopt).finalToken;

    Record read("RLItem", CloudStore::id("a"));
    read.set("unread", std::int64_t{0});
    Record madeB("RLItem", CloudStore::id("b"));
    madeB.set("title", std::string("First"));
    madeB.set("author", std::string("Bo"));
    Record renamedB("RLItem", CloudStore::id("b"));
    renamedB.set("title", std::string("Second"));
    auto outcome = store.modify({CloudStore::item("c", 3), read, madeB, renamedB});
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.saved.size(), 4u);
    EXPECT_EQ(outcome.saved[1].string("title"), "Harbor notes"); // the answer is the record as stored
    EXPECT_EQ(outcome.saved[3].string("author"), "Bo");

    auto a = store.fetch("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->integer("unread"), 0);
    EXPECT_EQ(a->string("author"), "Ann");
    EXPECT_EQ(a->changeTag(), outcome.saved[1].changeTag());
    auto b = store.fetch("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->string("title"), "Second");
    EXPECT_EQ(b->string("author"), "Bo");
    EXPECT_EQ(store.changes(since).changed, (std::vector<std::string>{"c", "a", "b"}));
    // The merged record is indexed with what it kept.
    const auto found = store.runQuery(std::make_shared<QueryOperation>(
        CloudStore::kZone, Query{.recordType = "RLItem", .predicate = Predicate::contains("harbor")}));
    EXPECT_EQ(found.names(), std::vector<std::string>{"a"});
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
        const pid_t child = test::spawnTestProcess(
            "EmbeddedBackendChild.DISABLED_SavesFiveHundredRecords",
            {"TARVEL_CLOUD_CHILD_STORE=" + storePath, std::string("TARVEL_CLOUD_CHILD_PREFIX=") + prefix});
        ASSERT_GT(child, 0);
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
