/*
 * Runs whole syncs of a connector against the in-process InstapaperServer and checks both sides:
 * the requests the server saw and the rows left in the store. Each test fills the server with
 * folders and bookmarks, calls runSync, then often changes the server and syncs again to see what
 * the second run makes of the difference. A run asks for the folder list first, then for the
 * bookmarks of each folder, then for unread, archive and starred. The order matters because the
 * have sent with a list is built from what is stored at that moment.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "services/readlater/instapaper/tests/InstapaperTestAccount.h"

namespace tarvel::services::instapaper {
namespace {

using test::FakeServer;
using test::InstapaperServer;
using test::kAccount;

class InstapaperSync : public test::InstapaperAccountTest {};

using Lists = std::vector<std::pair<std::string, std::string>>;

TEST_F(InstapaperSync, TheThreeListsInOrderWithWhatIsStoredNamedInHave) {
    server.addBookmark({.id = 11, .url = "https://www.example.com/a", .title = "A", .time = 1000, .list = "unread"});
    // Bookmark 12 is in the archive and starred as well, so two of the three lists contain it.
    server.addBookmark(
        {.id = 12, .url = "http://example.com/b", .title = "B", .time = 2000, .list = "archive", .starred = true});
    ASSERT_TRUE(runSync()) << connector->syncReports().size();
    // Each pair is the list asked for and its have, with "-" standing for none. Since 12 is named
    // to the starred list, the server doesn't send it a second time.
    EXPECT_EQ(listRequests(), (Lists{{"unread", "-"}, {"archive", "-"}, {"starred", "12"}}))
        << "a new account sends no have; the starred list names what the archive just stored";
    EXPECT_EQ(server.badSignatures(), 0);

    auto unread = item("11");
    auto archived = item("12");
    ASSERT_NE(unread, nullptr);
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(unread->unread(), 1);
    EXPECT_EQ(unread->starred(), 0);
    EXPECT_EQ(archived->unread(), 0);
    EXPECT_EQ(archived->starred(), 1);
    EXPECT_DOUBLE_EQ(unread->publishedDate(), 1000);
    EXPECT_EQ(unread->feed(), archived->feed()) << "one site feed";
    EXPECT_EQ(Store::realm()->object<Stream>(Streamable::identifier(kAccount, "Feed", "example.com"))->title(),
              "example.com");
    EXPECT_TRUE(Store::realm()->object<User>(kAccount)->lastSync());

    // Archived elsewhere meanwhile: the unread list reports it gone, the archive list brings it.
    server.addBookmark({.id = 11, .url = "https://www.example.com/a", .title = "A", .time = 1000, .list = "archive"});
    // The server keeps the requests of all runs, so the count taken here marks where the second
    // run begins.
    const auto before = server.requests("bookmarks/list").size();
    ASSERT_TRUE(runSync());
    // Naming 11 to the unread list makes the server return it in delete_ids. That answer is stored
    // before the archive is asked, so 11 already counts as archived and appears in the archive's
    // have. The pairs are compared as text, so the order 12,11 matters too.
    EXPECT_EQ(listRequests(before), (Lists{{"unread", "11"}, {"archive", "12,11"}, {"starred", "12"}}));
    EXPECT_EQ(item("11")->unread(), 0);
}

TEST_F(InstapaperSync, ABookmarkGoneFromTheArchiveIsDeletedAndABlankAddressIsSkipped) {
    server.addBookmark(
        {.id = 13, .url = "https://gone.example/x", .title = "G", .time = 7, .list = "archive", .starred = true});
    // The address is only whitespace. Such a bookmark is left out without failing the run, and the
    // others in the same answer are still stored.
    server.addBookmark({.id = 14, .url = " \n", .title = "Blank", .time = 8});
    ASSERT_TRUE(runSync());
    ASSERT_NE(item("13"), nullptr);
    EXPECT_EQ(item("14"), nullptr);
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->starredCount(), 1);

    // The next archive request still names 13 in its have, and the server answers with 13 in
    // delete_ids.
    server.removeBookmark(13);
    ASSERT_TRUE(runSync());
    auto gone = item("13");
    // The row itself stays and is marked as deleted. Its star has to be cleared along with that,
    // or the user's starred count would stay at 1.
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->deleted());
    EXPECT_EQ(gone->starred(), 0);
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->starredCount(), 0);
}

TEST_F(InstapaperSync, AnAccountGoneDuringTheFolderListEndsThePhaseWithoutAnError) {
    // The account is removed while the connector waits for this answer. writeAndWait returns
    // before the response is built, so the user is already gone when the valid, empty folder list
    // arrives.
    server.answerPath("GET", "folders/list", [](const FakeServer::Request&) {
        tarvel::test::writeAndWait(
            [](platform::Database& database) { database.remove(database.object<User>(kAccount)); });
        return FakeServer::Response{.body = "[]", .contentType = "application/json"};
    });
    EXPECT_FALSE(runSync());
    const auto reports = connector->syncReports();
    ASSERT_EQ(reports.size(), 1u);
    // The phase reports failure but carries no error, because there is no account left to show one
    // for. No bookmark list is asked for afterwards.
    EXPECT_FALSE(reports[0].success);
    EXPECT_EQ(reports[0].error, std::nullopt);
    EXPECT_TRUE(server.requests("bookmarks/list").empty());
}

TEST_F(InstapaperSync, CredentialsFromTheKeychain) {
    EXPECT_TRUE(connector->isAuthenticated());
    ASSERT_TRUE(connector->keychainData().credential);
    EXPECT_EQ(connector->keychainData().credential->consumerKey, InstapaperServer::kConsumerKey)
        << "the application's key, put back on the stored credential";
    // The keychain name is the user's number, the same one the forged credential is saved under
    // further down.
    EXPECT_EQ(connector->keychainData().username, "54321");

    // Locked and missing have to be told apart: a locked keychain leaves the account signed in
    // without a credential at hand, while an empty one, at the end of this test, means signed out.
    keychain->setLocked(true);
    auto locked = ServiceConnector::create<test::ReportingInstapaper>(*Store::realm()->object<User>(kAccount));
    EXPECT_TRUE(locked->isAuthenticated()) << "a locked keychain signs nobody out";
    EXPECT_FALSE(locked->keychainData().credential);

    // A secret the server never gave signs every request wrongly, and the server refuses them.
    keychain->setLocked(false);
    // The token is the right one and only the secret differs, so the request gets past the
    // server's token comparison and fails on the signature.
    const platform::OAuthCredential forged{.oauthToken = InstapaperServer::kToken,
                                           .oauthTokenSecret = "not-the-secret",
                                           .version = platform::OAuthCredential::Version::oauth1};
    ASSERT_TRUE(accountKeychainItem("Instapaper", "54321").saveData(storedCredentialData(forged), false));
    // A new connector is made so that the run uses the credential just saved and not the one the
    // fixture's connector holds.
    connector = ServiceConnector::create<test::ReportingInstapaper>(*Store::realm()->object<User>(kAccount));
    EXPECT_FALSE(runSync());
    ASSERT_FALSE(connector->syncReports().empty());
    ASSERT_TRUE(connector->syncReports().front().error);
    // The server's body says "Invalid signature", but the 403 status decides and gives the sign-in
    // message.
    EXPECT_EQ(connector->syncReports().front().error->message, "Unable to sign in.");
    EXPECT_GT(server.badSignatures(), 0);

    // The backend is shared by the whole process, so the fixture's keychain is put back at the
    // end. The check in between is an EXPECT, which doesn't leave the test, so the restore still
    // runs.
    CoreKeychain::setBackend(std::make_shared<platform::MemoryKeychain>());
    auto missing = ServiceConnector::create<test::ReportingInstapaper>(*Store::realm()->object<User>(kAccount));
    EXPECT_FALSE(missing->isAuthenticated());
    CoreKeychain::setBackend(keychain);
}

TEST_F(InstapaperSync, FoldersBecomeTagsAndARenamedFolderANewOne) {
    server.addFolder({.id = 88, .title = "Work"});
    // A bookmark in a folder has the folder's id, as text, for its list.
    server.addBookmark({.id = 21, .url = "https://news.example.org/x", .title = "X", .time = 5, .list = "88"});
    ASSERT_TRUE(runSync());
    // The folder comes before the three fixed lists. 21 is stored as unread by then, yet the
    // unread list gets no have: naming it there would make the server report it as deleted, since
    // it is in list 88.
    EXPECT_EQ(listRequests(), (Lists{{"88", "-"}, {"unread", "-"}, {"archive", "-"}, {"starred", "-"}}));
    auto work = tagRow("Work");
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(work->listed());
    EXPECT_EQ(work->title(), "Work");
    auto tag = std::dynamic_pointer_cast<Tag>(work->representedObject());
    ASSERT_NE(tag, nullptr);
    // The tag goes by the folder's title, and the id is kept beside it because bookmark requests
    // need the number.
    EXPECT_EQ(tag->altId(), "88");
    ASSERT_EQ(tag->sortedItems().count(), 1u);
    EXPECT_EQ(item("21")->unread(), 1) << "a bookmark in a folder is unread";

    server.renameFolder(88, "Jobs");
    const auto before = server.requests("bookmarks/list").size();
    ASSERT_TRUE(runSync());
    // With no have, the server sends 21 again, and that fills the new tag.
    EXPECT_EQ(listRequests(before).front(), (std::pair<std::string, std::string>{"88", "-"}))
        << "the new tag holds nothing yet";
    ASSERT_NE(tagRow("Jobs"), nullptr);
    EXPECT_TRUE(tagRow("Jobs")->listed());
    // The old row is not removed, only taken out of the listing, so it can still be looked up
    // here.
    EXPECT_FALSE(tagRow("Work")->listed()) << "the old tag is unlisted";
    auto jobs = std::dynamic_pointer_cast<Tag>(tagRow("Jobs")->representedObject());
    EXPECT_EQ(jobs->sortedItems().count(), 1u);
}

TEST_F(InstapaperSync, AFailedListEndsTheRunAndChangesNothing) {
    server.addBookmark({.id = 31, .url = "https://a.example/1", .title = "One", .time = 1, .list = "unread"});
    ASSERT_TRUE(runSync());
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        FakeServer::Response answer;
        std::optional<std::string> message; // none: the decoding error
    };
    // The first answer would change the title and the star if any of it were stored, which the two
    // checks at the end of the loop would notice. The 204 and the 403 show that the status is
    // judged before the body: 204 is a success code but still refused, and the 403 carries a valid
    // empty list.
    const Case cases[] = {
        {"a quoted time", "POST", "bookmarks/list",
         FakeServer::Response{.body = R"({"bookmarks":[{"type":"bookmark","bookmark_id":31,"url":"https://a.example/1",
            "title":"Changed","description":"","time":"1","starred":"1","private_source":"","hash":"h"}],
            "delete_ids":[]})"},
         std::nullopt},
        {"a 500 on the list", "POST", "bookmarks/list", FakeServer::Response{.status = 500, .body = "down"},
         "The server answered with status 500."},
        {"a 204 on the folders", "GET", "folders/list", FakeServer::Response{.status = 204},
         "The server answered with status 204."},
        {"a 403 on the folders", "GET", "folders/list", FakeServer::Response{.status = 403, .body = "[]"},
         "Unable to sign in."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides stay in place from case to case, so the order counts. The 500 replaces the
        // quoted time, and the folder cases come last because the folder list is asked first and
        // ends the run before the overridden bookmark list is reached.
        server.answerPath(c.method, c.path, c.answer);
        const auto reports = connector->syncReports().size();
        EXPECT_FALSE(runSync());
        const auto all = connector->syncReports();
        ASSERT_GT(all.size(), reports);
        // Reports pile up over the runs, so the old count is the index of the first report of this
        // run.
        const auto& report = all[reports];
        EXPECT_FALSE(report.success);
        ASSERT_TRUE(report.error);
        if (c.message) {
            EXPECT_EQ(report.error->message, *c.message);
        } else {
            EXPECT_EQ(report.error->domain, "JSON");
        }
        EXPECT_EQ(item("31")->title(), "One");
        EXPECT_EQ(item("31")->starred(), 0);
    }
}

} // namespace
} // namespace tarvel::services::instapaper
