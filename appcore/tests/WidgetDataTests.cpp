/*
 * Tests the data exported for the home screen widgets, from reading the widgets' configurations to
 * the keys written into the shared group defaults. One test feeds stored configurations to the
 * decoder and checks which stream ids are collected. The others build accounts, rows and articles
 * in a test store, run a whole export while the main loop turns, and read the keys back. The group
 * defaults and the collected ids outlive a single test, so they are cleared around each one. An
 * export that cannot read the configurations must leave the earlier keys as they were.
 */
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/WidgetCenter.h"
#include "appcore/WidgetData.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/ServiceCatalogue.h"
#include "store/SharedDefaults.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::app {
namespace {

using platform::PropertyValue;
using Array = PropertyValue::Array;
using Dictionary = PropertyValue::Dictionary;

// Builds one configuration in its stored form. A missing identifier or type is left out of the
// account record and not stored as empty text: widget("all", std::nullopt) has an account with an
// identifier and no type.
Dictionary widget(std::optional<std::string> identifier, std::optional<std::string> type,
                  std::string kind = "WidgetConfigurationIntent") {
    Dictionary account;
    if (identifier)
        account.emplace("identifier", *identifier);
    if (type)
        account.emplace("type", *type);
    return {{"kind", kind}, {"account", account}};
}

platform::UserDefaults& group() {
    return sharedGroupDefaults();
}

// Finds the keys by their prefix, so keys that carry an account id, such as "widget-user-Local/l",
// are cleared without being named.
void clearWidgetKeys() {
    group().setValues({}, group().keys("widget-"));
}

TEST(WidgetDataConfigurations, OnlyWidgetsOnARowAddItsIdAndAMalformedAnswerChangesNothing) {
    struct Case {
        const char* name;
        std::optional<PropertyValue> stored;
        std::optional<std::vector<std::string>> ids; // none: the query failed
    };
    // Two outcomes are kept apart. An entry that is well formed but names no row is skipped, and
    // the query still succeeds, perhaps with an empty list. An entry of the wrong shape fails the
    // whole query, and so does a stored value that is no array. Nothing stored at all counts as
    // success with no widgets.
    const Case cases[] = {
        {"no widget installed", std::nullopt, std::vector<std::string>{}},
        {"rows, duplicates kept",
         Array{widget("A/Folder/1", "Folder"), widget("A/Folder/1", "Folder"), widget("A/Tag/t", "Tag")},
         std::vector<std::string>{"A/Folder/1", "A/Folder/1", "A/Tag/t"}},
        {"accounts, the default choice, no identifier, another kind",
         Array{widget("A", "User"), widget("all", std::nullopt), widget(std::nullopt, "Feed"),
               widget("A/Feed/1", "Feed", "OtherIntent"), Dictionary{{"kind", "WidgetConfigurationIntent"}}},
         std::vector<std::string>{}},
        {"not an array", PropertyValue("widgets"), std::nullopt},
        {"an entry that is no record", Array{PropertyValue(1)}, std::nullopt},
        {"an entry without a kind", Array{Dictionary{{"account", Dictionary{}}}}, std::nullopt},
        {"an account that is no record", Array{Dictionary{{"kind", "WidgetConfigurationIntent"}, {"account", "A"}}},
         std::nullopt},
        {"a type that is no string",
         Array{Dictionary{{"kind", "WidgetConfigurationIntent"},
                          {"account", Dictionary{{"identifier", "x"}, {"type", 3}}}}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known id in place before each case. Without it, a failed query that wrongly
        // stored an empty list would look the same as one that left the ids alone.
        WidgetData::collectConfiguredStreams(Result<std::vector<WidgetInfo>>(std::vector<WidgetInfo>{
                                                 WidgetInfo{WidgetConfigurationIntent{WidgetUser{"kept", "Feed"}}}}),
                                             [] {});
        bool ran = false;
        WidgetData::collectConfiguredStreams(WidgetCenter::decodeConfigurations(c.stored), [&] { ran = true; });
        // The callback runs only when the query succeeded, even if it found no ids.
        EXPECT_EQ(ran, c.ids.has_value());
        // A failed query has to leave "kept" in place, while a successful one replaces it, with an
        // empty list too.
        EXPECT_EQ(WidgetData::configuredStreamIds(), c.ids.value_or(std::vector<std::string>{"kept"}));
    }
    // The collected ids are held statically, so the last case would otherwise show in the next
    // test.
    WidgetData::resetForTesting();
}

// Accounts of four kinds with their rows and articles, exported through the whole path: the configurations in the
// group suite, the write on the writer, the reload from main.
class WidgetDataTest : public tarvel::test::ModelTest {
protected:
    static void SetUpTestSuite() {
        // The suite stays open for the process: open it in the program's settings folder, not in one test's.
        tarvel::test::TempStore::programSettings();
        group();
    }
    void SetUp() override {
        // The base class comes first, because the writes below need its store and its user.
        ModelTest::SetUp();
        clearWidgetKeys();
        WidgetData::resetForTesting();
        Store::IO::writer()->performAndWait(
            true, [](platform::Database& database) { ServiceCatalogue::write(database, "On this computer"); });
        // The base user has the id "Feedly/abc", as the expected keys below show; the title is
        // what its record in the list of accounts must carry.
        write([&] { m_user->setTitle("Work"); });
    }
    void TearDown() override {
        clearWidgetKeys();
        WidgetData::resetForTesting();
        ModelTest::TearDown();
    }

    // Runs one export to its end. The main loop has to turn during the wait because part of the
    // export runs on main, and the flag is atomic so that it may be set from any thread. A wait
    // that fails ends this helper, not the test that called it.
    void exportNow() {
        std::atomic<bool> done = false;
        WidgetData::update([&] { done = true; });
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return done.load(); }));
    }
    std::shared_ptr<User> account(std::string_view serviceId, std::string_view extId, std::string_view title) {
        auto user = addUser(serviceId, extId);
        write([&] { user->setTitle(title); });
        return user;
    }
    // A stored row of the account; folders hold the given feeds.
    template <typename T>
    std::shared_ptr<Stream> addRow(const std::shared_ptr<User>& user, std::string_view extId, std::string_view title,
                                   bool listed = true) {
        std::shared_ptr<Stream> stream;
        write([&] {
            stream = Streamable::fetchOrCreate<T>(user, extId, true, *database());
            stream->setTitle(title);
            stream->setListed(listed);
            // The feed, folder or tag itself is stored before the stream that stands for it.
            ASSERT_TRUE(database()->add(stream->representedObject()).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        });
        // Read back by id after the write, so the caller gets the stored row and not the object
        // built inside the block.
        return database()->object<Stream>(stream->id());
    }
    std::shared_ptr<Item> addArticle(const std::shared_ptr<User>& user, std::string_view extId, double published,
                                     std::int64_t unread, const std::shared_ptr<Feed>& feed = nullptr) {
        auto item = std::make_shared<Item>();
        // The id is the account's id, a slash and the external id, so article "u12" of the base
        // user becomes "Feedly/abc/u12", the form the expected lists use.
        item->setId(user->id() + "/" + std::string(extId));
        item->setExtId(extId);
        item->setUser(user);
        item->setPublishedDate(published);
        item->setUnreadColumn(unread);
        item->setTitle("Title " + std::string(extId));
        item->setSummary("Summary " + std::string(extId));
        item->setFeed(feed);
        // Every field is set before the insert, which puts the article in its place in the shared
        // descending list.
        write([&] { Item::insertSorted(item, Items::shared(*database())->descending()); });
        return database()->object<Item>(item->id());
    }
    static Dictionary record(const std::string& id, const std::string& title, const std::string& type) {
        return {{"id", id}, {"title", title}, {"type", type}};
    }
    // A missing key and an empty list both give no ids, so a test that cares about the difference
    // has to look at the key itself. A record without an id throws here.
    static std::vector<std::string> ids(const std::optional<Array>& records) {
        std::vector<std::string> result;
        for (const auto& value : records.value_or(Array{}))
            result.push_back(*value.dictionary()->at("id").string());
        return result;
    }
};

TEST_F(WidgetDataTest, OneExportWritesTheFourKindsOfKeysWithTheirRecords) {
    auto readLater = account("ReadLater", "r", "Later");
    auto local = account("Local", "l", "Mine");
    auto sharingOnly = account("Pocket", "s", "Shared");
    auto gone = account("Feedbin", "g", "Gone");
    // A sharing-only account must show up neither in the list of accounts nor with a key of its
    // own.
    write([&] { sharingOnly->setSharingOnly(true); });

    auto feed = addRow<Feed>(m_user, "f", "Feed One");
    auto folder = addRow<Folder>(m_user, "dir", "Folder");
    // Stored but not listed, so it must be missing from the exported streams.
    addRow<Feed>(m_user, "hidden", "Hidden", false);
    addRow<Tag>(m_user, "label", "Label"); // a sync account's tags are not offered
    auto laterTag = addRow<Tag>(readLater, "t", "Read Tag");
    addRow<Feed>(readLater, "site", "Site"); // a read-later account's per-site feeds are not offered
    addRow<Feed>(gone, "g", "Gone feed");
    auto feedObject = std::static_pointer_cast<Feed>(feed->representedObject());
    // The articles below belong to the feed, not to the folder; the folder gets them through this
    // link, which is what its widget entry is checked for.
    write([&] { std::static_pointer_cast<Folder>(folder->representedObject())->feeds().append(feedObject); });

    // Twelve unread articles dated 1001 to 1012, more than the five an export keeps for an
    // account, so the cut and the order both show: u12 down to u8 remain.
    for (int i = 1; i <= 12; ++i)
        addArticle(m_user, "u" + std::to_string(i), 1000 + i, 1, feedObject);
    // The newest article of all, but already read, so it would stand first if the export did not
    // leave read ones out.
    addArticle(m_user, "read", 5000, 0, feedObject);
    auto odd = addArticle(readLater, "odd", 3000, 1);
    // The odd article goes through the fallbacks: a title of nothing but white space gives way to
    // the summary, the "tarvel-" in front of the thumbnail's scheme is dropped, and without a feed
    // the feed name is empty. Adding it to the tag makes it show up under the tag's widget as
    // well.
    write([&] {
        odd->setTitle(" \t\n ");
        odd->setThumbnail("tarvel-https://x/a.png");
        std::static_pointer_cast<Tag>(laterTag->representedObject())->add(odd, false);
    });
    addArticle(gone, "g1", 2000, 1);

    // Two widgets share the folder, one is on the tag, one on an account and one on the default
    // choice, and the last names a row that is not stored. Only the folder and the tag may get an
    // entry for their articles.
    group().set(Array{widget(folder->id(), "Folder"), widget(folder->id(), "Folder"), widget(laterTag->id(), "Tag"),
                      widget(m_user->id(), "User"), widget("all", std::nullopt),
                      widget("Feedly/abc/Feed/none", "Feed")},
                kWidgetConfigurationsKey);
    exportNow();
    // Shows that the account had a key with its one article. Without this check, the key's absence
    // after the second export would not prove that the export removes the keys of deleted
    // accounts.
    EXPECT_EQ(group().array(std::string(kWidgetUserKeyPrefix) + gone->id())->size(), 1u);
    write([&] { gone->setDeleted(true); });
    exportNow();

    EXPECT_EQ(group().array(kWidgetUsersKey),
              (Array{record(readLater->id(), "Later", "User"), record(local->id(), "Mine", "User"),
                     record(m_user->id(), "Work", "User")}));
    // The unlisted feed, the sync account's tag, the read-later account's feed and the deleted
    // account's feed are all stored as rows, and none of them may appear here.
    EXPECT_EQ(group().array(kWidgetStreamsKey),
              (Array{record(laterTag->id(), "Read Tag", "Tag"), record(feed->id(), "Feed One", "Feed"),
                     record(folder->id(), "Folder", "Folder")}));
    EXPECT_EQ(group().keys(kWidgetUserKeyPrefix),
              (std::vector<std::string>{"widget-user-Feedly/abc", "widget-user-Local/l", "widget-user-ReadLater/r"}));

    const auto newest = group().array("widget-user-Feedly/abc");
    EXPECT_EQ(ids(newest), (std::vector<std::string>{"Feedly/abc/u12", "Feedly/abc/u11", "Feedly/abc/u10",
                                                     "Feedly/abc/u9", "Feedly/abc/u8"}));
    // The date is written as a floating-point number, and a missing image as empty text, so each
    // record has the same five keys.
    EXPECT_EQ(newest->front(), (PropertyValue(Dictionary{{"id", "Feedly/abc/u12"},
                                                         {"published", 1012.0},
                                                         {"title", "Title u12"},
                                                         {"feed", "Feed One"},
                                                         {"image", ""}})));
    // An account without unread articles still gets its key, with an empty list.
    EXPECT_TRUE(group().array("widget-user-Local/l")->empty());
    const Dictionary oddRecord{
        {"id", odd->id()}, {"published", 3000.0}, {"title", "Summary odd"}, {"feed", ""}, {"image", "https://x/a.png"}};
    EXPECT_EQ(group().array("widget-user-ReadLater/r"), (Array{oddRecord}));

    const auto streamItems = group().dictionary(kWidgetStreamItemsKey);
    ASSERT_TRUE(streamItems);
    EXPECT_EQ(streamItems->size(), 2u); // one entry for the two widgets on the folder; none for the missing row
    // The folder's widget gets the same five articles as the account, since every unread article
    // of the account is in the folder's one feed.
    EXPECT_EQ(ids(*streamItems->at(folder->id()).array()), ids(newest));
    EXPECT_EQ(streamItems->at(laterTag->id()), PropertyValue(Array{oddRecord}));
    // The time of the reload is the last trace of a finished export; its value changes from run to
    // run, so only its type is checked.
    EXPECT_TRUE(group().object(kWidgetTimelinesReloadedKey)->isDouble());
}

TEST_F(WidgetDataTest, AFailedConfigurationQueryWritesNothingAndStillFinishes) {
    // A first export that works gives the values which the failed one must leave alone.
    group().set(Array{widget(m_user->id(), "User")}, kWidgetConfigurationsKey);
    exportNow();
    const auto before = group().object(kWidgetUsersKey);
    const auto reloaded = group().object(kWidgetTimelinesReloadedKey);
    // Both values have to exist, or the comparisons below would hold merely because nothing was
    // there before or after.
    ASSERT_TRUE(before && reloaded);

    // A new account changes what an export would write, so an export that ran in spite of the
    // failed query would be noticed.
    account("Local", "l", "Mine");
    // Text in place of an array makes the query fail, which is different from having no
    // configuration at all.
    group().set("not a list", kWidgetConfigurationsKey);
    exportNow(); // returns only once the update finished
    EXPECT_EQ(group().object(kWidgetUsersKey), before);
    EXPECT_EQ(group().object(kWidgetTimelinesReloadedKey), reloaded);
    EXPECT_FALSE(group().hasValue("widget-user-Local/l"));

    group().removeObject(kWidgetConfigurationsKey); // no widget: the export runs and writes every key
    exportNow();
    EXPECT_EQ(ids(group().array(kWidgetUsersKey)), (std::vector<std::string>{"Local/l", "Feedly/abc"}));
    // With no widgets the dictionary is written empty and not left out.
    EXPECT_EQ(group().dictionary(kWidgetStreamItemsKey), Dictionary{});
}

} // namespace
} // namespace tarvel::app
