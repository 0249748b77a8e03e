/*
 * Builds a root around a real accounts column, with a recording presenter and test connectors, and
 * lets tests fill the store and read the table back. SetUp registers services, connector classes
 * and a maker; the column is made when the root asks the factory for it, so users is null before
 * that. Tests add accounts, show the column, then change the store and wait with rowsBecome,
 * because such changes reach the table through the main loop. A service has to be stored before
 * accounts that belong to it. Settings and flags that outlive a test are put back in TearDown.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/RootTestSupport.h"
#include "appcore/LaunchSetup.h"
#include "appcore/SetupPresenter.h"
#include "lists/AccountsController.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Service.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel::test {

// Records what the accounts column asks to present; a what's-new screen is handed to the test's maker, which may
// build the real one, and held until the test closes it.
class FakeSetupPresenter final : public lists::SetupPresenter {
public:
    void presentWhatsNew(ui::ViewController&, WhatsNew screen) override {
        // Any value other than version5 is logged as 5.3, so the log tells just these two apart.
        calls.push_back(screen == WhatsNew::version5 ? "whats-new 5" : "whats-new 5.3");
        if (makeWhatsNew)
            shown = makeWhatsNew(screen);
    }
    void presentAccountSetup(ui::ViewController&) override { calls.push_back("setup"); }
    void presentAccountSettings(ui::ViewController&, const std::string& userId) override {
        calls.push_back("settings " + userId);
    }
    // The screen goes, as a closed panel lets it go.
    void closeWhatsNew() { shown.reset(); }

    std::vector<std::string> calls;
    // Empty unless a test sets it; a request is then recorded and shown keeps what it held before.
    std::function<std::shared_ptr<ui::ViewController>(WhatsNew)> makeWhatsNew;
    std::shared_ptr<ui::ViewController> shown;
};

// The root with a real accounts column (the other columns recording ones) over a store of five accounts of three
// service types, each service's accounts on the test connector: "Local" (type 0: "Home", "Work"), "Reader"
// (type 2: "Alpha", "Beta") and "Cloud" (type 5: "Mine").
class AccountsColumnTest : public RootTest {
protected:
    void SetUp() override {
        // Accounts left from an earlier test are dropped before the base class sets up the root,
        // and again at the end of TearDown.
        User::Accounts::resetForTesting();
        RootTest::SetUp();
        settings().removeObject(lists::AccountsController::kBoardedKey);
        for (const auto& [id, type] : {std::pair{"Local", 0}, {"Reader", 2}, {"Cloud", 5}}) {
            addService(id, type);
            ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + id, [](const User& user) {
                return ServiceConnector::create<TestConnector>(user);
            });
        }
        // The root may ask more than once, as after a relaunch, and users then points to the
        // newest column.
        factory->setMaker("users", [this] {
            users = lists::AccountsController::create(presenter);
            return users;
        });
    }
    void TearDown() override {
        RootTest::TearDown();
        users.reset();
        // The root and the column go first so that they ask for nothing more. The empty block then
        // waits for its turn on the reader, and draining the main queue runs whatever the reader's
        // earlier work sent back, before the shared state is reset.
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        drainMainQueue();
        settings().removeObject(lists::AccountsController::kBoardedKey);
        app::whatsNewPending = false;
        User::Accounts::resetForTesting();
    }

    // Added out of order on purpose of the sorting checks: "Beta" comes before "Alpha" and "Work"
    // before "Home", so a table in order of insertion would show. The two numbers are the unread
    // and starred counts.
    void addFiveAccounts() {
        addUser("Reader", "Beta", 3, 1);
        addUser("Local", "Work", 0, 0);
        addUser("Cloud", "Mine", 12345, 2);
        addUser("Reader", "Alpha", 1, 0);
        addUser("Local", "Home", 7, 1);
    }
    void addService(std::string_view id, std::int64_t type) const {
        database()->write([&] {
            auto service = std::make_shared<Service>();
            service->setId(id);
            service->setServiceType(type);
            service->setTitle(std::string(id) + " title");
            EXPECT_TRUE(database()->add(service).has_value());
        });
    }
    void addUser(std::string_view serviceId, std::string_view title, std::int64_t unread = 0, std::int64_t starred = 0,
                 bool deleted = false, bool sharingOnly = false) const {
        database()->write([&] {
            EXPECT_TRUE(database()->add(makeUser(serviceId, title, unread, starred, deleted, sharingOnly)).has_value());
        });
    }
    std::shared_ptr<User> makeUser(std::string_view serviceId, std::string_view title, std::int64_t unread = 0,
                                   std::int64_t starred = 0, bool deleted = false, bool sharingOnly = false) const {
        auto user = std::make_shared<User>();
        // The id is made from the service and the first title and is not touched by a later
        // setTitle, so user() goes on finding a renamed account by its old title.
        user->setId(User::identifier(serviceId, title));
        user->setExtId(title);
        user->setTitle(title);
        user->setUsername(std::string(title) + "@example.org");
        // Looked up by id in the store, which is why addService has to come first. Both callers of
        // makeUser are inside a write.
        user->setService(database()->object<Service>(serviceId));
        user->setDeleted(deleted);
        user->setSharingOnly(sharingOnly);
        user->setUnreadCount(unread);
        user->setStarredCount(starred);
        return user;
    }
    std::shared_ptr<User> user(std::string_view serviceId, std::string_view title) const {
        return database()->object<User>(User::identifier(serviceId, title));
    }
    static std::shared_ptr<platform::Database> database() { return Store::realm(); }

    // The accounts column on screen with its first data in the table.
    void showColumn(double width = 1300) {
        show(width);
        frames(120);
        // A failed fatal assertion returns from this helper alone; the calling test runs on.
        ASSERT_TRUE(users);
        ASSERT_TRUE(users->source());
    }
    // Until a change the store made reached the table.
    ::testing::AssertionResult rowsBecome(std::int64_t count) {
        // Both counts have to match, since the source can hold the new data before the table has
        // taken it over.
        if (runMainUntil([&] { return users->source()->itemCount() == count && rowCount() == count; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the table shows " << rowCount() << " rows";
    }
    std::int64_t rowCount() {
        auto table = users->tableView();
        std::int64_t n = 0;
        for (std::int64_t s = 0; s < table->numberOfSections(); ++s)
            n += table->numberOfRowsInSection(s);
        return n;
    }
    std::vector<std::string> selectedIds() {
        std::vector<std::string> ids;
        for (const auto path : users->tableView()->indexPathsForSelectedRows())
            ids.push_back(users->source()->data()->object(path).id);
        return ids;
    }

    std::shared_ptr<FakeSetupPresenter> presenter = std::make_shared<FakeSetupPresenter>();
    std::shared_ptr<lists::AccountsController> users;
    // As a member it exists from before SetUp until after TearDown, so the store's files outlast
    // everything that the two methods do with them.
    TempStore m_store;
};

} // namespace tarvel::test
