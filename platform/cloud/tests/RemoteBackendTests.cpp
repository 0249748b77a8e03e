#include <set>

#include <gtest/gtest.h>

#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/tests/CloudTestSupport.h"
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

} // namespace
} // namespace tarvel::cloud
