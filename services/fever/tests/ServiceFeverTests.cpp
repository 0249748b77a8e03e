/*
 * Runs the Fever connector's requests against a local HTTP server and checks the posted form, the
 * verdict on the answer and the decoding. The fixture writes a password to an in-memory keychain,
 * adds a User to a temporary store and makes a connector from it. Requests complete on another
 * thread, so a helper collects the answer under a lock while the test thread keeps the main loop
 * running. The keychain and the class registration are set up before the first account is made.
 */
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/StringHelpers.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_Entry.h"
#include "services/fever/ServiceFever_Feeds.h"
#include "services/fever/ServiceFever_IntOrString.h"
#include "services/fever/tests/FeverServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::fever {
namespace {

using test::FeverServer;

// The one answer of a request, which arrives on the session's callback thread.
template <typename Record> class Awaited final {
public:
    // The handler keeps a bare pointer to this object, so the object has to outlive the request;
    // the tests see to that by calling wait() before it goes out of scope.
    ServiceFever::RequestCompletion<Record> completion() {
        return [this](Result<Record> answer) {
            std::lock_guard guard(m_lock);
            m_answers.push_back(std::move(answer));
        };
    }
    // Polls through the main loop instead of blocking, so work queued on main can still run while
    // the answer is on its way.
    Result<Record> wait() {
        EXPECT_TRUE(test::runMainUntil([&] { return count() > 0; }));
        std::lock_guard guard(m_lock);
        // Catches a completion called twice, provided the second call has arrived by now.
        EXPECT_EQ(m_answers.size(), 1u);
        // After a timeout there is no front element to read. An error Result lets the caller's own
        // check fail instead.
        return m_answers.empty() ? fail(serviceError("no answer", -1)) : m_answers.front();
    }

private:
    // Takes the lock itself, and a std::mutex must not be locked twice by one thread. That is why
    // wait() locks only after its polling is over.
    std::size_t count() {
        std::lock_guard guard(m_lock);
        return m_answers.size();
    }
    std::mutex m_lock;
    std::vector<Result<Record>> m_answers;
};

class FeverConnector : public ::testing::Test {
protected:
    void SetUp() override {
        CoreKeychain::setBackend(keychain);
        ServiceFever::registerClass();
        // The call without a verb succeeds unless a test says otherwise; other verbs are scripted
        // where they are needed.
        server.answer("", FeverServer::json(R"({"api_version":3,"auth":1})"));
    }
    void TearDown() override {
        // Comes before the keychain is removed, so that work still finishing finds the backend it
        // started with.
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
    }

    // The account of this server and e-mail address, its password in the server's item (none: no item).
    std::shared_ptr<ServiceFever> account(const std::string& address, std::optional<std::string> email = "e",
                                          std::optional<std::string> password = "p") {
        // The item is written before the connector exists, so the password is there whenever the
        // connector looks for it. Leaving out the name or the password leaves no item at all.
        if (email && password) {
            EXPECT_TRUE(ServiceFever::keychainItem(address, *email).savePassword(*password, true));
        }
        test::writeAndWait([&](platform::Database& database) {
            // A test may ask for several accounts, so the service is added by the first call and
            // found again by the later ones.
            auto service = database.object<Service>("Fever");
            if (!service) {
                service = std::make_shared<Service>();
                service->setId("Fever");
                (void)database.add(service);
            }
            // The User builds its id from the service and the address, which is why it can be
            // looked up below as "Fever/" and the address.
            auto user = std::make_shared<User>(database.object<Service>("Fever"), address);
            user->setUsername(email.value_or(""));
            (void)database.add(user);
        });
        // The write has been waited for, so the new user can be read here.
        auto user = Store::realm()->object<User>("Fever/" + address);
        EXPECT_NE(user, nullptr);
        // Not the registry's: that one lives for the program, and a later test may get the same port.
        return user ? ServiceConnector::create<ServiceFever>(*user) : nullptr;
    }
    // The waiting object lives on this stack frame, and the function does not return before wait()
    // does.
    template <typename Record> Result<Record> call(ServiceFever& fever, const std::string& verb) {
        Awaited<Record> awaited;
        fever.request<Record>(verb, std::nullopt, awaited.completion());
        return awaited.wait();
    }

