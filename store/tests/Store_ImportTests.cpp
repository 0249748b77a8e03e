/*
 * Checks how a backup of feeds and starred articles is brought into the store. The fixture adds
 * one Local account, and its helpers build backup records, import them inside a write and read the
 * result back through stream rows. Two tests import straight into that account twice, since a
 * repeated import must update what is there and not double it. The third goes one level up and
 * imports whole accounts, which create their user first and then fill it with the same kind of
 * records. The last needs no database: it reads exported JSON files from a temporary folder and
 * tries names that would lead out of it.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Predicate.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/Stream.h"
#include "store/User_Accounts.h"
#include "store/User_Backup.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using platform::Field;

class StoreImportTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        m_local = addUser("Local", "L");
    }

    // The import runs inside one write, so a test sees either the state before it or the finished
    // result. It can be called repeatedly on the same account, which the tests use to check
    // merging.
    void importBackup(const std::vector<User::FeedBackup>& feeds, const std::vector<User::ItemBackup>& items) {
        write([&] { Store::importStreamsBackup(m_local, feeds, items, *database()); });
    }
    // Looks the row up by the id built from account, type and external id. The result is null when
    // no such row is stored, and tests rely on that to show that something was not created.
    std::shared_ptr<Stream> row(std::string_view type, std::string_view extId) const {
        return database()->object<Stream>(Streamable::identifier(m_local->id(), type, extId));
    }
    // Goes from the folder's row to the Folder it stands for and lists the feeds in stored order.
    // A missing folder and an empty one both give an empty list, so a test that must tell them
    // apart checks row() as well.
    std::vector<std::string> members(std::string_view folderName) const {
        std::vector<std::string> ids;
        auto stream = row("Folder", folderName);
        auto folder = stream ? std::dynamic_pointer_cast<Folder>(stream->representedObject()) : nullptr;
        for (const auto& feed : folder ? folder->feeds().objects() : std::vector<std::shared_ptr<Feed>>{})
            ids.push_back(feed->extId());
        return ids;
    }
    std::size_t itemCount() const {
        return database()->query<Item>().filter(Field(Item::Properties::user) == *m_local).count();
    }

    // The record's own id gets the prefix "id-" so that it differs from the external id; an import
    // that mixed up the two would miss the rows looked up by external id. The initializer is
    // positional and must follow the field order of FeedBackup.
    static User::FeedBackup feed(std::string extId, bool listed, std::vector<std::string> folders) {
        return {"id-" + extId, extId, listed, "Title " + extId, 0, std::nullopt, "https://" + extId, folders, {}};
    }
    // The HTML body carries markup on purpose, so that the plain text and the HTML of the stored
    // article can be told apart. The feed is named by its external id, which need not belong to an
    // imported feed.
    static User::ItemBackup item(std::string extId, std::string feedExtId, double published) {
        return {"id-" + extId,           extId, "Item " + extId, "<p>Hello <b>there</b></p>", feedExtId, published,
                "https://site/" + extId, "Ann", std::nullopt};
    }

    std::shared_ptr<User> m_local;
};

TEST_F(StoreImportTest, FeedsGetTheirRowsAndListedOnesTheirFoldersOnceInImportOrder) {
    auto a = feed("a.example/rss", true, {"Tech"});
    a.override_title = 1;
    a.link = "https://a.example";
    a.reader = true;
    auto b = feed("b.example/rss", true, {});
    auto hidden = feed("hidden.example/rss", false, {"Tech", "Other"});
    importBackup({a, b, hidden}, {});
    // The counts are set between the two imports, so the second one meets rows that already have
    // unread articles: 2 in a and 3 in b.
    write([&] {
        row("Feed", "a.example/rss")->setUnreadCount(2);
        row("Feed", "b.example/rss")->setUnreadCount(3);
    });
    // Naming the folder twice must still file the feed once.
    b.folders = {"Tech", "Tech"};
    importBackup({a, b, hidden}, {}); // a is in Tech already; b joins it, and the folder sums both rows

    EXPECT_EQ(members("Tech"), (std::vector<std::string>{"a.example/rss", "b.example/rss"}));
    EXPECT_EQ(row("Folder", "Other"), nullptr); // only listed feeds are filed
    auto tech = row("Folder", "Tech");
    EXPECT_TRUE(tech->listed());
    EXPECT_EQ(tech->title(), "Tech");
    // 2 from a, which was in the folder before, plus 3 from b, which joined with the second
    // import.
    EXPECT_EQ(tech->unreadCount(), 5);

    auto first = row("Feed", "a.example/rss");
    EXPECT_EQ(first->title(), "Title a.example/rss");
    EXPECT_EQ(first->link(), "https://a.example");
    EXPECT_EQ(first->integer("override_title"), 1);
    auto firstFeed = std::dynamic_pointer_cast<Feed>(first->representedObject());
    EXPECT_EQ(firstFeed->url(), "https://a.example/rss");
    EXPECT_TRUE(firstFeed->reader());
    EXPECT_FALSE(std::dynamic_pointer_cast<Feed>(row("Feed", "b.example/rss")->representedObject())->reader());
    EXPECT_FALSE(row("Feed", "hidden.example/rss")->listed());
    // Three feed rows and the row of Tech. The unlisted feed has a row too, but its folder Other
    // was not made, and the second import added no duplicates.
    EXPECT_EQ(database()->query<Stream>().filter(Field(Stream::Properties::user) == *m_local).count(), 4u);
}

TEST_F(StoreImportTest, StarredArticlesKeepTheirDateAndAreStoredOnceInTheirFeedsOnly) {
    const std::vector<User::FeedBackup> feeds = {feed("a.example/rss", true, {})};
    // The feed of the second article is not among the imported feeds, so there is nothing to
    // attach it to and it must be skipped.
    const std::vector<User::ItemBackup> items = {item("new", "a.example/rss", 1'600'000'000),
                                                 item("stray", "nowhere.example/rss", 1'700'000'000)};
    importBackup(feeds, items);
    auto stored = database()->object<Item>(m_local->id() + "/new");
    ASSERT_TRUE(stored);
    EXPECT_EQ(database()->object<Item>(m_local->id() + "/stray"), nullptr);
    EXPECT_EQ(stored->publishedDate(), 1'600'000'000);
    EXPECT_EQ(stored->unread(), 0);
    EXPECT_EQ(stored->starred(), 1);
    EXPECT_GT(stored->starredDate(), 0);
    // The plain text and the summary are derived from the HTML by dropping its tags, while
    // htmlContent keeps the markup as it came.
    EXPECT_EQ(stored->content(), "Hello there");
    EXPECT_EQ(stored->summary(), "Hello there");
    EXPECT_EQ(stored->htmlContent(), "<p>Hello <b>there</b></p>");
    EXPECT_EQ(stored->author(), "Ann");
    EXPECT_EQ(stored->link(), "https://site/new");
    // The star is counted both on the feed's row and on the account.
    EXPECT_EQ(row("Feed", "a.example/rss")->starredCount(), 1);
    EXPECT_EQ(m_local->starredCount(), 1);

    // Unstarred and changed since: a second import stars it again and updates it, in the lists once.
    write([&] {
        stored->setStarred(0, true, 0);
        stored->setTitle("Old");
    });
    Item::State::clear(stored->id()); // the unstar has been sent
    auto again = items;
    again[0].published = 1'000; // a stored article keeps its place in the date-ordered lists
    importBackup(feeds, again);
    // The same object fetched before the second import is asked again, so these checks also show
    // that the stored article was updated in place and not replaced.
    EXPECT_EQ(stored->starred(), 1);
    EXPECT_EQ(stored->title(), "Item new");
    EXPECT_EQ(stored->publishedDate(), 1'600'000'000);
    // Still 1: the unstar took the count down and the second import raised it once.
    EXPECT_EQ(m_local->starredCount(), 1);
    EXPECT_EQ(itemCount(), 1u);
    EXPECT_EQ(Items::shared(*database())->descending().filter(Field(Item::Properties::id) == stored->id()).count(), 1u);
}

TEST_F(StoreImportTest, AnImportAddsOnlyAccountsTheStoreDoesNotHoldAndFillsTheLocalOnes) {
    auto gone = addUser("Local", "gone");
    // An account marked deleted is still in the store, so its id is taken until a purge removes
    // it.
    write([&] { gone->setDeleted(true); });
    const std::vector<User::Backup> backups = {
        {"Local/L", "L", "", "Local", "Kept", false},        // present
        {"Local/gone", "gone", "", "Local", "Again", false}, // waiting for the purge
        {"Nowhere/x", "x", "", "Nowhere", "Unknown", false}, // no such service
        {"Local/new", "new", "me", "Local", "New", false},
    };
    std::map<std::string, User::StreamsBackup> streams;
    streams["Local/new"] = {{feed("a.example/rss", true, {"Tech"})}, {item("s", "a.example/rss", 5)}};
    // The present account is offered the same content as the new one. Without it, the later check
    // that no article reached that account would prove nothing.
    streams["Local/L"] = streams["Local/new"];
    std::vector<std::string> added;
    write([&] { added = User::Accounts::importAccounts(backups, streams, *database()); });

    EXPECT_EQ(added, (std::vector<std::string>{"Local/new"}));
    // The backup's title "Kept" was not copied over the present account's empty one.
    EXPECT_EQ(m_local->title(), "");
    EXPECT_TRUE(gone->deleted());
    EXPECT_EQ(itemCount(), 0u); // nothing went into the account that was there
    auto created = database()->object<User>("Local/new");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title(), "New");
    EXPECT_EQ(created->username(), "me");
    // These literal ids spell out the key form: account id, type and external id for a stream, but
    // account id and external id alone for an article.
    EXPECT_TRUE(database()->object<Stream>("Local/new/Folder/Tech"));
    EXPECT_TRUE(database()->object<Item>("Local/new/s"));
}

TEST(StoreImport, ReadsAnExportedAccountOnlyFromAFileInTheFolder) {
    test::TempDir export_;
    const auto folder = export_.path() / "Tarvel4";
    std::filesystem::create_directories(folder);
    const User::StreamsBackup content{{{"1", "a.example/rss", true, "A", 0, std::nullopt, "https://a", {}, {}}}, {}};
    std::ofstream(folder / "ABC.json") << content.toJson().dump();
    // Well-formed JSON of the wrong shape, a number where the list of feeds belongs, so the
    // failure has to come from reading the fields and not from parsing.
    std::ofstream(folder / "broken.json") << "{\"feeds\": 3}";
    // Holds good content, so reading "../outside" can fail only because the name is refused, not
    // because the file is absent or broken.
    std::ofstream(export_.path() / "outside.json") << content.toJson().dump();

    auto read = User::Accounts::readExportedStreams(folder, "ABC");
    ASSERT_TRUE(read.has_value()) << read.error().detail;
    EXPECT_EQ(*read, content);
    EXPECT_FALSE(User::Accounts::readExportedStreams(folder, "broken").has_value());
    EXPECT_FALSE(User::Accounts::readExportedStreams(folder, "missing").has_value());
    // The explicit length 9 keeps the zero byte after the eight characters of ABC.json. File
    // functions that take C strings stop at that byte and would open the existing ABC.json
    // whatever is appended. The backslash form covers platforms where it separates folders.
    const std::string refused[] = {"../outside", "..", "a/b", "..\\outside", std::string("ABC.json\0", 9)};
    for (const auto& extId : refused) {
        SCOPED_TRACE(extId);
        EXPECT_FALSE(User::Accounts::readExportedStreams(folder, extId).has_value());
    }
}

} // namespace
} // namespace tarvel
