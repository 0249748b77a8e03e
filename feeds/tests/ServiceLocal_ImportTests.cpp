/*
 * Runs the local account's OPML and JSON imports and its link export against a temporary store,
 * then checks what was stored and which error came back. The fixture sets up two accounts whose
 * connectors count sync runs instead of fetching. A test starts an operation, waits on the main
 * loop for its completion, lets the runs settle and reads the store again. Results are compared as
 * a map from feed address to title, link and folders, so two states or two accounts can be matched
 * with one equality check.
 */
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "feeds/ExportedLink.h"
#include "feeds/LocalFile.h"
#include "feeds/OPMLExporter.h"
#include "feeds/ServiceLocal.h"
#include "feeds/tests/FakeFileChooser.h"
#include "feeds/testsupport/LocalConnectors.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;
using test::writeAndWait;

// The local account without its fetch: the sync run an import starts is counted and ends at once, so the real
// addresses of the shared subscription lists are never asked for.
class NoFetchLocal final : public ServiceLocal {
public:
    using ServiceLocal::ServiceLocal;
    // The tests compare this with a value read just before the import, not with a fixed number, so
    // runs started earlier do not matter.
    std::atomic<int> syncs{0};
    // The run is counted before its finish is reported, so code that the finish sets going already
    // sees the new count.
    void syncContent() override {
        ++syncs;
        syncDidFinish(true, std::nullopt);
    }
};

// Releases its owner's last reference while the import records its first feed, as a removed account would.
class ReleasedLocal final : public ServiceLocal {
public:
    using ServiceLocal::ServiceLocal;
    // Points at the caller's own shared_ptr. A copy kept here would hold the connector alive and
    // nothing could be released. Null means there is nothing left to release.
    std::shared_ptr<ReleasedLocal>* owner = nullptr;
    // The exchange clears the field before reset() runs, because reset() may destroy this object
    // and no member may be touched after it. If a second feed is recorded, it finds null and
    // releases nothing.
    void recordStreamChange(Feed&, Stream&, Database&) override {
        if (owner)
            std::exchange(owner, nullptr)->reset();
    }
};

