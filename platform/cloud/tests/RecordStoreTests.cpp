/*
 * Checks the contract that saving, fetching, deleting and reading changes must keep on either
 * store kind: merging by key, defaults, per-record errors, change tokens and missing zones. Each
 * test builds its own store and, apart from the one about missing zones, makes the zone before it
 * saves anything. Results are read back through a separate fetch or change read, so what was
 * really stored is checked and not just what the save reported.
 */
#include <gtest/gtest.h>

#include "platform/cloud/tests/CloudTestSupport.h"

namespace tarvel::cloud {
namespace {

using test::CloudStore;

// The behaviour every back end shares, run against the embedded store and a remote one on a loopback server.
class RecordStore : public ::testing::TestWithParam<test::StoreKind> {};

TEST_P(RecordStore, ChangedKeysSaveMergesIntoTheStoredRecord) {
    CloudStore store(GetParam());
    store.makeZone();
    Record first = CloudStore::item("a", 100, "Stored title");
    first.set("author", std::string("Ann"));
    ASSERT_FALSE(store.modify({first}).error);

    // A writer that knows only some keys: it changes "unread", sets "title" and then takes it back.
    Record second("RLItem", CloudStore::id("a"));
    // This record was not fetched first, so it holds nothing of the stored one. The save must
    // therefore work from the changed keys and must not replace the whole record.
    second.set("unread", std::int64_t{0});
    second.set("title", std::string("Not sent"));
    // Removing a key that was set on this copy withdraws the change. It does not ask the store to
    // delete the key, so the title saved earlier has to survive.
    second.remove("title");
    auto outcome = store.modify({second});
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.saved.size(), 1u);
    // The saved record handed back carries a change tag, though the one passed in had none.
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

// A first upload that arrives after another writer set the states keeps theirs, and fills only what is absent.
TEST_P(RecordStore, DefaultedKeysFillOnlyWhatTheStoredRecordLacks) {
    CloudStore store(GetParam());
    store.makeZone();
    Record marks("RLItem", CloudStore::id("a"));
    marks.set("unread", std::int64_t{0});
    marks.set("tags", std::vector<std::string>{"Work"});
    ASSERT_FALSE(store.modify({marks}).error);

    // Title is an ordinary change, while the three states are defaults. For "a" the title must be
    // written over whatever is stored, and each state applies only if its key is absent.
    auto upload = [](const std::string& name) {
        Record record("RLItem", CloudStore::id(name));
        record.set("title", std::string("Late"));
        record.setDefault("unread", std::int64_t{1});
        record.setDefault("starred", std::int64_t{0});
        record.setDefault("tags", std::vector<std::string>{});
        return record;
    };
    // One save covers both cases: "a" already has unread and tags, and "b" does not exist yet.
    ASSERT_FALSE(store.modify({upload("a"), upload("b")}).error);
    auto a = store.fetch("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->string("title"), "Late");
    EXPECT_EQ(a->integer("unread"), 0);
    // The default is an empty list, and a stored list must not be emptied by it.
    EXPECT_EQ(a->strings("tags"), std::vector<std::string>{"Work"});
    EXPECT_EQ(a->integer("starred"), 0); // absent before: filled
    auto b = store.fetch("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->integer("unread"), 1); // a new record takes every default

    // A key set after it was defaulted is a change again.
    Record changed = upload("a");
    // The later set wins over the default made in upload, so this 1 replaces the stored 0 that the
    // default left alone.
    changed.set("unread", std::int64_t{1});
    ASSERT_FALSE(store.modify({changed}).error);
    EXPECT_EQ(store.fetch("a")->integer("unread"), 1);
}

TEST_P(RecordStore, FetchGivesDesiredKeysOnlyAndUnknownIdsAsElevenPerRecord) {
    CloudStore store(GetParam());
    store.makeZone();
    ASSERT_FALSE(store.modify({CloudStore::item("a", 100, "Title")}).error);

    auto operation =
        std::make_shared<FetchRecordsOperation>(std::vector{CloudStore::id("a"), CloudStore::id("missing")});
    // The stored record has no extId. This separates a record that was found but has none of the
    // wanted fields from one that was not found.
    operation->desiredKeys = std::vector<std::string>{"extId"};
    std::map<std::string, CloudResult<Record>> perRecord;
    std::optional<CloudError> completion;
    std::size_t found = 0;
    // Called for the missing id too, with an error in place of the record, so both names end up in
    // the map.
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
    // The completion gives the found records and an error together. A caller that drops the
    // records on any error would lose "a".
    EXPECT_EQ(found, 1u);
    ASSERT_TRUE(completion);
    EXPECT_TRUE(completion->is(CloudErrorCode::partialFailure));
    ASSERT_NE(completion->errorFor(CloudStore::id("missing")), nullptr);
    // Code 11 is unknownItem, here reached through the overall error instead of the per-record
    // result.
    EXPECT_EQ(completion->errorFor(CloudStore::id("missing"))->code, 11);

    auto listed = store.fetch("a", std::vector<std::string>{"link", "unread"});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->fields().size(), 2u);
}

// The edits after the first token touch five records, some of them twice. Each must be reported
// once, at its latest change, as either changed or deleted.
TEST_P(RecordStore, ChangeFetchFromATokenReturnsExactlyTheLaterChanges) {
    CloudStore store(GetParam());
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
    // Record "d" was both made and deleted after the token. It is still reported as deleted,
    // although a reader holding that token has not seen it.
    ASSERT_FALSE(store.modify({}, {CloudStore::id("d"), CloudStore::id("e")}).error);
    ASSERT_FALSE(store.modify({CloudStore::item("e", 6)}).error); // deleted, then made again: a change only
    auto deleteAgain = store.modify({}, {CloudStore::id("b")});
    ASSERT_TRUE(deleteAgain.error);
    EXPECT_EQ(deleteAgain.perDelete.at("b")->code, 11); // already gone: reported, no second tombstone

    // With two changes to a page, the feed runs c and a, then the deletions of b and d, then e.
    auto later = store.changes(since, 2);
    ASSERT_TRUE(later.completed);
    EXPECT_FALSE(later.error);
    EXPECT_EQ(later.changed, (std::vector<std::string>{"c", "a", "e"}));
    EXPECT_EQ(later.deleted, (std::vector<std::string>{"b", "d"}));
    ASSERT_EQ(later.tokens.size(), 3u); // five changes in pages of two
    EXPECT_EQ(later.tokens.back(), *later.finalToken);

    // Each page's token resumes exactly after that page.
    auto resumed = store.changes(later.tokens[0], 400);
    // The first page held c and a, so its token leaves out just those two, even with a different
    // page size.
    EXPECT_EQ(resumed.changed, (std::vector<std::string>{"e"}));
    EXPECT_EQ(resumed.deleted, (std::vector<std::string>{"b", "d"}));

    auto nothing = store.changes(*later.finalToken);
    EXPECT_TRUE(nothing.changed.empty());
    EXPECT_TRUE(nothing.deleted.empty());
    // With nothing new the token stays equal, so a reader can keep using the one it has.
    EXPECT_EQ(nothing.finalToken, later.finalToken);
}

TEST_P(RecordStore, TokensOfAZoneMadeAgainAreExpired) {
    CloudStore store(GetParam());
    store.makeZone();
    ASSERT_FALSE(store.modify({CloudStore::item("a", 1)}).error);
    // The token is copied out of a temporary outcome, which is gone at the end of this statement.
    const ChangeToken early = *store.changes(std::nullopt).finalToken;
    ASSERT_FALSE(store.modify({}, {CloudStore::id("a")}).error);
    const ChangeToken late = *store.changes(early).finalToken;
    // Shows that the token works while its zone exists, so the failure below comes from making the
    // zone again and not from a bad token.
    EXPECT_FALSE(store.changes(late).error);

    ASSERT_FALSE(store.modifyZones({}, {CloudStore::kZone}));
    store.makeZone();
    // The new zone has the same name, but tokens belong to the zone they were issued for. Code 21,
    // changeTokenExpired, tells the reader to start over; an empty list of changes without it
    // would look like being up to date.
    auto recreated = store.changes(late);
    ASSERT_TRUE(recreated.error);
    EXPECT_EQ(recreated.error->code, 21);
    EXPECT_TRUE(recreated.changed.empty());
}

// Reading too: a record of a zone that is gone is not an absent record, which an update would take as done.
TEST_P(RecordStore, SavingIntoOrReadingFromAMissingZoneIsZoneNotFound) {
    // No zone is made here on purpose. The save must report the missing zone for the record itself
    // as well as for the whole operation.
    CloudStore store(GetParam());
    auto outcome = store.modify({CloudStore::item("a", 1)});
    ASSERT_FALSE(outcome.perRecord.at("a"));
    EXPECT_EQ(outcome.perRecord.at("a").error().code, 26);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorFor(CloudStore::id("a"))->code, 26);
    EXPECT_EQ(store.changes(std::nullopt).error->code, 26);

    auto fetch = std::make_shared<FetchRecordsOperation>(std::vector{CloudStore::id("a")});
    // Stays empty if the callback does not run and becomes 0 if a record is found, so neither can
    // pass for the expected 26.
    std::optional<int> code;
    fetch->onRecordFetched = [&](const RecordId&, CloudResult<Record> record) {
        code = record ? 0 : record.error().code;
    };
    store.database->add(fetch);
    ASSERT_TRUE(test::drainCloud());
    EXPECT_EQ(code, 26);
    store.makeZone();
    EXPECT_FALSE(store.fetch("a")); // made now: the record is merely absent
}

// Both kinds get the same expectations, so a change in one store's behaviour has to be matched in
// the other.
INSTANTIATE_TEST_SUITE_P(Backends, RecordStore, ::testing::Values(test::StoreKind::embedded, test::StoreKind::remote),
                         test::storeKindName);

} // namespace
} // namespace tarvel::cloud
