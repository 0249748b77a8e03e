#include <functional>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/ObjectData.h"
#include "store/Service.h"
#include "store/StoreSchema.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

// The queries run over the store's own model, which has every kind of property the list queries of the program use.
namespace tarvel {
namespace {

using platform::Database;
using platform::Field;
using platform::Predicate;
using platform::Results;
using platform::Value;
using Ids = std::vector<std::string>;

Database::Configuration resultsConfiguration(const test::TempDir& dir) {
    return {.path = dir.path() / kDatabaseFileName, .schemaVersion = kSchemaVersion, .types = storeTypes()};
}

// The ids a result set yields, read three ways that must agree: one column, element at index, and iteration.
template <typename T> Ids idsOf(const Results<T>& results) {
    Ids byColumn;
    for (const Value& value : results.values(T::Properties::id))
        byColumn.push_back(std::get<std::string>(value));
    Ids byIndex;
    for (std::size_t i = 0; i < results.count(); ++i)
        byIndex.push_back(results.at(i)->id());
    Ids byIteration;
    for (const auto& object : results)
        byIteration.push_back(object->id());
    EXPECT_EQ(byColumn, byIndex);
    EXPECT_EQ(byColumn, byIteration);
    return byColumn;
}

// Two accounts with services, a third without one and a deleted fourth; feeds in two folders, a tag, attached data,
// and articles read and unread, deleted and not, with and without a feed.
struct Fixture {
    test::TempDir dir;
    std::shared_ptr<Database> db = *Database::open(resultsConfiguration(dir));
    std::shared_ptr<User> local, feedbin, reddit, orphan;
    std::shared_ptr<Feed> fruit, greens, other;
    std::shared_ptr<Folder> first, second;
    std::shared_ptr<Tag> tag;

    std::shared_ptr<Service> service(const char* id, std::int64_t type) {
        auto s = std::make_shared<Service>();
        s->setId(id);
        s->setServiceType(type);
        (void)db->add(s);
        return s;
    }
    std::shared_ptr<User> user(const char* id, const std::shared_ptr<Service>& s, const char* title) {
        auto u = std::make_shared<User>();
        u->setId(id);
        u->setService(s);
        u->setTitle(title);
        (void)db->add(u);
        return u;
    }
    std::shared_ptr<Feed> feed(const char* id, const std::shared_ptr<User>& u) {
        auto f = std::make_shared<Feed>();
        f->setId(id);
        f->setUser(u);
        (void)db->add(f);
        return f;
    }
    std::shared_ptr<ObjectData> data(const char* key, std::optional<std::string_view> value) {
        auto d = std::make_shared<ObjectData>();
        d->setKey(key);
        d->setValue(value);
        return d;
    }
    std::shared_ptr<Item> item(const char* id, const std::shared_ptr<User>& u, const std::shared_ptr<Feed>& f,
                               std::int64_t unread, double published, const char* title, const char* content = "") {
        auto i = std::make_shared<Item>();
        i->setId(id);
        i->setUser(u);
        i->setFeed(f);
        i->setUnreadColumn(unread);
        i->setPublishedDate(published);
        i->setTitle(title);
        i->setContent(content);
        (void)db->add(i);
        return i;
    }