    test::TempStore store;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    FeverServer server;
};

TEST_F(FeverConnector, IsTheFeverClassWithItsCapabilitiesAndReadsTheItemOfItsServer) {
    const std::string registered = "https://registered.example/fever/";
    (void)account(registered);
    // Goes through the registry, unlike account(), because the point here is which class the
    // service id "Fever" leads to.
    auto fever =
        std::dynamic_pointer_cast<ServiceFever>(userConnector(*Store::realm()->object<User>("Fever/" + registered)));
    ASSERT_NE(fever, nullptr) << "the registered class of the service \"Fever\"";
    EXPECT_EQ(fever->className(), "Tarvel.ServiceFever");
    EXPECT_FALSE(fever->canSubscribe());
    EXPECT_FALSE(fever->canEdit());
    EXPECT_FALSE(fever->allowsMultipleFolders());
    EXPECT_FALSE(fever->supportsFolders());
    EXPECT_TRUE(fever->hasMaxArchiveAge());
    EXPECT_TRUE(fever->usesAlternateStateMerge());
    EXPECT_EQ(fever->itemBatchSize(), 50);
    EXPECT_TRUE(fever->isAuthenticated());
    EXPECT_EQ(fever->keychainData().username, "e");
    EXPECT_EQ(fever->keychainData().password, "p");
    EXPECT_NE(fever->makeAuthController(std::nullopt, [](bool, auto, auto) { return true; }), nullptr);

    // A decoy under the plain service name with the same user name. The accounts made next must
    // neither read this password nor count as signed in because of it.
    ASSERT_TRUE(accountKeychainItem("Fever", "e").savePassword("not this one", true));
    auto other = account("https://other.example/fever/");
    EXPECT_EQ(other->keychainData().password, "p") << "each server has its own item";
    auto none = account("https://none.example/", "e", std::nullopt);
    EXPECT_FALSE(none->isAuthenticated()) << "the item without the server's address is not the account's";
}

TEST_F(FeverConnector, SparkIdsAreOnlyAdded) {
    auto fever = account(server.address());
    EXPECT_TRUE(fever->sparkFeedIds().empty());
    // The two calls overlap in "5": the result is the union 3, 5 and 8, so the second call neither
    // replaces the first nor doubles an id.
    fever->addSparkFeedIds({"3", "5"});
    fever->addSparkFeedIds({"5", "8"});
    EXPECT_EQ(fever->sparkFeedIds(), (std::set<std::string>{"3", "5", "8"}));
    EXPECT_TRUE(fever->isSparkFeed("8"));
    EXPECT_FALSE(fever->isSparkFeed("9"));
}

TEST_F(FeverConnector, EveryCallPostsTheKeyOfTheKeychainsPasswordToItsVerb) {
    server.answer("feeds", FeverServer::json(test::recordedFeverBody("095-feeds.json")));
    // The auth is sent as text here, which counts the same as the number 1.
    server.answer("items", FeverServer::json(R"({"auth":"1","items":[]})"));
    auto fever = account(server.address());
    ASSERT_TRUE(call<ServiceFever::Auth>(*fever, "").has_value());
    auto feeds = call<ServiceFever::Feeds>(*fever, "feeds");
    ASSERT_TRUE(feeds.has_value()) << feeds.error().detail;
    EXPECT_EQ(feeds->feeds->size(), 9u);
    // Parameters are part of the verb text and go into the query as they stand.
    ASSERT_TRUE(call<ServiceFever::Items>(*fever, "items&since_id=42").has_value());
    // A verb of nothing but white space is treated as the empty one, so the query is "api" without
    // a trailing "&".
    ASSERT_TRUE(call<ServiceFever::Auth>(*fever, " \n").has_value());

    const auto requests = server.server.requests();
    // Compared by position below, so the count is asserted first; one request too many would
    // otherwise read past the expected queries.
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::string> queries = {"api", "api&feeds", "api&items&since_id=42", "api"};
    for (std::size_t index = 0; index < requests.size(); ++index) {
        SCOPED_TRACE(queries[index]);
        const auto& request = requests[index];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/fever/");
        EXPECT_EQ(FeverServer::queryOf(request), queries[index]);
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // For the account "e" with password "p" the md5 is taken over "e:p". Comparing the whole
        // body shows that nothing else is posted.
        EXPECT_EQ(request.body, "api_key=" + md5("e:p")) << "the key alone, in the form";
    }
}

TEST_F(FeverConnector, MissingCredentialsSendTheKeyOfWhatThereIs) {
    FeverServer php("/index.php");
    php.answer("", FeverServer::json(R"({"auth":0})"));
    const auto address = php.address();
    ASSERT_TRUE(address.ends_with(".php"));
    // No item is saved for this account, so the password counts as empty and the key is made from
    // "e:". The request still goes out, and the server's auth 0 gives the error.
    auto noPassword = account(address, "e", std::nullopt);
    auto answer = call<ServiceFever::Auth>(*noPassword, "");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "Unable to sign in.");
    auto requests = php.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/index.php?api") << "no slash after .php";
    EXPECT_EQ(requests[0].parameter("api_key"), md5("e:"));

    // Empties the name as well, which leaves just the colon to hash; the name stored on the user
    // does not step in.
    noPassword->setKeychainData({});
    (void)call<ServiceFever::Auth>(*noPassword, "");
    // The log is fetched again because the copy above ends with the first request, and at() throws
    // if a second one never came.
    EXPECT_EQ(php.server.requests().at(1).parameter("api_key"), md5(":"));
}

