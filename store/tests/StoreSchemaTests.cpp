/*
 * Checks the store's object types against real database files in a temporary directory: links
 * between objects, what deletion does to them, declared defaults, the file's name and version, and
 * the opening of a store at an older schema version. configuration() names the same file for each
 * open within a test, so one handle finds what another has written. addAccount() builds the graph
 * of objects that the reading and deletion tests share.
 */
#include <algorithm>
#include <future>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/ArticleListSource.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/ObjectData.h"
#include "store/SavedSearch.h"
#include "store/Service.h"
#include "store/StoreSchema.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Database;

// The directory has to outlive the databases opened with this, since their file lies inside it.
Database::Configuration configuration(const test::TempDir& dir) {
    return {.path = dir.path() / kDatabaseFileName, .schemaVersion = kSchemaVersion, .types = storeTypes()};
}

// Keeps the list's order, so comparing results checks the order as well as the members.
std::vector<std::string> ids(const platform::List<Item>& list) {
    std::vector<std::string> result;
    for (const auto& item : list)
        result.push_back(item->id());
    return result;
}

// An account with one feed in a folder, a tag and two articles, all added as one unmanaged graph.
void addAccount(Database& db) {
    db.write([&] {
        auto service = std::make_shared<Service>();
        service->setId("Local");
        auto user = std::make_shared<User>();
        user->setId("Local/1");
        user->setService(service);
        auto data = std::make_shared<ObjectData>();
        data->setKey("since");
        data->setValue("42");
        user->data().append(data);

        auto feed = std::make_shared<Feed>();
        feed->setId("Local/1/Feed/f");
        feed->setUser(user);
        auto folder = std::make_shared<Folder>();
        folder->setId("Local/1/Folder/d");
        folder->feeds().append(feed);
        auto tag = std::make_shared<Tag>();
        tag->setId("Local/1/Tag/t");
        auto stream = std::make_shared<Stream>();
        // The stream has the same id as its feed. The two are of different types, so their primary
        // keys do not clash.
        stream->setId(feed->id());
        stream->setRepresentedObjectType("Feed");
        stream->setUser(user);

        // This row is not created here: a newly opened store already holds it.
        auto items = db.objects<Items>().at(0);
        for (const auto* extId : {"new", "old"}) {
            auto item = std::make_shared<Item>();
            item->setId(std::string("Local/1/") + extId);
            item->setUser(user);
            item->setFeed(feed);
            // Appends to descending alone. The first test reads ascending as old, new, the reverse
            // of the order added here, and the deletion test finds both lists shortened together.
            tag->descending().append(item);
            items->descending().append(item);
        }
        // Three roots are enough: the user, service and attached data are reached from the stream,
        // the feed from the folder and the articles from the tag.
        for (const std::shared_ptr<platform::Object>& object :
             std::vector<std::shared_ptr<platform::Object>>{stream, folder, tag})
            ASSERT_TRUE(db.add(object).has_value());
    });
}

TEST(StoreSchema, StoresAnAccountThatAnotherThreadReadsByPrimaryKey) {
    test::TempDir dir;
    // The first star unwraps the result of the open, the second the handle. The handle lives until
    // the end of the statement, long enough for the call.
    addAccount(**Database::forCurrentThread(configuration(dir)));
    // A database is obtained for each thread, so this one opens its own and must find the data in
    // the file, not in the objects built above.
    std::async(std::launch::async, [&] {
        auto db = *Database::forCurrentThread(configuration(dir));
        auto user = db->object<User>("Local/1");
        ASSERT_TRUE(user);
        EXPECT_EQ(user->service()->id(), "Local");
        // Nobody added the user to the service's list; it follows from the link set on the user.
        // The same goes for the streams of the user, the folders of the feed and the tags of the
        // article.
        EXPECT_EQ(user->service()->users().count(), 1u);
        EXPECT_EQ(user->data().at(0)->value(), "42");
        EXPECT_EQ(user->allStreams().count(), 1u);
        auto feed = db->object<Feed>("Local/1/Feed/f");
        ASSERT_TRUE(feed);
        EXPECT_EQ(feed->folders().objects().at(0)->id(), "Local/1/Folder/d");
        auto item = db->object<Item>("Local/1/new");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->feed()->id(), feed->id());
        EXPECT_EQ(item->tags().objects().at(0)->id(), "Local/1/Tag/t");
        EXPECT_EQ(item->savedSearches().count(), 0u);
        EXPECT_EQ(ids(db->object<Tag>("Local/1/Tag/t")->ascending()),
                  (std::vector<std::string>{"Local/1/old", "Local/1/new"}));
        EXPECT_EQ(db->objects<Items>().size(), 1u);
    }).get();
}