    Fixture() {
        db->write([&] {
            auto localService = service("Local", 1);
            auto feedbinService = service("Feedbin", 1);
            auto redditService = service("Reddit", 5);
            local = user("Local/1", localService, "Zed");
            feedbin = user("Feedbin/1", feedbinService, "Amy");
            reddit = user("Reddit/1", redditService, "Red");
            orphan = user("None/1", nullptr, "Orphan");
            user("Local/2", localService, "Gone")->setDeleted(true);

            fruit = feed("Local/1/Feed/a", local);
            greens = feed("Local/1/Feed/b", local);
            other = feed("Feedbin/1/Feed/c", feedbin);
            fruit->data().append(data("request-error", "timed out"));
            greens->data().append(data("request-error", std::nullopt));
            greens->data().append(data("other", "value"));
            first = std::make_shared<Folder>();
            first->setId("Local/1/Folder/first");
            first->feeds().append(fruit);
            (void)db->add(first);
            second = std::make_shared<Folder>();
            second->setId("Local/1/Folder/second");
            second->feeds().append(greens);
            (void)db->add(second);

            auto i1 = item("i1", local, fruit, 1, 10, "Äpfel und Birnen");
            auto i2 = item("i2", local, fruit, 0, 20, "Plain", "no fruit");
            auto i3 = item("i3", local, greens, 1, 30, "Other", "grüne äpfel");
            i3->setStarredColumn(1);
            item("i4", local, greens, 1, 40, "Deleted")->setDeleted(true);
            item("i5", local, nullptr, 7, 50, "Without a feed");
            item("i6", feedbin, other, 1, 5, "Elsewhere");

            tag = std::make_shared<Tag>();
            tag->setId("Local/1/Tag/t");
            (void)db->add(tag);
            tag->descending().append(i3);
            tag->descending().append(i1);

            auto items = db->objects<Items>().at(0); // the one row, made with the table
            for (const char* id : {"i5", "i4", "i3", "i2", "i1", "i6"})
                items->descending().append(db->object<Item>(id));
        });
    }
};

TEST(Results, FindsAndOrdersTheRowsOfEveryPredicateAndSort) {
    Fixture f;
    auto& db = *f.db;
    auto items = [&] { return db.query<Item>(); };
    struct Case {
        const char* name;
        std::function<Results<Item>()> query;
        Ids expected;
    };
    const Case cases[] = {
        {"user = X AND deleted = false",
         [&] {
             return items().filter(Field(Item::Properties::user) == f.local &&
                                   Field(Item::Properties::deleted) == false);
         },
         {"i1", "i2", "i3", "i5"}},
        {"unread = 1 AND user = X AND deleted = false, newest first",
         [&] {
             return items()
                 .filter(Field(Item::Properties::unread) == 1 && Field(Item::Properties::user) == f.local &&
                         Field(Item::Properties::deleted) == false)
                 .sorted(Item::Properties::publishedDate, false);
         },
         {"i3", "i1"}},
        {"feed = X", [&] { return items().filter(Field(Item::Properties::feed) == f.fruit); }, {"i1", "i2"}},
        {"feed != nil",
         [&] { return items().filter(Field(Item::Properties::feed) != nullptr); },
         {"i1", "i2", "i3", "i4", "i6"}},
        {"feed = nil", [&] { return items().filter(Field(Item::Properties::feed) == nullptr); }, {"i5"}},
        {"publishedDate < t",
         [&] { return items().filter(Field(Item::Properties::publishedDate) < 25.0); },
         {"i1", "i2", "i6"}},
        {"unread > 1", [&] { return items().filter(Field(Item::Properties::unread) > 1); }, {"i5"}},
        {"unread IN {1, 7}",
         [&] {
             return items().filter(Field(Item::Properties::unread).in({1, 7}));
         },
         {"i1", "i3", "i4", "i5", "i6"}},
        {"id != X",
         [&] {
             return items().filter(Field(Item::Properties::user) == f.local && Field(Item::Properties::id) != "i1");
         },
         {"i2", "i3", "i4", "i5"}},
        {"starred = 1 OR unread > 1",
         [&] { return items().filter(Field(Item::Properties::starred) == 1 || Field(Item::Properties::unread) > 1); },
         {"i3", "i5"}},
        {"feed.id = X",
         [&] { return items().filter(Field(Item::Properties::feed, Feed::Properties::id) == "Local/1/Feed/b"); },
         {"i3", "i4"}},
        {"NOT feed.id IN {...} keeps the item without a feed",
         [&] { return items().filter(!Field(Item::Properties::feed, Feed::Properties::id).in({"Local/1/Feed/a"})); },
         {"i3", "i4", "i5", "i6"}},
        {"X IN feed.folders",
         [&] { return items().filter(Field(Item::Properties::feed, Feed::Properties::folders).contains(f.first)); },
         {"i1", "i2"}},
        {"X IN tags", [&] { return items().filter(Field(Item::Properties::tags).contains(f.tag)); }, {"i1", "i3"}},
        {"tags.@count = 0",
         [&] { return items().filter(Field(Item::Properties::tags).count() == 0); },
         {"i2", "i4", "i5", "i6"}},
        {"tags.@count > 0", [&] { return items().filter(Field(Item::Properties::tags).count() > 0); }, {"i1", "i3"}},
        {"title CONTAINS[c] s OR content CONTAINS[c] s, Unicode folding",
         [&] {
             return items().filter(Field(Item::Properties::title).containsText("ÄPFEL") ||
                                   Field(Item::Properties::content).containsText("ÄPFEL"));
         },
         {"i1", "i3"}},
        {"sorted by feed.id then publishedDate, ascending",
         [&] {
             return items()
                 .filter(Field(Item::Properties::user) == f.local)
                 .sorted({{platform::keyPath(Item::Properties::feed, Feed::Properties::id), true},
                          {platform::keyPath(Item::Properties::publishedDate), true}});
         },
         {"i5", "i1", "i2", "i3", "i4"}},
        {"sorted by feed.id then publishedDate, descending",
         [&] {
             return items()
                 .filter(Field(Item::Properties::user) == f.local)
                 .sorted({{platform::keyPath(Item::Properties::feed, Feed::Properties::id), false},
                          {platform::keyPath(Item::Properties::publishedDate), false}});
         },
         {"i4", "i3", "i2", "i1", "i5"}},
        {"always empty", [&] { return items().filter(Predicate::never()); }, {}},
        {"a list keeps its order under a filter",
         [&] {
             return db.objects<Items>().at(0)->descending().filter(Field(Item::Properties::user) == f.local &&
                                                                   Field(Item::Properties::deleted) == false);
         },
         {"i5", "i3", "i2", "i1"}},
        {"a mirror list reads backwards",
         [&] { return db.objects<Items>().at(0)->ascending().filter(Field(Item::Properties::deleted) == false); },
         {"i6", "i1", "i2", "i3", "i5"}},
        {"a tag's list, sorted",
         [&] {
             return f.tag->descending().sorted({{platform::keyPath(Item::Properties::publishedDate), true}});
         },
         {"i1", "i3"}},
        {"a filter on a filter",
         [&] {
             return items()
                 .filter(Field(Item::Properties::user) == f.local)
                 .filter(Field(Item::Properties::unread) == 0);
         },
         {"i2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto results = c.query();
        EXPECT_EQ(idsOf(results), c.expected);
        EXPECT_EQ(results.count(), c.expected.size());
        EXPECT_EQ(results.isEmpty(), c.expected.empty());
    }

    // Accounts and feeds: ordering through a link with a null, NOT IN through a null link, any-element tests.
    auto users = db.query<User>().filter(Field(User::Properties::deleted) == false &&
                                         Field(User::Properties::sharingOnly) == false);
    EXPECT_EQ(
        idsOf(users.sorted({{platform::keyPath(User::Properties::service, Service::Properties::serviceType), true},
                            {platform::keyPath(User::Properties::title), true}})),
        (Ids{"None/1", "Feedbin/1", "Local/1", "Reddit/1"}));
    EXPECT_EQ(idsOf(db.query<User>().filter(
                  Field(User::Properties::deleted) == false &&
                  !Field(User::Properties::service, Service::Properties::id).in({"Reddit", "Twitter"}))),
              (Ids{"Local/1", "Feedbin/1", "None/1"}));
    auto failing = Field(Feed::Properties::data)
                       .any(Field(ObjectData::Properties::key) == "request-error" &&
                            Field(ObjectData::Properties::value) != nullptr);
    EXPECT_EQ(idsOf(db.query<Feed>().filter(failing)), (Ids{"Local/1/Feed/a"}));
    EXPECT_EQ(idsOf(db.query<Feed>().filter(!failing)), (Ids{"Local/1/Feed/b", "Feedbin/1/Feed/c"}));
    EXPECT_EQ(idsOf(f.fruit->folders().results()), (Ids{"Local/1/Folder/first"}));
    EXPECT_EQ(idsOf(db.object<Item>("i1")->tags().results()), (Ids{"Local/1/Tag/t"}));
    // Backlinks through a link column, filtered.
    EXPECT_EQ(idsOf(db.object<Service>("Local")->users().filter(Field(User::Properties::deleted) == false)),
              (Ids{"Local/1"}));
    EXPECT_EQ(idsOf(db.query<Service>().filter(Field(Service::Properties::serviceType) == -1 ||
                                               Field(Service::Properties::id) == "Reddit")),
              (Ids{"Reddit"}));
}

TEST(Results, MatchesSearchTextAndOperandsLiterally) {
    test::TempDir dir;
    auto db = *Database::open(resultsConfiguration(dir));
    db->write([&] {
        for (const char* title : {"it's here", "100% sure", "a_b", "x -- y", "plain", "STRASSE", "Ünïcödé"}) {
            auto item = std::make_shared<Item>();
            item->setId(title);
            item->setTitle(title);
            (void)db->add(item);
        }
    });
    const struct {
        const char* text;
        Ids expected;
    } cases[] = {
        {"'", {"it's here"}}, {"%", {"100% sure"}},
        {"_", {"a_b"}},       {"--", {"x -- y"}},
        {"' OR 1=1 --", {}},  {"straße", {"STRASSE"}},
        {"ÜNÏ", {"Ünïcödé"}}, {"", {"it's here", "100% sure", "a_b", "x -- y", "plain", "STRASSE", "Ünïcödé"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(idsOf(db->query<Item>().filter(Field(Item::Properties::title).containsText(c.text))), c.expected);
    }
    EXPECT_TRUE(db->query<Item>().filter(Field(Item::Properties::title) == "x' OR '1'='1").isEmpty());
    EXPECT_EQ(idsOf(db->query<Item>().filter(Field(Item::Properties::title).in({"a_b", "it's here"}))),
              (Ids{"it's here", "a_b"}));
}

TEST(Results, AreReadAgainAfterWritesInTheTransactionAndAfterOtherCommits) {
    Fixture f;
    auto& db = *f.db;
    const auto unread =
        db.query<Item>().filter(Field(Item::Properties::unread) == 1).sorted(Item::Properties::publishedDate);
    EXPECT_EQ(unread.count(), 4u);
    db.beginWrite();
    db.object<Item>("i2")->setUnreadColumn(1);
    EXPECT_EQ(unread.count(), 5u);
    EXPECT_EQ(unread.at(2)->id(), "i2");
    f.item("i0", f.local, f.fruit, 1, 1, "Newest first in the old order");
    EXPECT_EQ(unread.first()->id(), "i0");
    db.cancelWrite();
    EXPECT_EQ(idsOf(unread), (Ids{"i6", "i1", "i3", "i4"}));

    std::async(std::launch::async, [&] {
        auto other = *Database::open(resultsConfiguration(f.dir));
        other->write([&] { other->object<Item>("i1")->setUnreadColumn(0); });
    }).get();
    EXPECT_EQ(idsOf(unread), (Ids{"i6", "i3", "i4"}));
}

TEST(Results, SetAndDeleteEveryRowInOneStep) {
    Fixture f;
    auto& db = *f.db;
    auto i3 = db.object<Item>("i3");
    db.write([&] {
        db.query<Item>()
            .filter(Field(Item::Properties::user) == f.local && Field(Item::Properties::unread) == 1)
            .setValue(Item::Properties::unread, 0);
        db.query<Item>().filter(Field(Item::Properties::feed) == f.greens).setValue(Item::Properties::deleted, true);
    });
    EXPECT_EQ(i3->unread(), 0);
    EXPECT_TRUE(i3->deleted());
    EXPECT_EQ(idsOf(db.query<Item>().filter(Field(Item::Properties::unread) == 1)), (Ids{"i6"}));
    EXPECT_EQ(idsOf(db.query<Item>().filter(Field(Item::Properties::deleted) == true)), (Ids{"i3", "i4"}));

    db.write([&] { db.query<Item>().filter(Field(Item::Properties::deleted) == true).removeAll(); });
    EXPECT_TRUE(i3->isInvalidated());
    EXPECT_FALSE(db.object<Item>("i3"));
    EXPECT_EQ(db.query<Item>().count(), 4u);
    // The deleted rows left every list: the tag holds i1 only, the global list its other five.
    EXPECT_EQ(idsOf(f.tag->descending().results()), (Ids{"i1"}));
    EXPECT_EQ(f.tag->descending().count(), 1u);
    EXPECT_EQ(idsOf(db.objects<Items>().at(0)->descending().results()), (Ids{"i5", "i2", "i1", "i6"}));
}

TEST(Results, CountRowsByAColumnThroughALink) {
    Fixture f;
    auto& db = *f.db;
    auto counted = [&](const Results<Item>& results, std::string_view path) {
        std::map<Value, std::size_t> counts;
        for (const auto& [value, count] : results.countsBy(path))
            counts[value] += count;
        return counts;
    };
    const auto feedId = platform::keyPath(Item::Properties::feed, Feed::Properties::id);
    const auto live =
        db.query<Item>().filter(Field(Item::Properties::user) == f.local && Field(Item::Properties::deleted) == false);
    // i5 has no feed: its link and the id through it read as the empty value.
    EXPECT_EQ(counted(live, feedId),
              (std::map<Value, std::size_t>{{Value{}, 1}, {Value{"Local/1/Feed/a"}, 2}, {Value{"Local/1/Feed/b"}, 1}}));
    // A link itself counts by the key it holds: i1 and i3 are unread, one in each feed.
    const auto byKey = counted(live.filter(Field(Item::Properties::unread) == 1), Item::Properties::feed);
    ASSERT_EQ(byKey.size(), 2u);
    EXPECT_EQ(byKey.begin()->second + std::next(byKey.begin())->second, 2u);
    EXPECT_TRUE(counted(live.filter(Field(Item::Properties::starred) == 5), feedId).empty());
    // The sort of a result plays no part in its counts.
    EXPECT_EQ(counted(live.sorted(Item::Properties::publishedDate, false), feedId), counted(live, feedId));
}

TEST(Results, FirstAndMaximumFollowWritesAndTheSingletonIsItsOneRow) {
    Fixture f;
    auto& db = *f.db;
    const auto newest = db.query<Item>()
                            .filter(Field(Item::Properties::feed) == f.fruit)
                            .sorted(Item::Properties::publishedDate, false);
    // The greatest date is the first row's, whatever the sort; none when no row is left.
    auto greatest = [&](const Results<Item>& results) {
        return platform::realValue(results.maximum(Item::Properties::publishedDate));
    };
    EXPECT_EQ(newest.first()->id(), "i2");
    EXPECT_EQ(greatest(newest), newest.first()->publishedDate());
    db.write([&] {
        db.object<Item>("i1")->setPublishedDate(25);
        EXPECT_EQ(newest.first()->id(), "i1");
        EXPECT_EQ(greatest(newest.sorted(Item::Properties::publishedDate)), 25);
        db.query<Item>().filter(Field(Item::Properties::feed) == f.fruit).setValue(Item::Properties::deleted, true);
        EXPECT_EQ(newest.filter(Field(Item::Properties::deleted) == false).first(), nullptr);
        EXPECT_EQ(greatest(newest.filter(Field(Item::Properties::deleted) == false)), std::nullopt);
    });
    EXPECT_EQ(db.singleton<Items>(), db.objects<Items>().at(0));
}

} // namespace
} // namespace tarvel
