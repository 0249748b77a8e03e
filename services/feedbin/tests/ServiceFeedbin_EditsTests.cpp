/*
 * Runs the connector's edit phase against a test server and checks which requests go out, which
 * queued edits remain and how the phase ends. A test records edits in the temporary store, calls
 * edit(), and picks up the outcome that the overridden editDidFinish has put aside. The server
 * address and the keychain backend are global settings, so the fixture sets them before a test
 * creates its connector and withdraws them afterwards.
 */
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "store/Edit.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedbinServer;
using Action = Edit::Action;

// The connector with the end of its edit phase recorded instead of handed to a run.
class EditRecordingFeedbin final : public ServiceFeedbin {
public:
    using ServiceFeedbin::ServiceFeedbin;
    struct End {
        bool success;
        std::optional<Error> error;
    };
    // The base class is not called, so the outcome goes no further than m_ends. The lock allows
    // the phase to end on a different thread from the one that polls in waitForEnd.
    void editDidFinish(bool success, std::optional<Error> error) override {
        std::lock_guard guard(m_lock);
        m_ends.push_back({success, std::move(error)});
    }
    // The end of the phase started last.
    std::optional<End> waitForEnd() {
        // The lock is taken anew for each poll and released in between, so editDidFinish can
        // append while this waits. If no end arrives, the caller gets nullopt, which is why the
        // tests assert on the optional before reading it.
        if (!test::runMainUntil([&] {
                std::lock_guard guard(m_lock);
                return m_ends.size() > m_taken;
            }))
            return std::nullopt;
        // Settling before the count gives a surplus second end the chance to arrive, so that the
        // check below can notice it.
        test::settleRuns();
        std::lock_guard guard(m_lock);
        EXPECT_EQ(m_ends.size(), m_taken + 1) << "the phase ends once";
        // m_taken is the index of the first end not yet handed out. When one connector runs two
        // phases, the second call waits for two entries and returns m_ends[1].
        return m_ends[m_taken++];
    }

private:
    std::mutex m_lock;
    std::vector<End> m_ends;
    std::size_t m_taken = 0;
};

struct SentMark {
    std::string method;
    std::string path;
    std::string body;
    bool operator==(const SentMark&) const = default;
};

class FeedbinEdits : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedbin::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        FeedbinServer::addAccount();
    }
    void TearDown() override {
        // Runs settle first, so that work still under way does not lose its keychain or server
        // address halfway.
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedbin::kAPIBaseKey);
    }

    // With nullopt no password is saved, which leaves the account unable to sign in. Otherwise the
    // password is stored under the account's item before the connector exists.
    std::shared_ptr<EditRecordingFeedbin> connector(std::optional<std::string> password = FeedbinServer::kPassword) {
        if (password) {
            EXPECT_TRUE(accountKeychainItem("Feedbin", FeedbinServer::kUsername).savePassword(*password, true));
        }
        return ServiceConnector::create<EditRecordingFeedbin>(
            *Store::realm()->object<User>(FeedbinServer::accountId()));
    }
    // The edits are recorded in a single write, in the order given, so the whole queue is in place
    // before edit() is called.
    void record(std::vector<std::pair<Action, std::string>> edits) {
        test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(FeedbinServer::accountId());
            for (const auto& [action, data] : edits)
                Edit::record(database, user, action, data);
        });
    }
    // Pairs of an action's stored number and its data: a queued starred edit for entry 6 reads
    // back as {2, "6"}, an unread one for 8 as {1, "8"}.
    static std::vector<std::pair<std::int64_t, std::string>> queued() {
        return test::queuedEdits(FeedbinServer::accountId());
    }
    // Covers the requests of earlier phases too, as nothing clears the server's list between them.
    std::vector<SentMark> sentMarks() {
        std::vector<SentMark> out;
        for (const auto& request : server.server().requests())
            out.push_back({request.method, request.path, request.body});
        return out;
    }

    test::TempStore store;
    FeedbinServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
};

TEST_F(FeedbinEdits, MarksGoOutInStampOrderAndLeaveTheQueue) {
    // Six edits give three requests. "12,x,34" loses its unreadable part and goes out as [12,34],
    // and the edits that yield no request still leave the queue.
    record({{Action::read, "12"},
            {Action::starred, "abc"}, // no id: deleted unsent
            {Action::unstarred, "34"},
            {Action::itemDeleted, "5"}, // nothing the service takes
            {Action::itemsRead, "12,x,34"},
            {Action::itemsRead, ",x1,"}}); // no id left: deleted unsent
    auto feedbin = connector();
    feedbin->edit();
    auto end = feedbin->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->success);
    EXPECT_EQ(end->error, std::nullopt);
    EXPECT_EQ(sentMarks(), (std::vector<SentMark>{
                               {"DELETE", "/v2/unread_entries.json", R"({"unread_entries":[12]})"},
                               {"DELETE", "/v2/starred_entries.json", R"({"starred_entries":[34]})"},
                               {"DELETE", "/v2/unread_entries.json", R"({"unread_entries":[12,34]})"},
                           }));
    EXPECT_TRUE(queued().empty());

    // Marking unread and starring are the POSTs, and the service applies them.
    record({{Action::unread, "9"}, {Action::starred, "4294967297123"}});
    feedbin->edit();
    end = feedbin->waitForEnd();
    ASSERT_TRUE(end && end->success);
    EXPECT_TRUE(server.unreadIds().contains(9));
    // This id does not fit in 32 bits, so a narrowing anywhere between the queue and the request
    // body would show here.
    EXPECT_TRUE(server.starredIds().contains(4294967297123));
    EXPECT_EQ(sentMarks().back(),
              (SentMark{"POST", "/v2/starred_entries.json", R"({"starred_entries":[4294967297123]})"}));
}

TEST_F(FeedbinEdits, AFailureEndsThePhaseAndKeepsTheEditWithThoseAfterIt) {
    // The read edit succeeds and leaves the queue, the starred one meets the 500, and the unread
    // one is not tried. That makes two requests and two edits left.
    server.failPath("POST", "starred_entries.json", 500);
    record({{Action::read, "5"}, {Action::starred, "6"}, {Action::unread, "8"}});
    auto feedbin = connector();
    feedbin->edit();
    auto end = feedbin->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->success);
    EXPECT_EQ(end->error, std::nullopt) << "a 500 brings no error of its own";
    EXPECT_EQ(sentMarks().size(), 2u);
    EXPECT_EQ(queued(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "6"}, {1, "8"}}));

    server.clearFailures();
    // The refused sign-in differs from the 500 in that it carries an error, yet it keeps both
    // edits just the same.
    auto refused = connector("wrong");
    refused->edit();
    end = refused->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->success);
    EXPECT_EQ(end->error, unableToSignInError());
    EXPECT_EQ(queued().size(), 2u);
}

TEST_F(FeedbinEdits, WithoutAPasswordNothingIsSentAndNothingLost) {
    record({{Action::read, "5"}});
    auto feedbin = connector(std::nullopt);
    feedbin->edit();
    auto end = feedbin->waitForEnd();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->success);
    EXPECT_EQ(end->error, unableToSignInError());
    // The empty list shows that the missing password ends the phase before a request is made.
    EXPECT_TRUE(server.server().requests().empty());
    EXPECT_EQ(queued().size(), 1u);
}

} // namespace
} // namespace tarvel
