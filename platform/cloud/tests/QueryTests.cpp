/*
 * Queries a seeded zone through both kinds of store and checks which records come back, in what
 * order and with which fields, then checks the tokenizer and the search index on their own. The
 * fixture saves its records in SetUp; run sends one query operation, and allPages keeps sending
 * operations made from the returned cursor until none comes back. Expected names are compared as
 * ordered lists, so each comparison checks delivery order as well as selection. Tests that change
 * the zone can do so freely, because gtest builds a new fixture, and with it a new store, for each
 * test.
 */
#include <set>

#include <gtest/gtest.h>

#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/Query.h"
#include "platform/cloud/tests/CloudTestSupport.h"

namespace tarvel::cloud {
namespace {

using test::CloudStore;
using test::QueryOutcome;
using Names = std::vector<std::string>;

// The record starts with no fields, while CloudStore::item fills in some of its own, so r4, i1 and
// i2 hold just what SetUp gives them.
Record make(std::string type, std::string name) {
    return Record(std::move(type), CloudStore::id(name));
}

// RLItem and Item records as the writers leave them, and one whose fields carry the wrong types.
class QueryTest : public ::testing::TestWithParam<test::StoreKind> {
protected:
    // The expected lists of the tests below depend on these exact values. A fatal failure in here
    // keeps gtest from running the test body, so no query runs on a half-filled zone.
    void SetUp() override {
        store.makeZone();
        std::vector<Record> records;
        Record r1 = CloudStore::item("r1", 100, "Harbor lights", std::vector<std::string>{"Work"});
        r1.set("stream", std::string("S1"));
        // The double space and the capital D are there for the search to see through. The date 300
        // is shared with r5, which gives the sort a tie to break.
        Record r2 = CloudStore::item("r2", 300, "harbor  Days", std::vector<std::string>{"home", "work"});
        r2.set("unread", std::int64_t{0});
        r2.set("starred", std::int64_t{1});
        r2.set("stream", std::string("S2"));
        Record r3 = CloudStore::item("r3", 200, "Mountains of \xC3\x84PFEL", std::vector<std::string>{"Travel"});
        r3.set("unread", std::int64_t{0});
        r3.set("stream", std::string("S1"));
        // Every field but starred and stream has a type the queries do not expect: a number as
        // title, plain text as tags, unread and date. The record must still be listed, yet match
        // no condition on those fields.
        Record r4 = make("RLItem", "r4");
        r4.set("title", std::int64_t{5});
        r4.set("tags", std::string("Work"));
        r4.set("unread", std::string("1"));
        r4.set("starred", std::int64_t{0});
        r4.set("publishedDate", std::string("yesterday"));
        r4.set("stream", std::string("S1"));
        Record r5 = CloudStore::item("r5", 300, "Ships");
        Record i1 = make("Item", "i1");
        i1.set("published", 150.0);
        i1.set("title", std::string("Harbor news"));
        Record i2 = make("Item", "i2");
        i2.set("published", 50.0);
        ASSERT_FALSE(store.modify({r1, r2, r3, r4, r5, i1, i2}).error);
    }

    // Makes a new operation for the query's first page; later pages need an operation made from a
    // cursor.
    QueryOutcome run(Query query) { return store.runQuery(std::make_shared<QueryOperation>(CloudStore::kZone, query)); }

    // Every page, following the cursors; the names in delivery order.
    Names allPages(Query query) {
        Names names;
        auto page = run(std::move(query));
        // The bound turns a cursor that does not run out into a failed comparison instead of a
        // test that hangs.
        for (int guard = 0; guard < 20; ++guard) {
            // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and
            // this method returns the names.
            EXPECT_FALSE(page.error);
            auto more = page.names();
            names.insert(names.end(), more.begin(), more.end());
            if (!page.cursor)
                break;
            // The cursor alone is enough to go on, as it carries the query with it. The limit is
            // not carried over: with five records and a limit of 2, the pages hold 2 and 3.
            page = store.runQuery(std::make_shared<QueryOperation>(*page.cursor));
        }
        return names;
    }