TEST(StoreSchema, DeletingRemovesFromEveryListAndClearsEveryLink) {
    test::TempDir dir;
    auto db = *Database::forCurrentThread(configuration(dir));
    addAccount(*db);
    // Article and feed go in one transaction, and no code here touches the lists or links that
    // point to them.
    db->write([&] {
        db->remove(db->object<Item>("Local/1/new"));
        db->remove(db->object<Feed>("Local/1/Feed/f"));
    });
    const std::vector<std::string> rest{"Local/1/old"};
    EXPECT_EQ(ids(db->object<Tag>("Local/1/Tag/t")->descending()), rest);
    EXPECT_EQ(ids(db->object<Tag>("Local/1/Tag/t")->ascending()), rest);
    EXPECT_EQ(ids(db->objects<Items>().at(0)->descending()), rest);
    EXPECT_EQ(db->object<Folder>("Local/1/Folder/d")->feeds().count(), 0u);
    // The article outlives its feed, with an empty link in place of the old one.
    EXPECT_FALSE(db->object<Item>("Local/1/old")->feed());
    db->write([&] { db->remove(db->object<User>("Local/1")); });
    // Deleting the account does not cascade: the article and the stream remain, without a user.
    EXPECT_FALSE(db->object<Item>("Local/1/old")->user());
    EXPECT_FALSE(db->object<Stream>("Local/1/Feed/f")->user());
    EXPECT_EQ(db->objects<ObjectData>().size(), 1u); // attached data is deleted by its owner's code, not here
}

TEST(StoreSchema, NewObjectsStartWithTheirDeclaredDefaults) {
    // These objects are never added to a database, so the values come from the types themselves.
    auto service = std::make_shared<Service>();
    EXPECT_EQ(service->id(), "");
    EXPECT_EQ(service->serviceType(), 1);
    EXPECT_TRUE(service->listed());
    EXPECT_EQ(service->index(), 0);
    auto user = std::make_shared<User>();
    EXPECT_FALSE(user->service());
    // Optional fields start without a value, which is not the same as the empty string that id
    // starts with.
    EXPECT_EQ(user->lastSync(), std::nullopt);
    EXPECT_FALSE(user->deleted());
    EXPECT_FALSE(user->sharingOnly());
    auto stream = std::make_shared<Stream>();
    EXPECT_TRUE(stream->listed());
    EXPECT_EQ(stream->representedObjectType(), std::nullopt);
    EXPECT_EQ(stream->link(), std::nullopt);
    EXPECT_EQ(std::make_shared<Edit>()->action(), -1);
    // 7e8 seconds are about 22 years, so a stamp left at 0 or counted from the program's start
    // would fail.
    EXPECT_GT(std::make_shared<Edit>()->stamp(), 7e8); // seconds since 2001, now
    EXPECT_FALSE(std::make_shared<Feed>()->reader());
    EXPECT_EQ(std::make_shared<ObjectData>()->value(), std::nullopt);
    EXPECT_EQ(std::make_shared<Item>()->unread(), 0);
}

TEST(StoreSchema, KeepsTheFileNameAndSchemaVersion) {
    test::TempDir dir;
    auto db = *Database::forCurrentThread(configuration(dir));
    // The name is spelled out instead of using the constant: if the constant changed, existing
    // stores would no longer be found.
    EXPECT_EQ(db->path().filename(), "default.realm");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "default.realm"));
    // A second open of the same file at its version finds its tables and its one Items row.
    auto again = *Database::open(configuration(dir));
    // Opening again must not add a second Items row; addAccount takes the one at index 0.
    EXPECT_EQ(again->objects<Items>().size(), 1u);
}