// Compared by value over title, link and folders. The folders are a set, so the order in which
// they were stored does not affect equality.
struct Subscription {
    std::string title;
    std::optional<std::string> link;
    std::set<std::string> folders;
    bool operator==(const Subscription&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Subscription. Without it a failed comparison would not print readable values. A feed with no
// link in one folder prints as "A" (no link) in Tech.
void PrintTo(const Subscription& subscription, std::ostream* out) {
    *out << '"' << subscription.title << "\" " << subscription.link.value_or("(no link)") << " in";
    for (const auto& folder : subscription.folders)
        *out << " " << folder;
}
using Subscriptions = std::map<std::string, Subscription>; // by address

// These ids have to match the type and name given to addAccount in SetUp: "Local" and "import-A"
// are looked up as "Local/import-A".
constexpr const char* kFirst = "Local/import-A";
constexpr const char* kSecond = "Local/import-B";

// Two accounts share one store, so the export of the first can be imported into the second, which
// starts without subscriptions.
class ServiceLocalImportTest : public testing::Test {
protected:
    void SetUp() override {
        // The connector type is chosen before the accounts are added and their connectors asked
        // for. With another type, the cast in connector() would give null and the assertion below
        // would stop the test.
        test::useLocalConnectors<NoFetchLocal>();
        test::addAccount("Local", "import-A");
        test::addAccount("Local", "import-B");
        first = connector(kFirst);
        second = connector(kSecond);
        ASSERT_TRUE(first && second);
    }
    void TearDown() override {
        // Runs settle while the environment they started in is still installed; only then is it
        // replaced by an empty one.
        test::settleRuns();
        SyncEnvironment::install({});
    }

    // The account must already exist, since the looked-up user is dereferenced. A connector of
    // another type comes back as null.
    static std::shared_ptr<NoFetchLocal> connector(const char* userId) {
        return std::dynamic_pointer_cast<NoFetchLocal>(userConnector(*Store::realm()->object<User>(userId)));
    }

    // The completion's error, none for a success, once it has run on main.
    static std::optional<Error> importOPML(ServiceLocal& into, const std::string& data) {
        // The outer optional tells "not answered yet" from an answer, and the inner Result tells
        // success from failure.
        std::optional<Result<>> result;
        into.importOPML(data, [&](Result<> imported) { result = std::move(imported); });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. The missing answer is turned into an error below.
        EXPECT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        // A successful import starts a sync run; letting it settle here keeps it out of the counts
        // and store reads the caller makes next.
        test::settleRuns();
        if (!result)
            return Error{.message = "no answer"};
        return *result ? std::nullopt : std::optional(result->error());
    }

    // The account's listed feeds with the listed folders that hold them.
    static Subscriptions subscriptions(const char* userId) {
        Subscriptions result;
        auto realm = Store::realm();
        auto rows = realm->object<User>(userId)->allStreams().filter(Field(Stream::Properties::listed) == true);
        for (const auto& row : rows) {
            // Streams also stand for folders and tags, so rows whose object is not a feed are
            // passed over.
            auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
            if (!feed)
                continue;
            Subscription subscription{row->title(), row->link(), {}};
            for (const auto& folder : feed->folders()) {
                // A folder whose row is missing or unlisted is left out, so a feed held only by
                // such folders shows up as unfiled.
                if (auto folderRow = realm->object<Stream>(folder->id()); folderRow && folderRow->listed())
                    subscription.folders.insert(folderRow->title());
            }
            // Two feeds with the same address would fall into one entry here, which is why the
            // tests also check count().
            result[feed->url().value_or("")] = std::move(subscription);
        }
        return result;
    }

    // Counts unlisted rows too, unlike subscriptions(), so it shows duplicates and leftovers that
    // the map would hide. The type is the stored name, such as "Feed" or "Folder".
    static std::size_t count(const char* userId, std::string_view type) {
        return Store::realm()
            ->query<Stream>()
            .filter(Field(Stream::Properties::user, User::Properties::id) == userId &&
                    Field(Stream::Properties::representedObjectType) == type)
            .count();
    }

    // Declared before the connectors, so it is destroyed after them.
    test::TempStore store;
    std::shared_ptr<NoFetchLocal> first, second;
};

// Goes through three stages on one store: a first import, the same import again, then an export
// that the second account imports. Title, link and folders all have to survive the round trip.
TEST_F(ServiceLocalImportTest, TheSharedListImportsOnceHoweverOftenAndReimportsFromItsExportAsTheSameSubscriptions) {
    const auto opml = readLocalFile(test::fixturePath("feeds/Subs.opml").string());
    ASSERT_TRUE(opml.has_value());
    const int syncs = first->syncs;
    EXPECT_EQ(importOPML(*first, *opml), std::nullopt);
    EXPECT_GT(first->syncs, syncs); // the import started a run
    const auto imported = subscriptions(kFirst);
    EXPECT_EQ(imported.size(), 206u); // two of the 207 addresses differ only in scheme and "www."
    EXPECT_EQ(imported.at("http://prog21.dadgum.com/atom.xml").folders, std::set<std::string>{"Programming"});
    EXPECT_EQ(imported.at("http://corinnekrych.blogspot.com/feeds/posts/default").title, "chat & code");
    EXPECT_EQ(count(kFirst, "Folder"), 4u);

    EXPECT_EQ(importOPML(*first, *opml), std::nullopt);
    EXPECT_EQ(subscriptions(kFirst), imported);
    EXPECT_EQ(count(kFirst, "Feed"), 206u);
    EXPECT_EQ(count(kFirst, "Folder"), 4u);

    // A hidden feed stays home; the feeds of a folder the user removed but that still holds them go out unfiled.
    writeAndWait([](Database& database) {
        auto user = database.object<User>(kFirst);
        database.object<Stream>(Streamable::identifier(user->id(), "Feed", "daringfireball.net/feeds/main"))
            ->setListed(false);
        database.object<Stream>(Streamable::identifier(user->id(), "Folder", "Writers"))->setListed(false);
    });
    // Taken after the hiding, so it describes what the export should carry: 206 feeds less the
    // hidden one gives 205, and the feeds in Writers no longer name that folder.
    auto expected = subscriptions(kFirst);
    ASSERT_EQ(expected.size(), 205u);
    const auto document = OPMLExporter(*Store::realm()->object<User>(kFirst)).document();
    EXPECT_EQ(importOPML(*second, document), std::nullopt);
    EXPECT_EQ(subscriptions(kSecond), expected);
}

TEST_F(ServiceLocalImportTest, AnImportCutShortByTheConnectorsReleaseReportsItIsIncomplete) {
    // Created directly and held by this variable, so that resetting it can drop the last
    // reference. The expired weak pointer below confirms that it did.
    auto released = ServiceConnector::create<ReleasedLocal>(*Store::realm()->object<User>(kFirst));
    released->owner = &released;
    std::weak_ptr<ReleasedLocal> weak = released;
    const std::string opml = R"(<opml version="1.0"><body><outline text="A" xmlUrl="http://127.0.0.1:9/a"/>
        <outline text="B" xmlUrl="http://127.0.0.1:9/b"/></body></opml>)";
    std::optional<Result<>> result;
    released->importOPML(opml, [&](Result<> imported) { result = std::move(imported); });
    ASSERT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(weak.expired());
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), importIncompleteError());
    // Both feeds are in the store although the connector was let go while the first was being
    // recorded.
    EXPECT_EQ(count(kFirst, "Feed"), 2u); // what was stored stays
}