    test::CloudStore store{GetParam()};
};

using C = Predicate::Comparison;

TEST_P(QueryTest, EachPredicateFormSelectsWhatItShould) {
    struct Case {
        const char* what;
        std::string type;
        Predicate predicate;
        Names expected;
    };
    // Without a sort, records come in name order. A field of the wrong type satisfies neither
    // equal nor notEqual: r4's unread is the text "1", so it is missing from both lists. An
    // integer does match an equal double, as 300 does for r2 and r5. A search needs each of its
    // words as a whole word somewhere in the record's text or list fields, so "lights Harbor"
    // finds r1 and "harb" finds nothing.
    const Case cases[] = {
        {"always", "RLItem", Predicate::always(), {"r1", "r2", "r3", "r4", "r5"}},
        {"unread=1", "RLItem", Predicate::compare("unread", C::equal, std::int64_t{1}), {"r1", "r5"}},
        {"unread!=1", "RLItem", Predicate::compare("unread", C::notEqual, std::int64_t{1}), {"r2", "r3"}},
        {"archived",
         "RLItem",
         Predicate::allOf({Predicate::compare("unread", C::notEqual, std::int64_t{1}),
                           Predicate::compare("starred", C::notEqual, std::int64_t{1})}),
         {"r3"}},
        {"published <= %lf", "RLItem", Predicate::compare("publishedDate", C::lessOrEqual, 200.0), {"r1", "r3"}},
        {"integer against a double field",
         "RLItem",
         Predicate::compare("publishedDate", C::equal, std::int64_t{300}),
         {"r2", "r5"}},
        {"stream=%@", "RLItem", Predicate::compare("stream", C::equal, std::string("S1")), {"r1", "r3", "r4"}},
        {"%@ IN tags", "RLItem", Predicate::inList("work", "tags"), {"r1", "r2"}},
        {"%@ IN tags, capitalised", "RLItem", Predicate::inList("WORK", "tags"), {"r1", "r2"}},
        {"self CONTAINS", "RLItem", Predicate::contains("harbor"), {"r1", "r2"}},
        {"self CONTAINS, capitalised", "RLItem", Predicate::contains("HARBOR"), {"r1", "r2"}},
        {"self CONTAINS, every word", "RLItem", Predicate::contains("lights Harbor"), {"r1"}},
        {"self CONTAINS, folded beyond ASCII", "RLItem", Predicate::contains("\xC3\xA4pfel"), {"r3"}},
        {"self CONTAINS over list fields", "RLItem", Predicate::contains("travel"), {"r3"}},
        {"self CONTAINS, part of a word", "RLItem", Predicate::contains("harb"), {}},
        {"self CONTAINS reads no number", "RLItem", Predicate::contains("5"), {}},
        {"AND of search and state",
         "RLItem",
         Predicate::allOf({Predicate::contains("harbor"), Predicate::compare("unread", C::equal, std::int64_t{1})}),
         {"r1"}},
        {"another record type", "Item", Predicate::compare("published", C::lessOrEqual, 150.0), {"i1", "i2"}},
        {"search within a type", "Item", Predicate::contains("harbor"), {"i1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(allPages(Query{.recordType = c.type, .predicate = c.predicate}), c.expected);
    }
}

// Covers the tie-break, the place of records without a usable sort value, and when a cursor is
// given at all.
TEST_P(QueryTest, SortAndLimitHoldAcrossCursorPages) {
    Query newestFirst{.recordType = "RLItem", .sort = SortDescriptor{"publishedDate", false}, .resultsLimit = 2};
    auto first = run(newestFirst);
    EXPECT_EQ(first.names(), (Names{"r2", "r5"})); // equal dates go by name
    ASSERT_TRUE(first.cursor);
    // A continuation without a limit of its own takes the store's page; the order carries on.
    EXPECT_EQ(store.runQuery(std::make_shared<QueryOperation>(*first.cursor)).names(), (Names{"r3", "r1", "r4"}));
    EXPECT_EQ(allPages(newestFirst), (Names{"r2", "r5", "r3", "r1", "r4"})); // r4's date is no number: last

    // Turning the direction round does not turn everything round: r2 still precedes r5 at the
    // shared date 300, and r4, which has no numeric date, is last here as well.
    Query oldestFirst{.recordType = "RLItem", .sort = SortDescriptor{"publishedDate", true}, .resultsLimit = 1};
    EXPECT_EQ(allPages(oldestFirst), (Names{"r1", "r3", "r2", "r5", "r4"}));
    Query byName{.recordType = "RLItem", .resultsLimit = 2};
    EXPECT_EQ(allPages(byName), (Names{"r1", "r2", "r3", "r4", "r5"}));

    // Just r1 and r2 match, so the page is exactly full. A full page alone must not produce a
    // cursor, or the caller would fetch an empty page.
    Query few{.recordType = "RLItem", .predicate = Predicate::contains("harbor"), .resultsLimit = 2};
    auto exact = run(few);
    EXPECT_EQ(exact.names().size(), 2u);
    EXPECT_FALSE(exact.cursor); // nothing more matched: no cursor to follow

    // The record has no extId, so one field comes back for the two keys asked for. A desired key
    // that is absent is left out and is no error.
    Query keys{
        .recordType = "RLItem", .predicate = Predicate::contains("ships"), .desiredKeys = Names{"link", "extId"}};
    auto limited = run(keys);
    ASSERT_EQ(limited.records.size(), 1u);
    EXPECT_EQ(limited.records[0].fields().size(), 1u);
    EXPECT_EQ(limited.records[0].string("link"), "https://example.com/r5");
}

// The store reads only some fields of each record to filter and sort it; what it delivers is still filtered on the
// predicate's field and ordered on the sort's though neither is asked for, and a record stored in an escaped form
// reads the same.
TEST_P(QueryTest, FieldsLeftOutOfDesiredKeysStillFilterAndSort) {
    // The date 150 puts this record between r3 at 200 and r1 at 100, and the quotes in its title
    // are what has to be escaped.
    Record quoted = CloudStore::item("r6", 150, "The \"quoted\" harbor");
    quoted.set("stream", std::string("S1"));
    ASSERT_FALSE(store.modify({quoted}).error);
    Query query{.recordType = "RLItem",
                .predicate = Predicate::compare("stream", C::equal, std::string("S1")),
                .sort = SortDescriptor{"publishedDate", false},
                .resultsLimit = 1,
                .desiredKeys = Names{"title"}};
    EXPECT_EQ(allPages(query), (Names{"r3", "r6", "r1", "r4"}));
    // A limit of 0 sets no limit here, so all four matches arrive on one page and can be checked
    // by position.
    query.resultsLimit = 0;
    auto page = run(query);
    ASSERT_EQ(page.records.size(), 4u);
    for (const auto& record : page.records)
        EXPECT_EQ(record.fields().size(), 1u) << record.id().name;
    // Position 1 is r6 and position 3 is r4, whose integer title is delivered with the type it was
    // stored with.
    EXPECT_EQ(page.records[1].string("title"), "The \"quoted\" harbor");
    EXPECT_EQ(page.records[3].integer("title"), 5);
}

TEST_P(QueryTest, AStaleCursorReturnsEachRecordAtMostOnce) {
    Query query{.recordType = "RLItem", .sort = SortDescriptor{"publishedDate", false}, .resultsLimit = 2};
    auto first = run(query);
    ASSERT_EQ(first.names(), (Names{"r2", "r5"}));

    // Between the pages: a delivered record moves behind the cursor, an undelivered one ahead of it, one is new.
    Record moved("RLItem", CloudStore::id("r2"));
    // Only the date is set, so the save merges it into the stored r2 and leaves the other fields
    // alone.
    moved.set("publishedDate", 150.0);
    Record ahead("RLItem", CloudStore::id("r1"));
    ahead.set("publishedDate", 400.0);
    ASSERT_FALSE(store.modify({moved, ahead, CloudStore::item("r6", 250)}).error);

    Names names = first.names();
    auto page = store.runQuery(std::make_shared<QueryOperation>(*first.cursor));
    ASSERT_FALSE(page.error);
    for (const auto& name : page.names())
        names.push_back(name);
    // Comparing the sizes shows a record delivered twice even if the exact list below is changed
    // some day.
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    // By position alone r6 at 250 and r2 at 150 would both follow the cursor, which stands at 300.
    // Records changed or added since the first page are left out, so only the untouched r3 and r4
    // follow; r1 is missed altogether.
    EXPECT_EQ(names, (Names{"r2", "r5", "r3", "r4"}));
}

// The store keeps a sorted query's order for its cursors; a cursor used twice, or in another process that never saw
// the first page, still gives the same pages.
TEST_P(QueryTest, ASortedCursorGivesTheSamePagesTwiceAndInAnotherProcess) {
    if (!store.embedded)
        GTEST_SKIP() << "the order is the embedded store's";
    const Query query{.recordType = "RLItem", .sort = SortDescriptor{"publishedDate", false}, .resultsLimit = 2};
    auto first = run(query);
    ASSERT_EQ(first.names(), (Names{"r2", "r5"}));
    ASSERT_TRUE(first.cursor);
    // A second backend on the same database and account files has none of the first one's memory,
    // which is what another process would find.
    EmbeddedBackend other(store.dir.path() / "store.sqlite", store.dir.path() / "account.json");
    // The embedded store comes twice to use the same cursor again, then the backend that did not
    // serve the first page.
    for (Backend* backend : {static_cast<Backend*>(store.embedded.get()), static_cast<Backend*>(store.embedded.get()),
                             static_cast<Backend*>(&other)}) {
        Names names;
        std::optional<QueryCursor> cursor = first.cursor;
        for (int guard = 0; cursor && guard < 10; ++guard) {
            // Calls the backend directly, so the limit of 2 holds for later pages too: r3 and r1,
            // then r4.
            auto page = backend->query(CloudStore::kZone, query, cursor, 2);
            ASSERT_TRUE(page.has_value());
            for (const auto& record : page->records)
                names.push_back(record.id().name);
            cursor = page->cursor;
        }
        EXPECT_EQ(names, (Names{"r3", "r1", "r4"}));
    }
}

TEST_P(QueryTest, ACancelledQueryEndsWithWhatItDelivered) {
    auto operation = std::make_shared<QueryOperation>(CloudStore::kZone, Query{.recordType = "RLItem"});
    QueryOutcome outcome;
    // The callback refers to the operation by reference. Capturing the shared pointer by value
    // would make the operation own itself through its own callback and keep it alive for good.
    operation->onRecordFetched = [&](const Record& record) {
        outcome.records.push_back(record);
        if (outcome.records.size() == 2)
            operation->cancel();
    };
    operation->onCompleted = [&](std::optional<QueryCursor> cursor, std::optional<CloudError> error) {
        outcome.cursor = std::move(cursor);
        outcome.error = std::move(error);
        outcome.completed = true;
    };
    // Both callbacks are set before the operation is added, and the queue is drained before the
    // locals they write to are read or go out of scope.
    store.database->add(operation);
    ASSERT_TRUE(test::drainCloud());
    ASSERT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.names(), (Names{"r1", "r2"}));
    EXPECT_TRUE(outcome.error && outcome.error->is(CloudErrorCode::operationCancelled));
    // Three matches were still to come, but a cancelled query gives no cursor, so it cannot be
    // resumed from where it stopped.
    EXPECT_FALSE(outcome.cursor);
}

TEST_P(QueryTest, SearchedTextNeverBecomesSQL) {
    // Quotes, a comment mark and both LIKE wildcards. Taken as SQL or as a pattern, they could
    // match records or drop the table; taken as words, they match nothing in the zone.
    for (const char* text : {"x') OR 1=1 --", "'; DROP TABLE records; --", "r%", "r_"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(allPages(Query{.recordType = "RLItem", .predicate = Predicate::contains(text)}).empty());
    }
    EXPECT_TRUE(store.fetch("r1"));
}

TEST(SearchTokens, SplitOnWordBoundariesAndFold) {
    struct Case {
        std::string_view text;
        Names tokens;
    };
    // Punctuation, apostrophes and runs of spaces separate tokens and leave no empty ones. Folding
    // can lengthen a word, as the sharp s becomes "ss". The literal is cut in two before its "e"
    // because a C++ hex escape takes in every hex digit that follows it.
    const Case cases[] = {
        {"Harbor  Lights!", {"harbor", "lights"}},
        {"https://www.Example.com/a-b", {"https", "www", "example", "com", "a", "b"}},
        {"can't stop", {"can", "t", "stop"}},
        {"Stra\xC3\x9F"
         "e, caf\xC3\xA9's",
         {"strasse", "caf\xC3\xA9", "s"}},
        {"  ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(searchTokens(c.text), c.tokens);
    }
}

// The stored index must split exactly as a query does, or a search misses what it should find.
TEST(SearchTokens, ARecordsIndexHoldsItsTextsTokensAsAQuerySplitsThem) {
    Record record("RLItem", {"r", ZoneId{"Z"}});
    record.set("link", std::string("https://www.Example.com/A-b?x=1"));
    record.set("title", std::string("Stra\xC3\x9F"
                                    "e, CAF\xC3\x89's  \"Harbor\""));
    record.set("tags", std::vector<std::string>{"Work", "caf\xC3\xA9", ""});
    // The integer, the double, the empty text and the empty tag must leave no trace in the index,
    // which is why the expected text below has no entry for them.
    record.set("unread", std::int64_t{1});
    record.set("published", 1.5);
    record.set("empty", std::string());
    // The leading space, with one after each token, puts every token between two spaces, the first
    // and last included. A whole word can then be told from a part of one.
    std::string expected = " ";
    for (const std::string_view text : {"https://www.Example.com/A-b?x=1", "Work", "caf\xC3\xA9",
                                        "Stra\xC3\x9F"
                                        "e, CAF\xC3\x89's  \"Harbor\""}) // key order: link, tags, title
        for (const auto& token : searchTokens(text))
            expected.append(token).append(" ");
    EXPECT_EQ(searchIndex(record), expected);
    // With no fields the index is the single leading space and not an empty string.
    EXPECT_EQ(searchIndex(Record("RLItem", {"e", ZoneId{"Z"}})), " ");
}

// Runs each QueryTest case once per store kind; the kind becomes part of the test's name, so a
// failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Backends, QueryTest, ::testing::Values(test::StoreKind::embedded, test::StoreKind::remote),
                         test::storeKindName);

} // namespace
} // namespace tarvel::cloud
