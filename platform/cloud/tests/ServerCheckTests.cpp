// The settings' check of a sync server against the loopback CouchDB-protocol server, and a container that follows
// the account file from this computer to the server and back.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/cloud/Container.h"
#include "platform/cloud/ServerCheck.h"
#include "platform/cloud/tests/CloudTestSupport.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/testsupport/FakeServer.h"

namespace tarvel::cloud {
namespace {

using test::CouchServer;

Result<std::string> check(const ServerAccount& account, const std::string& password) {
    platform::Semaphore done;
    std::optional<Result<std::string>> answer;
    checkServer(account, password, [&](Result<std::string> result) {
        answer = std::move(result);
        done.signal();
    });
    done.wait();
    return *answer;
}

TEST(ServerCheck, TellsTheVersionOrWhyTheServerCannotBeUsed) {
    test::TempDir home;
    CouchServer couch(home.path() / "server");
    ASSERT_EQ(couch.start(), "");
    test::FakeServer notCouch;
    notCouch.respond("GET", "/", {200, "<html>hello</html>", "text/html"});
    const std::string closed = [] {
        test::FakeServer gone; // its port is free again once it has stopped
        return gone.url("");
    }();
    struct Case {
        const char* name;
        ServerAccount account;
        std::string password;
        std::optional<std::string> message; // none: the version comes back
    };
    const Case cases[] = {
        {"the right password", {couch.url(), CouchServer::kUser, {}, false}, CouchServer::kPassword, std::nullopt},
        {"a wrong password", {couch.url(), CouchServer::kUser, {}, false}, "wrong", kServerRefusedMessage},
        {"an unknown user", {couch.url(), "bob", {}, false}, CouchServer::kPassword, kServerRefusedMessage},
        {"no server there", {closed, "ann", {}, false}, "pw", "Could not reach the server."},
        {"another kind of server",
         {notCouch.url(""), "ann", {}, false},
         "pw",
         "This address does not answer as a CouchDB-protocol sync server."},
        {"plain http to another machine, unconfirmed",
         {"http://127.example.org:5984", "ann", {}, false},
         "pw",
         "Sending the password unencrypted to this address was not confirmed."},
        {"no user", {couch.url(), "", {}, false}, "pw", "Enter the user name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = check(c.account, c.password);
        if (!c.message) {
            ASSERT_TRUE(result.has_value()) << result.error().message << " " << result.error().detail;
            EXPECT_FALSE(result->empty());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message, *c.message);
            EXPECT_EQ(result.error().detail.find(c.password), std::string::npos) << "no password in the log text";
        }
    }
    EXPECT_TRUE(notCouch.requests().size() == 1u) << "the root only: nothing else goes to a server of another kind";
    couch.stop();
}

// A running program's container takes a server named in the account file at its next account check, and this
// computer's store again, with the same user, once the server is forgotten.
TEST(ServerCheck, AContainerFollowsTheAccountFileWithoutARestart) {
    test::TempDir home;
    const char* previous = std::getenv("TARVEL_HOME");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TARVEL_HOME", home.path().c_str(), 1);
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    auto container = Container::create("test.container", keychain);
    auto user = [&] {
        std::optional<RecordId> id;
        container->userRecordId([&](std::optional<RecordId> given, auto) { id = std::move(given); });
        EXPECT_TRUE(test::drainCloud());
        return id ? id->name : std::string("none");
    };
    const std::string local = user();
    ASSERT_NE(local, "none");

    CouchServer couch(home.path() / "server");
    ASSERT_EQ(couch.start(), "");
    ASSERT_TRUE((ServerAccount{couch.url(), CouchServer::kUser, {}, false}).write(Container::accountPath()));
    const std::string password = CouchServer::kPassword;
    ASSERT_TRUE(keychain->add({std::string(RemoteBackend::kKeychainService), CouchServer::kUser, false, {}},
                              platform::KeychainBytes(password.begin(), password.end())));
    const std::string remote = user();
    EXPECT_NE(remote, "none");
    EXPECT_NE(remote, local) << "the server's user";

    ASSERT_TRUE(ServerAccount::forget(Container::accountPath()));
    EXPECT_EQ(user(), local);
    couch.stop();
    if (saved)
        ::setenv("TARVEL_HOME", saved->c_str(), 1);
    else
        ::unsetenv("TARVEL_HOME");
}

} // namespace
} // namespace tarvel::cloud