// What the document lists that no feed can be read from is left out, and the import says so by name.
TEST_F(ServiceLocalImportTest, AnImportNamesTheAddressesItSkipped) {
    // One usable address, one with a scheme that is not accepted, and one that is only a space and
    // is reported as empty.
    const std::string opml = R"(<opml version="1.0"><body><outline text="A" xmlUrl="http://127.0.0.1:9/a"/>
        <outline text="B" xmlUrl="file:///etc/passwd"/><outline text="C" xmlUrl=" "/></body></opml>)";
    const auto error = importOPML(*first, opml);
    ASSERT_TRUE(error);
    // Only code and domain are compared, because the message differs: it lists the skipped
    // addresses in document order.
    EXPECT_EQ(error->code, importIncompleteError().code);
    EXPECT_EQ(error->domain, importIncompleteError().domain);
    EXPECT_NE(error->message.find("\"file:///etc/passwd\", an empty address."), std::string::npos) << error->message;
    // The usable address is stored even though the import reports an error.
    EXPECT_EQ(count(kFirst, "Feed"), 1u);

    // Many are named by a few and counted, and a long one is cut.
    std::string many =
        R"(<opml version="1.0"><body><outline text="L" xmlUrl="javascript:)" + std::string(500, 'x') + R"("/>)";
    // With the long address before them this makes 1001 skipped addresses. Three are named, which
    // leaves the 998 others in the expected message.
    for (int i = 0; i < 1000; ++i)
        many += R"(<outline text="S" xmlUrl="javascript:)" + std::to_string(i) + R"("/>)";
    many += "</body></opml>";
    const auto counted = importOPML(*first, many);
    ASSERT_TRUE(counted);
    // The long address is cut after 80 characters: the 11 of "javascript:" and 69 of the 500 x's,
    // followed by an ellipsis.
    EXPECT_EQ(counted->message, "These addresses were skipped, since no feed can be read from them: \"javascript:" +
                                    std::string(69, 'x') +
                                    "\u2026\", \"javascript:0\", \"javascript:1\" and 998 others.");
}

// A file that brings no subscriptions fails by what it is, in the program's own words, and changes nothing stored:
// a saved web page (well-formed or not) is no list at all, however it parses.
TEST_F(ServiceLocalImportTest, AFileWithoutSubscriptionsFailsByWhatItIsAndKeepsWhatIsStored) {
    // One subscription is stored first, so that "nothing changed" is checked against a store that
    // has something to lose. It has no folder, so the folder count must stay at zero.
    const std::string kept = R"(<opml><body><outline text="A" xmlUrl="http://127.0.0.1:9/a"/></body></opml>)";
    ASSERT_EQ(importOPML(*first, kept), std::nullopt);
    const auto stored = subscriptions(kFirst);
    const auto page = readLocalFile(test::fixturePath("feeds/DaringFireball.html").string());
    ASSERT_TRUE(page.has_value());
    struct Case {
        const char* name;
        std::string document;
        UnreadableImport kind;
    };
    // The root element decides whether a document is OPML, in either letter case: the XHTML page
    // has an outline with an address and still is not, while the OPML root in capitals is. The
    // cut-off list has a complete outline before the break, yet that feed must not be stored.
    const Case cases[] = {
        {"a saved web page", *page, UnreadableImport::notOPML},
        {"a well-formed XHTML page",
         R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><outline xmlUrl="http://127.0.0.1:9/x"/></body></html>)",
         UnreadableImport::notOPML},
        {"a feed", R"(<rss version="2.0"><channel><title>T</title></channel></rss>)", UnreadableImport::notOPML},
        {"JSON", R"({"subscriptions": {}})", UnreadableImport::notOPML},
        {"empty", "", UnreadableImport::notOPML},
        {"cut off", R"(<opml><body><outline text="B" xmlUrl="http://127.0.0.1:9/b"/><outline)",
         UnreadableImport::damaged},
        {"no outlines", R"(<?xml version="1.0"?><OPML version="2.0"><head/><body/></OPML>)", UnreadableImport::noFeeds},
        {"only a folder", R"(<opml><body><outline text="Empty"/></body></opml>)", UnreadableImport::noFeeds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int syncs = first->syncs;
        const auto error = importOPML(*first, c.document);
        ASSERT_TRUE(error);
        EXPECT_EQ(unreadableImportOf(*error), c.kind) << error->message;
        EXPECT_EQ(error->domain, Error::kDomain) << "the parser's wording is for the log only";
        EXPECT_EQ(first->syncs, syncs);
        EXPECT_EQ(subscriptions(kFirst), stored);
        // The folder named "Empty" in the last case must not be created either.
        EXPECT_EQ(count(kFirst, "Folder"), 0u);
    }
}

