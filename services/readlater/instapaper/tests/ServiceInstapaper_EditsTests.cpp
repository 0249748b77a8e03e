/*
 * Tests how edits queued in the store become Instapaper requests. The fixture starts with three
 * bookmarks already synced; a test then records edits, runs a sync or lets the connector start
 * one, and compares the requests sent with the edits still queued. Because the server keeps all
 * requests, tests that compare them note the count before acting and pass it to sentEdits. The
 * cases cover the order of requests, dropped and kept edits, new folders, saved links and the link
 * between tags and the unread mark.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/Database.h"
#include "services/readlater/instapaper/tests/InstapaperTestAccount.h"
#include "store/Edit.h"
#include "store/Tag.h"

namespace tarvel::services::instapaper {
namespace {

using test::FakeServer;
using test::InstapaperServer;
using test::kAccount;
using Action = Edit::Action;

// The edits still queued, as (action, data).
std::vector<std::pair<std::int64_t, std::string>> queued() {
    // An empty result means that each edit was sent or dropped for good.
    return tarvel::test::queuedEdits(kAccount);
}

// Adds a filled server and a finished first sync to the account fixture, so edits refer to items
// the store already knows.
class InstapaperEdits : public test::InstapaperAccountTest {
protected:
    // The base SetUp must come first, since runSync needs its connector. The sync then brings
    // bookmarks 41, 42 and 43 into the store.
    void SetUp() override {
        InstapaperAccountTest::SetUp();
        for (std::int64_t id : {41, 42, 43})
            server.addBookmark(
                {.id = id, .url = "https://site.example/" + std::to_string(id), .title = "T", .time = 9});
        ASSERT_TRUE(runSync());
    }
    // Queues an edit directly, without changing the item it names. The write is finished on
    // return, so successive calls queue in order.
    void record(Action action, std::string data) {
        tarvel::test::writeAndWait([&](platform::Database& database) {
            Edit::record(database, database.object<User>(kAccount), action, data);
        });
    }
    // (path, "bookmark_id" or "url" or "title") of the edit requests since `from`.
    std::vector<std::pair<std::string, std::string>> sentEdits(std::size_t from) const {
        // Keeps the order of sending, which the tests compare as well.
        std::vector<std::pair<std::string, std::string>> out;
        const auto all = server.requests();
        for (std::size_t index = from; index < all.size(); ++index) {
            const auto& request = all[index];
            // Lists and texts belong to the reading half of a sync and would only clutter the
            // comparison.
            if (request.path.ends_with("/list") || request.path.ends_with("/get_text"))
                continue;
            // Takes the first parameter present, in this order: a move carries a bookmark and a
            // folder, a saved link only a url, a new folder only a title.
            auto value = request.parameter("bookmark_id")
                             .value_or(request.parameter("url").value_or(request.parameter("title").value_or("")));
            // Moving bookmark 41 into folder 88 gives "41>88".
            if (auto folder = request.parameter("folder_id"))
                value += ">" + *folder;
            // Cuts the common prefix, so "/api/1.1/bookmarks/star" becomes "bookmarks/star".
            out.emplace_back(request.path.substr(std::string("/api/1.1/").size()), value);
        }
        return out;
    }
};

using Sent = std::vector<std::pair<std::string, std::string>>;

// One sync sends the queue in the order it was recorded. The single edit "41,42,43" turns into
// three archive requests in its place, between the star and the unarchive.
TEST_F(InstapaperEdits, EachActionAsItsRequestAndABatchOfReadsAsOneArchiveEach) {
    record(Action::starred, "41");
    record(Action::itemsRead, "41,42,43");
    record(Action::unread, "42");
    record(Action::unstarred, "41");
    record(Action::itemDeleted, "43");
    // The blanks around the address are deliberate; the expected request carries them unchanged.
    record(Action::itemAdded, " https://new.example/page ");
    record(Action::itemContentChanged, "42"); // no such request: dropped
    const auto from = server.requests().size();
    ASSERT_TRUE(runSync());
    EXPECT_EQ(sentEdits(from), (Sent{{"bookmarks/star", "41"},
                                     {"bookmarks/archive", "41"},
                                     {"bookmarks/archive", "42"},
                                     {"bookmarks/archive", "43"},
                                     {"bookmarks/unarchive", "42"},
                                     {"bookmarks/unstar", "41"},
                                     {"bookmarks/delete", "43"},
                                     {"bookmarks/add", " https://new.example/page "}}));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(server.badSignatures(), 0);
    // Shows the effect of the order: 42 is archived by the batch and then taken out again. Sent
    // the other way round, it would end up archived.
    EXPECT_EQ(server.bookmark(42)->list, "unread");
    EXPECT_FALSE(server.bookmark(43));
}

// Tells two failures apart: a refusal that would come again is dropped and the queue goes on,
// while a busy server fails the run and leaves its edit for a later one.
TEST_F(InstapaperEdits, ARefusalForGoodDropsTheEditAnyOtherFailureKeepsItAndTheRest) {
    record(Action::read, "999"); // Instapaper has no such bookmark: 1241, dropped
    record(Action::read, "41");
    record(Action::starred, "42");
    // Only the star is answered with 503, so both archive requests before it reach the server's
    // usual handling.
    server.answerPath("POST", "bookmarks/star", FakeServer::Response{.status = 503, .body = "busy"});
    const auto from = server.requests().size();
    EXPECT_FALSE(runSync());
    // The archive of 41 follows the refused 999, which shows that a refusal does not stop the
    // queue.
    EXPECT_EQ(sentEdits(from),
              (Sent{{"bookmarks/archive", "999"}, {"bookmarks/archive", "41"}, {"bookmarks/star", "42"}}));
    // Only the star of 42 is left; the two reads are gone, one refused and one done.
    EXPECT_EQ(queued(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "42"}}));
    ASSERT_FALSE(connector->editReports().empty());
    EXPECT_FALSE(connector->editReports().back().success);
}

// A tag made in the app has no folder yet, so its edit takes two steps: add the folder, then move
// the bookmark with the id that came back.
TEST_F(InstapaperEdits, ANewTagMakesItsFolderThenMovesTheBookmark) {
    struct Case {
        const char* name;
        std::string title;
        std::optional<FakeServer::Response> folderAnswer;
        // Compared only when nothing is moved; the other branch builds its expectation from the id
        // the server gave.
        Sent sent; // the folder id of a move is filled in below
        bool moved;
    };
    const Case cases[] = {
        {"the folder is made", "Reading", std::nullopt, {}, true},
        {"Instapaper refuses the folder (1250)",
         "Refused",
         InstapaperServer::error(1250, "Invalid or missing title"),
         {{"folders/add", "Refused"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is not taken back inside the loop, so the case that needs a working folder
        // request stands before it.
        if (c.folderAnswer)
            server.answerPath("POST", "folders/add", *c.folderAnswer);
        std::string tagId;
        tarvel::test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(kAccount);
            // The row is the stream shown for the tag and the tag is the object it represents.
            // Both are added, and the tag's id is kept for the checks below.
            auto row = Streamable::fetchOrCreate<Tag>(user, c.title, true, database);
            auto tag = std::dynamic_pointer_cast<Tag>(row->representedObject());
            ASSERT_TRUE(database.add(tag));
            ASSERT_TRUE(database.add(row));
            tagId = tag->id();
            auto item = database.object<Item>(Item::identifier(kAccount, "41"));
            // The same id appears as created and as added: the first asks for a folder, the second
            // for the move into it.
            Edit::TagData data{.itemId = item->id(), .createdTagId = tagId, .addedTagIds = std::vector{tagId}};
            Edit::record(database, user, Action::tagsChanged, data.json());
        });
        const auto from = server.requests().size();
        ASSERT_TRUE(runSync());
        // Read again after the sync, because the folder's id is written to altId by the run and
        // not by this test.
        auto tag = Store::realm()->object<Tag>(tagId);
        ASSERT_NE(tag, nullptr);
        if (c.moved) {
            ASSERT_FALSE(tag->altId().empty()) << "the new folder's id";
            EXPECT_EQ(sentEdits(from), (Sent{{"folders/add", c.title}, {"bookmarks/move", "41>" + tag->altId()}}));
            EXPECT_EQ(server.bookmark(41)->list, tag->altId());
        } else {
            EXPECT_EQ(tag->altId(), "");
            EXPECT_EQ(sentEdits(from), c.sent) << "no move without a folder id";
        }
        // True in both cases: a refused folder drops the edit instead of trying it again in each
        // sync.
        EXPECT_TRUE(queued().empty());
    }
}

// Nothing here calls runSync: add itself must queue the link and start the sending.
TEST_F(InstapaperEdits, ASavedLinkIsSentAtOnceAndAnnounced) {
    // Declared before the observation, whose block refers to it, so it is still there when the
    // observation is destroyed.
    std::vector<std::string> shared;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDidShareNotification), [&](const platform::Notification& note) {
            if (const auto* url = note.value<std::string>("url"))
                shared.push_back(*url);
        });
    const auto from = server.requests().size();
    tarvel::test::writeAndWait([&](platform::Database& database) {
        // A text of blanks alone must neither queue an edit nor announce anything; the single
        // entries expected below prove both.
        connector->add("  \n", database); // blank: nothing
        connector->add("https://saved.example/page ", database);
    });
    // Waits for both the announcement and the emptied queue, so the test does not rely on which
    // comes first.
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !shared.empty() && queued().empty(); }));
    tarvel::test::settleRuns();
    EXPECT_EQ(shared, (std::vector<std::string>{"https://saved.example/page "}));
    EXPECT_EQ(sentEdits(from), (Sent{{"bookmarks/add", "https://saved.example/page "}}))
        << "an edit-only run: no lists";
}

// Covers the two rules that tie folders to the unread mark: an article moved into a tag becomes
// unread, and one marked read leaves its tags.
TEST_F(InstapaperEdits, ReadingLeavesTheFolderAndMovingIntoATagMakesUnread) {
    tarvel::test::writeAndWait([&](platform::Database& database) {
        auto user = database.object<User>(kAccount);
        auto row = Streamable::fetchOrCreate<Tag>(user, "Work", true, database);
        auto tag = std::dynamic_pointer_cast<Tag>(row->representedObject());
        // With a folder id already present, the tag counts as an existing folder and no creation
        // is passed to recordTagsEdit.
        tag->setAltId("88");
        ASSERT_TRUE(database.add(tag));
        ASSERT_TRUE(database.add(row));
        auto article = database.object<Item>(Item::identifier(kAccount, "41"));
        tag->add(article, true);
        // Starts the article as read, so the later change to unread can only come from the tag
        // edit.
        article->setUnread(0, std::nullopt, true);
        connector->recordTagsEdit(*article, nullptr, {tag}, {}, database);
    });
    // The mark is not expected at once when the write returns, so the main loop runs until it
    // shows.
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return item("41")->unread() == 1; }));
    tarvel::test::settleRuns();
    EXPECT_EQ(queued().size(), 1u) << "the tag edit alone: no unarchive for the unread mark";
    EXPECT_EQ(queued().front().first, 10);

    tarvel::test::writeAndWait([&](platform::Database& database) {
        auto article = database.object<Item>(Item::identifier(kAccount, "41"));
        article->setUnread(0, std::nullopt, true);
        // The second half: the article, now unread and tagged, is marked read and the edit
        // recorded in the same write.
        connector->recordUnreadEdit(*article, 0, database);
    });
    // Needs no waiting, because the tags are already gone when the write has finished.
    EXPECT_EQ(item("41")->tags().count(), 0u) << "read is archived, out of every folder";
    // The read edit stands behind the tag edit, which is still queued, so the last entry is
    // compared.
    EXPECT_EQ(queued().back(), (std::pair<std::int64_t, std::string>{0, "41"}));
}

} // namespace
} // namespace tarvel::services::instapaper