TEST_F(FeverConnector, TheAuthOfTheBodyDecidesAndTheStatusDoesNot) {
    struct Case {
        const char* name;
        FeverServer::Response response;
        std::optional<int> errorCode; // none: success; 1 the decoding error
    };
    // The order of judgement is: a readable auth decides whatever the status is, then a failing
    // status gives its own code, and only an unreadable body with a good status gives the decoding
    // error. So auth "0" in a 500 is a sign-in error, not a 500.
    const Case cases[] = {
        {"500 with auth 1", FeverServer::json(R"({"api_version":3,"auth":1})", 500), std::nullopt},
        {"auth 0", FeverServer::json(R"({"api_version":3,"auth":0})"), kUnableToSignInCode},
        {"auth \"0\" in a 500", FeverServer::json(R"({"auth":"0"})", 500), kUnableToSignInCode},
        {"auth true", FeverServer::json(R"({"auth":true})"), std::nullopt},
        {"no auth", FeverServer::json(R"({"api_version":3})"), 1},
        {"html", {.status = 200, .body = "<html><body>Fever</body></html>", .contentType = "text/html"}, 1},
        {"empty 501", {.status = 501, .body = ""}, 501},
        {"an error page", {.status = 404, .body = "<html>not here</html>", .contentType = "text/html"}, 404},
    };
    auto fever = account(server.address());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the script of the round before; the connector stays the same, so an earlier
        // failure must not spoil a later success.
        server.answer("groups", c.response);
        auto answer = call<ServiceFever::Auth>(*fever, "groups");
        // Folds the Result into an optional code, with none for success, so one comparison covers
        // both outcomes.
        EXPECT_EQ(answer.has_value() ? std::nullopt : std::optional(answer.error().code), c.errorCode);
        // Picks the rows that expect an HTTP status. The comparison relies on kUnableToSignInCode
        // being at least 1 and below 404, so a new row or a changed code has to respect that.
        if (!answer.has_value() && c.errorCode > kUnableToSignInCode) {
            EXPECT_EQ(answer.error().domain, kHTTPStatusDomain);
            EXPECT_EQ(answer.error().message, httpStatusError(*c.errorCode).message);
        }
    }
}

TEST_F(FeverConnector, AnAnswerThatIsNotTheCallsRecordFailsWithTheDecodingError) {
    // Auth is good but the item lacks is_read, so the answer passes the auth check and fails only
    // when the record is decoded.
    server.answer("items", FeverServer::json(R"({"auth":1,"items":[{"id":"1","is_saved":0,"created_on_time":1}]})"));
    auto fever = account(server.address());
    auto answer = call<ServiceFever::Items>(*fever, "items");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().domain, services::kDecodingErrorDomain);
    EXPECT_NE(answer.error().detail.find("is_read"), std::string::npos) << answer.error().detail;
}

TEST_F(FeverConnector, ABrokenByteInAnAnswerBecomesTheReplacementCharacter) {
    // C3 opens a UTF-8 sequence of two bytes, and the quote behind it cannot be the second. The
    // repair may replace only C3: if it took the quote too, the title would not end and the JSON
    // would be broken. The 500 changes nothing, as auth is 1.
    server.answer("items", FeverServer::json("{\"auth\":1,\"items\":[{\"id\":\"7\",\"feed_id\":1,\"title\":\"a\xC3"
                                             "\",\"is_saved\":0,\"is_read\":1,\"created_on_time\":1}]}",
                                             500));
    auto fever = account(server.address());
    auto answer = call<ServiceFever::Items>(*fever, "items");
    ASSERT_TRUE(answer.has_value()) << answer.error().detail;
    EXPECT_EQ(answer->items->front().title, "a\uFFFD");
}

TEST_F(FeverConnector, AConnectorGoneBeforeTheAnswerHearsUserCancelled) {
    // Holds the server's answer back until the connector is gone, which makes the order of events
    // certain instead of a matter of timing.
    std::promise<void> released;
    server.handle("groups", [gate = released.get_future().share()](const FeverServer::Request&) {
        // The limit keeps the server from hanging for good if the test fails before it opens the
        // gate.
        EXPECT_EQ(gate.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return FeverServer::json(R"({"auth":1})");
    });
    auto fever = account(server.address());
    Awaited<ServiceFever::Auth> awaited;
    fever->request<ServiceFever::Auth>("groups", std::nullopt, awaited.completion());
    // The request has to be under way first; without this the connector could be gone before
    // anything was sent, which is another case.
    ASSERT_TRUE(server.server.waitForRequests(1));
    std::weak_ptr<ServiceFever> weak = fever;
    fever.reset();
    // account() keeps its connector out of the registry, so this was the last owner. Expiry proves
    // that a pending request does not keep the connector alive.
    ASSERT_TRUE(weak.expired());
    released.set_value();
    auto answer = awaited.wait();
    ASSERT_FALSE(answer.has_value());
    // The server did send auth 1, yet the completion still runs and reports a cancellation, so a
    // caller is never left waiting.
    EXPECT_EQ(answer.error(), userCancelledError());
}

} // namespace
} // namespace tarvel::services::fever