// A JSON document that does not decode fails by what it is, in the program's own words, and changes nothing stored:
// an export of ours cut short or changed is damaged; any other document is no export of ours at all.
TEST_F(ServiceLocalImportTest, AJSONDocumentThatDoesNotDecodeFailsByWhatItIsAndKeepsWhatIsStored) {
    // The empty starred list is needed: a case below shows that a document without one counts as
    // damaged.
    const std::string kept = R"({"subscriptions": {"a": {"url": "http://127.0.0.1:9/a", "type": "rss", "title": "A",
        "listed": true, "folders": ["Tech"]}}, "starred": []})";
    auto importJSON = [&](const std::string& document) -> std::optional<Error> {
        std::optional<Result<>> result;
        first->importJSON(document, [&](Result<> imported) { result = std::move(imported); });
        EXPECT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        test::settleRuns();
        if (!result)
            return Error{.message = "no answer"};
        return *result ? std::nullopt : std::optional(result->error());
    };
    ASSERT_EQ(importJSON(kept), std::nullopt);
    const auto stored = subscriptions(kFirst);
    ASSERT_EQ(stored.size(), 1u);
    struct Case {
        const char* name;
        std::string document;
        UnreadableImport kind;
    };
    // In these cases the "subscriptions" key makes the difference. Documents that have it count as
    // damaged exports, even when cut off in the middle, while a list, a JSON feed or an empty file
    // is not an export at all.
    const Case cases[] = {
        {"an OPML list", R"(<opml><body><outline xmlUrl="http://127.0.0.1:9/x"/></body></opml>)",
         UnreadableImport::notJSONExport},
        {"a JSON feed", R"({"version": "https://jsonfeed.org/version/1.1", "title": "T", "items": []})",
         UnreadableImport::notJSONExport},
        {"a list", R"([{"url": "http://127.0.0.1:9/x"}])", UnreadableImport::notJSONExport},
        {"empty", "", UnreadableImport::notJSONExport},
        {"cut off", R"({"subscriptions": {"x": {"url": "http://127.0.0.1:9/x", "title": )",
         UnreadableImport::damagedJSONExport},
        {"no starred list", R"({"subscriptions": {}})", UnreadableImport::damagedJSONExport},
        {"a subscription without its address",
         R"({"subscriptions": {"x": {"title": "X", "listed": true, "folders": []}}, "starred": []})",
         UnreadableImport::damagedJSONExport},
        {"a starred article that is a number", R"( {"subscriptions": {}, "starred": [3]})",
         UnreadableImport::damagedJSONExport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int syncs = first->syncs;
        const auto error = importJSON(c.document);
        ASSERT_TRUE(error);
        EXPECT_EQ(unreadableImportOf(*error), c.kind) << error->message;
        EXPECT_EQ(error->domain, Error::kDomain) << "the decoder's wording is for the log only";
        EXPECT_FALSE(error->message.empty());
        EXPECT_EQ(first->syncs, syncs);
        EXPECT_EQ(subscriptions(kFirst), stored);
        EXPECT_EQ(count(kFirst, "Feed"), 1u);
    }
}

// The account already has one feed in Tech, and the document brings another for the same folder.
// The import runs twice to show that repeating it adds nothing.
TEST_F(ServiceLocalImportTest, AJSONImportAddsToFoldersKeepsStarredArticlesOnceAndSyncs) {
    writeAndWait([](Database& database) {
        auto user = database.object<User>(kFirst);
        auto row = Streamable::fetchOrCreate<Feed>(user, "127.0.0.1:9/kept", true, database);
        row->setListed(true);
        std::dynamic_pointer_cast<Feed>(row->representedObject())->setUrl("http://127.0.0.1:9/kept");
        // The feed and its row are separate objects and both have to be added. They share an id,
        // which is how the next line finds the stored feed.
        ASSERT_TRUE(database.add(row->representedObject()) && database.add(row));
        Store::upsertFolder("Tech", "Tech", {database.object<Feed>(row->id())}, user, database);
    });
    const std::string document = R"({"subscriptions": {"x": {"url": "http://127.0.0.1:9/new", "type": "json",
        "title": "New", "listed": true, "folders": ["Tech"]}},
        "starred": [{"id": "s1", "subscription": "http://127.0.0.1:9/new", "published": 1000, "title": "Kept",
        "html": "<p>text</p>"}]})";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int syncs = first->syncs;
        std::optional<bool> result;
        first->importJSON(document, [&](Result<> imported) { result = imported.has_value(); });
        ASSERT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        test::settleRuns();
        EXPECT_EQ(result, true);
        EXPECT_GT(first->syncs, syncs);
        auto imported = subscriptions(kFirst);
        // The document does not mention this feed, so its place in Tech shows that the import adds
        // to an existing folder and does not replace its contents.
        EXPECT_EQ(imported.at("http://127.0.0.1:9/kept").folders, std::set<std::string>{"Tech"});
        EXPECT_EQ(imported.at("http://127.0.0.1:9/new").folders, std::set<std::string>{"Tech"});
        EXPECT_EQ(count(kFirst, "Feed"), 2u);
        // Still one in the second round, so the starred article is recognised and not stored
        // again.
        EXPECT_EQ(Store::realm()->query<Item>().filter(Field(Item::Properties::starred) == 1).count(), 1u);
    }
}