// A store written by the version before articles' texts were packed: every article reads back as it was stored and
// every search finds what it found there, while the file shrinks to under half.
TEST(StoreSchema, AnOlderStoresArticlesReadAndAreFoundAsBefore) {
    test::TempDir dir;
    const std::string page = test::fileBytes(test::fixturePath("feeds/DaringFireball.html"));
    // Guards against a missing or shortened fixture, which would leave too few articles for the
    // size check.
    ASSERT_GT(page.size(), 50'000u);
    struct Stored {
        std::string id, title, html, text;
    };
    // The page cut into articles of 2 KB or more, sixteen times over (enough rows that the articles outweigh the
    // file's other tables).
    std::vector<Stored> articles;
    for (int copy = 0; copy < 16; ++copy) {
        for (std::size_t start = page.find("<p"); start != std::string::npos;) {
            // Looks for the next "<p" at least 2,000 bytes on: with start at 100, the search
            // begins at 2,100. When none is found, the rest of the page becomes the last article,
            // possibly a shorter one, and the npos stored in start ends the loop.
            const auto end = page.find("<p", start + 2'000);
            auto html = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const auto n = std::to_string(articles.size());
            // One article alone gets this text, so the search for it has a known answer: the id
            // ending in 3.
            if (articles.size() == 3)
                html += "<p>Äpfel und Birnen</p>";
            articles.push_back({"Local/1/" + n, "Article " + n, html, HTMLContent::create(html)->text()});
            start = end;
        }
    }
    ASSERT_GT(articles.size(), 500u);
    // Same file and types as the current configuration, with just the version lowered.
    auto old = configuration(dir);
    old.schemaVersion = 1;
    {
        // The inner block closes this database before SQLite opens the file directly. Rows get an
        // id and a title here; the texts follow below.
        auto db = *Database::open(old);
        db->write([&] {
            for (const auto& a : articles) {
                auto item = std::make_shared<Item>();
                item->setId(a.id);
                item->setTitle(a.title);
                ASSERT_TRUE(db->add(item).has_value());
            }
        });
    }
    // Its texts as that version wrote them: text in the row.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(old.path.c_str(), &raw), SQLITE_OK);
    // One transaction around all the updates; otherwise SQLite would commit each row by itself,
    // which is much slower.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(raw, "UPDATE \"Item\" SET \"htmlContent\" = ?1, \"content\" = ?2 WHERE \"id\" = ?3", -1, &update,
                       nullptr);
    for (const auto& a : articles) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so articles
        // must not change while the statement uses them. The explicit length spares it the search
        // for a terminating zero.
        sqlite3_bind_text(update, 1, a.html.data(), static_cast<int>(a.html.size()), SQLITE_STATIC);
        sqlite3_bind_text(update, 2, a.text.data(), static_cast<int>(a.text.size()), SQLITE_STATIC);
        sqlite3_bind_text(update, 3, a.id.data(), static_cast<int>(a.id.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(update);
    }
    // Comes before the close, because sqlite3_close refuses while a statement is still open and
    // would leave the connection on the file.
    sqlite3_finalize(update);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    // Words of the text, one only in the markup, folded case and a word at an article's end.
    const std::vector<std::string> searches = {
        "gruber", "ÄPFEL", "class=", "Article 17", "zeppelin", articles[5].text.substr(articles[5].text.size() - 12)};
    // Gives one list of ids for each search. Sorting them makes the comparison independent of the
    // order in which the query returns its rows.
    auto found = [&](Database& db) {
        std::vector<std::vector<std::string>> all;
        for (const auto& text : searches) {
            std::vector<std::string> ids;
            for (const auto& item : db.query<Item>().filter(ArticleListSource::searchPredicate(text)))
                ids.push_back(item->id());
            std::sort(ids.begin(), ids.end());
            all.push_back(ids);
        }
        return all;
    };
    std::vector<std::vector<std::string>> before;
    std::uint64_t sizeBefore = 0;
    {
        // The answers and the size are taken at the old version, before the file is opened at the
        // current one, and serve as the reference for the checks below.
        auto db = *Database::open(old);
        before = found(*db);
        sizeBefore = db->fileSize();
    }
    // Without a hit here, two empty results would compare equal and prove nothing.
    EXPECT_FALSE(before[0].empty());
    // The article holds "Äpfel" and the search asks for "ÄPFEL", so case has to be folded beyond
    // ASCII as well.
    EXPECT_EQ(before[1], std::vector<std::string>{"Local/1/3"});

    // Opens the same file at the current version; from here on the test compares against what was
    // read at version 1.
    auto db = *Database::open(configuration(dir));
    EXPECT_EQ(found(*db), before);
    for (const auto& a : articles) {
        auto item = db->object<Item>(a.id);
        ASSERT_TRUE(item);
        // Compares the full text byte for byte, since a search could still succeed on a text that
        // came back damaged.
        EXPECT_EQ(item->htmlContent(), a.html);
        EXPECT_EQ(item->content(), a.text);
        EXPECT_EQ(item->title(), a.title);
    }
    // Doubling the new size avoids a division: a file of 10 MB before has to end up below 5 MB.
    EXPECT_LT(db->fileSize() * 2, sizeBefore);
}

} // namespace
} // namespace tarvel
