/*
 * Takes imports through to the end and checks what they leave in the store, the settings and on
 * screen. A test writes an export and a settings list, sets the function that commits, and lets
 * importEverything go through the pages. That function either counts and commits or returns an
 * error, which makes both outcomes testable. After it has run, an empty write is waited for before
 * the store is read, and then the delayed syncs are let finish. The filter for imported settings
 * is also checked by itself, without pages or a store.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "setup/tests/ImportTestSupport.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel::setup::test {
namespace {

using platform::PropertyValue;
using tarvel::test::TestConnector;

class ImportingControllerTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // Connectors that sync nothing, so that the syncs the import starts stay on this machine.
        for (const char* name : {"Tarvel.ServiceLocal", "Tarvel.ServiceFeedbin"})
            ServiceConnector::registerClass(
                name, [](const User& user) { return ServiceConnector::create<TestConnector>(user); });
    }

    // The full sync ended and the edit-only run it hands on to as well, so nothing reaches the store once it goes.
    static bool settled(const TestConnector& connector) {
        // The counts must be exactly one, so an account synced twice never counts as settled and
        // the waiting test fails. The phase is checked too, since a run's end can be written down
        // before the syncer is idle again.
        return connector.count("end full") == 1 && connector.count("end edits") == 1 &&
               connector.syncer()->phase() == ServiceConnectorSyncPhase::none;
    }

    // Through the pages as a user goes: the export read, every offered account chosen, "Import" pressed.
    std::shared_ptr<ImportingPage> importEverything() {
        // Gives null as soon as a page doesn't appear, which the callers assert on, so a failure
        // shows as a missing page and not as a crash further on.
        if (!openImportPage())
            return nullptr;
        auto select = exportDidFinish<SelectPage>();
        if (!select)
            return nullptr;
        for (const auto& user : select->backupUsers())
            press(*toggleRow(*select, User::identifier(user.serviceId, user.extId)));
        // Noted before the press, so that the page it pushes can be told from the selection page.
        const auto before = navigation->viewControllers().back();
        for (const auto& row : rows<forms::FormView::ButtonCell>(*select))
            if (row->key() == SelectPage::kImportKey)
                press(*row);
        return pushedPage<ImportingPage>(before);
    }
    // What the commit sees, once: the test learns that everything was written in that one transaction.
    void countCommits() {
        // Has to be set before the import starts. The accounts are counted while the transaction
        // is still open: three accounts written together give one commit that sees 3, whereas a
        // commit for each account would raise the number of commits.
        ImportingPage::setCommitForTesting([this](platform::Database& database) -> Result<> {
            ++commits;
            accountsAtCommit = database.query<User>().count();
            database.commitWrite();
            return {};
        });
    }
    // Null when the account isn't stored or its connector is of another class.
    static std::shared_ptr<TestConnector> connectorOf(const std::string& id) {
        auto user = Store::realm()->object<User>(id);
        return user ? std::dynamic_pointer_cast<TestConnector>(userConnector(*user)) : nullptr;
    }
    // Settings are kept in the user defaults under the account's id, outside the database. An
    // account without any gives an empty dictionary, not an error.
    static PropertyValue::Dictionary storedSettings(const std::string& id) {
        return platform::UserDefaults::standard()->dictionary(id).value_or(PropertyValue::Dictionary{});
    }

    int commits = 0;
    std::size_t accountsAtCommit = 0;
};

// The returned list takes over the settings node, so the caller must not free that node
// separately.
plist_t settingsList(const std::string& id, plist_t settings) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, id.c_str(), settings);
    return root;
}

TEST_F(ImportingControllerTest, ImportsAccountsWithContentAndSettingsInOneCommitThenSyncsAndCloses) {
    // Feed "a" lies in the folder "Tech". Article "s1" belongs to it and is imported; "s2" names a
    // feed that isn't in the export and has to be left out. The third account is for sharing only.
    writeExport(
        {{"Local/imp1", "imp1", "", "Local", "My Feeds", false},
         {"Feedbin/imp1-f", "imp1-f", "fay", "Feedbin", "Feedbin", false},
         {"Feedbin/imp1-s", "imp1-s", "sam", "Feedbin", "Shares", true}},
        {{"imp1", {{feed("a", true, {"Tech"}), feed("b", false)}, {starred("s1", "a"), starred("s2", "nowhere")}}}});
    // The first load of the account writes defaults, and only accepted values replace them. The
    // interval becomes 30, the badge flag false, and the unknown "custom.note" passes through. The
    // sort stays at its default 2, the refused archive length 5 leaves 30 in place, and the
    // mistyped wake flag doesn't appear at all.
    plist_t local = plist_new_dict();
    plist_dict_set_item(local, "syncing.interval", plist_new_uint(30));
    plist_dict_set_item(local, "subscriptions.sort", plist_new_uint(1));
    plist_dict_set_item(local, "icon.badge", plist_new_bool(0));
    plist_dict_set_item(local, "syncing.on-wake", plist_new_uint(1));     // a number where a flag belongs
    plist_dict_set_item(local, "syncing.max-archive", plist_new_uint(5)); // not a length offered
    plist_dict_set_item(local, "custom.note", plist_new_string("kept"));
    writeSettings(settingsList("Local/imp1", local), true);
    countCommits();
    // Presented over another controller, so that the end of the test can see the setup close.
    presentModally();

    auto page = importEverything();
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainUntil([&] { return commits == 1; }));
    // The counter goes up before the commit itself is made. An empty block that has to wait its
    // turn on the writer returns only when the import's transaction is over, so the reads below
    // see all of it.
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    EXPECT_EQ(accountsAtCommit, 3u) << "every account in the one transaction";

    auto database = Store::realm();
    auto user = database->object<User>("Local/imp1");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->title(), "My Feeds");
    auto feedA = database->object<Feed>("Local/imp1/Feed/a");
    ASSERT_TRUE(feedA);
    EXPECT_EQ(feedA->url(), "http://127.0.0.1:9/a");
    EXPECT_TRUE(database->object<Stream>("Local/imp1/Folder/Tech"));
    auto item = database->object<Item>("Local/imp1/s1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->starred(), 1);
    EXPECT_FALSE(database->object<Item>("Local/imp1/s2")) << "its feed was not exported";
    ASSERT_TRUE(database->object<User>("Feedbin/imp1-s"));
    EXPECT_TRUE(database->object<User>("Feedbin/imp1-s")->sharingOnly());

    // Over the service's defaults, which the account's first load wrote: the sort and the mistyped values keep them.
    EXPECT_EQ(storedSettings("Local/imp1"), (PropertyValue::Dictionary{{"syncing.interval", 30},
                                                                       {"icon.badge", false},
                                                                       {"custom.note", "kept"},
                                                                       {"subscriptions.sort", 2},
                                                                       {"syncing.max-archive", 30}}));

    // Checked before any waiting, as the syncs start only after a delay; the wait that follows
    // covers it.
    EXPECT_FALSE(connectorOf("Local/imp1")->count("prepare")) << "the syncs wait a second";
    wait(1.0);
    for (const char* id : {"Local/imp1", "Feedbin/imp1-f"}) {
        SCOPED_TRACE(id);
        auto connector = connectorOf(id);
        ASSERT_TRUE(runMainUntil([&] { return settled(*connector); }));
    }
    // Looked at after the other two accounts have settled, by which time a sync of this one would
    // have shown up.
    EXPECT_TRUE(connectorOf("Feedbin/imp1-s")->calls().empty()) << "a sharing-only account does not sync";
    EXPECT_TRUE(presenter->presentedViewControllers().empty()) << "the setup is closed";
}

TEST_F(ImportingControllerTest, AStaleDeletedAccountUnderAnImportedIdIsReplaced) {
    Store::IO::writer()->performAndWait(true, [](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("Local"), "imp2");
        user->setTitle("Old");
        user->setDeleted(true);
        ASSERT_TRUE(database.add(user).has_value());
        // Gives the deleted account a feed of its own, so the test can tell a replaced account
        // from one merely marked as not deleted: in the latter case "old" would still be there
        // beside "new".
        Store::importStreamsBackup(user, {feed("old", true)}, {}, database);
    });
    writeExport({{"Local/imp2", "imp2", "", "Local", "Again", false}}, {{"imp2", {{feed("new", true)}, {}}}});
    plist_t settings = plist_new_dict();
    plist_dict_set_item(settings, "reading.mark", plist_new_uint(1));
    writeSettings(settingsList("Local/imp2", settings), false);
    countCommits();

    ASSERT_TRUE(importEverything());
    ASSERT_TRUE(runMainUntil([&] { return commits == 1; }));
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    auto database = Store::realm();
    auto user = database->object<User>("Local/imp2");
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->deleted());
    EXPECT_EQ(user->title(), "Again");
    EXPECT_TRUE(database->object<Feed>("Local/imp2/Feed/new"));
    EXPECT_FALSE(database->object<Feed>("Local/imp2/Feed/old")) << "the stale account went with its rows";
    EXPECT_EQ(storedSettings("Local/imp2").at("reading.mark"), 1) << "from the XML list";
    // The account's sync is let start and end here too, so that it doesn't write to the store
    // after the test is gone.
    wait(1.0);
    ASSERT_TRUE(runMainUntil([&] { return settled(*connectorOf("Local/imp2")); }));
}

TEST_F(ImportingControllerTest, AFailedCommitSaysUnableToImportAndStoresNothing) {
    writeExport({{"Local/imp3", "imp3", "", "Local", "Lost", false}}, {{"imp3", {{feed("a", true)}, {}}}});
    plist_t settings = plist_new_dict();
    plist_dict_set_item(settings, "syncing.interval", plist_new_uint(15));
    writeSettings(settingsList("Local/imp3", settings), true);
    // Returns an error in place of committing, after the import has already written its rows into
    // the open transaction. Those rows must vanish with it.
    ImportingPage::setCommitForTesting([](platform::Database&) -> Result<> {
        return fail(Error{Error::kDomain, 0, "disk full", "SQLITE_FULL"});
    });

    ASSERT_TRUE(importEverything());
    ASSERT_TRUE(runMainUntil([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Unable to Import"}));
    EXPECT_TRUE(backAtTheList());
    // Waits until the failed transaction has left the writer; reading earlier could miss rows that
    // are still to come.
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    EXPECT_FALSE(Store::realm()->object<User>("Local/imp3"));
    EXPECT_FALSE(Store::realm()->object<Feed>("Local/imp3/Feed/a"));
    // Undoing the transaction doesn't touch the user defaults, so the settings need a check of
    // their own.
    EXPECT_TRUE(storedSettings("Local/imp3").empty());
}

TEST(ImportedSettings, KeepsOnlyValuesOfTheKindsTheProgramReads) {
    struct Case {
        const char* key;
        PropertyValue value;
        bool kept;
    };
    // Both kind and value count. The interval 60 passes, but 7 isn't among the accepted ones and
    // "15" is text; a flag must be a real boolean, so 1 is refused for the badge; and 30.0 is
    // refused because the archive length has to be a whole number.
    const Case cases[] = {
        {"subscriptions.sort", 1, false},
        {"syncing.interval", 60, true},
        {"syncing.interval", 360, true}, // Feedly's six hours
        {"syncing.interval", 7, false},
        {"syncing.interval", "15", false},
        {"syncing.max-archive", -1, true},
        {"syncing.max-archive", 30.0, false},
        {"reading.mark", 0, true},
        {"reading.mark", 2, false},
        {"icon.badge", true, true},
        {"icon.badge", 1, false},
        {"syncing.force-full", "yes", false},
        {"section.collapsed.Feed", PropertyValue::Array{"a"}, true},
    };
    for (const auto& c : cases) {
        // Keys occur more than once, so the trace adds the value as JSON, where the text "15"
        // keeps its quotes and can't be taken for a number.
        SCOPED_TRACE(std::string(c.key) + " " + c.value.toJson().dump());
        const auto kept = UserSetup::ImportingController::importableSettings({{c.key, c.value}});
        EXPECT_EQ(kept.contains(c.key), c.kept);
    }
}

} // namespace
} // namespace tarvel::setup::test