TEST_F(ServiceLocalImportTest, TheLinkExportWritesTheAccountsLinkedArticlesNewestFirstWithTheirTagTitles) {
    auto chooser = std::make_shared<test::FakeFileChooser>();
    std::optional<Result<bool>> result;
    // Waits for an answer or for a file request, because an export that has something to write
    // does not answer until the chooser does. The reset keeps the previous answer from ending the
    // next wait at once.
    auto exportAndWait = [&] {
        result.reset();
        exportLinks(first, chooser, [&](Result<bool> saved) { result = std::move(saved); });
        return test::runMainUntil([&] { return result.has_value() || !chooser->requests.empty(); });
    };
    ASSERT_TRUE(exportAndWait());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, false); // no articles: nothing asked
    EXPECT_TRUE(chooser->requests.empty());

    writeAndWait([](Database& database) {
        auto user = database.object<User>(kFirst);
        auto row = Streamable::fetchOrCreate<Feed>(user, "f", true, database);
        ASSERT_TRUE(database.add(row->representedObject()) && database.add(row));
        auto feed = database.object<Feed>(row->id());
        auto tagRow = Streamable::fetchOrCreate<Tag>(user, "work", true, database);
        tagRow->setTitle("Work");
        ASSERT_TRUE(database.add(tagRow->representedObject()) && database.add(tagRow));
        // A tag object without a stream row. It is attached to an article below, and the expected
        // export leaves it out of that article's tags.
        auto rowless = std::make_shared<Tag>();
        rowless->setId(Streamable::identifier(user->id(), "Tag", "gone"));
        rowless->setUser(user);
        ASSERT_TRUE(database.add(rowless));
        // Returns the stored article, looked up again by id after the insert, so that tags can be
        // attached to it.
        auto add = [&](const char* extId, std::optional<std::string> link, double date, bool starred) {
            auto item = std::make_shared<Item>(user, feed, extId);
            item->setLink(link);
            item->setPublishedDate(date);
            item->setStarredColumn(starred ? 1 : 0);
            Item::insertSorted(item, Items::shared(database)->descending());
            return database.object<Item>(item->id());
        };
        auto tagged = add("1", "https://a.example/1", 1000, true);
        database.object<Tag>(tagRow->id())->add(tagged, false);
        database.object<Tag>(rowless->id())->add(tagged, false);
        add("2", "https://b.example/2", 2000, false);
        // The newest article and starred, but without a link, so it must not appear in the export.
        add("3", std::nullopt, 3000, true);
    });
    test::TempDir folder;
    ASSERT_TRUE(exportAndWait());
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests.front().options.suggestedName, "Local.json");
    chooser->answer(folder.path() / "links.json");
    ASSERT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, true);
    // Compared as exact text, which fixes key order, number format and sorting: date 2000 comes
    // before 1000, and an article without tags gets an empty list.
    EXPECT_EQ(readLocalFile((folder.path() / "links.json").string()).value_or(""),
              R"([{"link":"https://b.example/2","tags":[],"starred":false,"date":2000.0},)"
              R"({"link":"https://a.example/1","tags":["Work"],"starred":true,"date":1000.0}])");
}

} // namespace
} // namespace tarvel
