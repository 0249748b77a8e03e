#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/greader/ReaderServices.h"
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"
#include "store/Service.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// What a sign-in screen told its handler.
struct ReaderSignInCall {
    bool success;
    std::optional<std::string> userId;
    // Just the code of an error is kept; its domain and message are dropped before the call is
    // recorded.
    std::optional<int> errorCode;
};

// The six Reader API services registered with their rows, a memory keychain, the sign-in presenter and a loopback
// server that the hosted services' base addresses point at.
class ReaderSignIn : public ::testing::Test {
protected:
    // Pairs of service id and title. The id is also what screen() builds its class name from, so
    // "BazQuxReader" is the id to pass there, not the title "BazQux".
    static constexpr const char* kServiceTitles[][2] = {{"Inoreader", "Inoreader"}, {"TheOldReader", "The Old Reader"},
                                                        {"FeedHQ", "FeedHQ"},       {"BazQuxReader", "BazQux"},
                                                        {"Reader", "Reader API"},   {"FreshRSS", "FreshRSS"}};

    // "Reader" and "FreshRSS" have no key here, so SetUp redirects no base address for them.
    static constexpr const char* kHostKeys[] = {"service-hosts.inoreader.base-url",
                                                "service-hosts.theoldreader.base-url", "service-hosts.feedhq.base-url",
                                                "service-hosts.bazqux.base-url"};

    void SetUp() override {
        // The backend is set through a static call and so outlives the fixture object; TearDown
        // has to reset it, or later tests would still reach this test's keychain.
        CoreKeychain::setBackend(keychain);
        writeAndWait([](platform::Database& database) {
            for (const auto& [id, title] : kServiceTitles) {
                auto service = std::make_shared<Service>();
                service->setId(id);
                service->setTitle(title);
                (void)database.add(service);
            }
        });
        services::greader::registerReaderServices();
        // The four hosts share one server and one root path, so a request is told apart by its
        // path and not by its host.
        for (const auto* key : kHostKeys)
            settings->set(platform::PropertyValue(server.url("/")), key);
        settings->set(platform::PropertyValue(std::string("0000000001")), "service-keys.inoreader.app-id");
        settings->set(platform::PropertyValue(std::string("dummy_app_key")), "service-keys.inoreader.app-key");
    }
    void TearDown() override {
        // Runs still in progress may read the settings and the keychain, so they finish before
        // either is taken away.
        settleRuns();
        for (const auto* key : kHostKeys)
            settings->removeObject(key);
        settings->removeObject("service-keys.inoreader.app-id");
        settings->removeObject("service-keys.inoreader.app-key");
        CoreKeychain::setBackend(nullptr);
    }

    // A screen of the service's registered kind, filled in.
    template <typename Screen = services::greader::ServiceConnectorReaderBaseAuth::AuthController>
    std::shared_ptr<Screen> screen(std::string_view serviceId, std::optional<std::string> userid, std::string username,
                                   std::string password = "secret-password") {
        // The id picks the screen: "FreshRSS" gives the class prefix followed by
        // "FreshRSSAuthController". The handler refers to this fixture, so the screen must not
        // report after the fixture is gone.
        auto made = ServiceConnector::makeRegisteredAuthController(
            std::string(ServiceConnector::kClassPrefix) + std::string(serviceId) + "AuthController", std::move(userid),
            [this](bool success, std::optional<std::string> id, std::optional<Error> error) {
                calls.push_back({success, std::move(id), error ? std::optional(error->code) : std::nullopt});
                return true;
            });
        // A screen of another kind than Screen, or none at all, records a test failure and returns
        // null, so the caller must check before using the result.
        auto typed = std::dynamic_pointer_cast<Screen>(made);
        EXPECT_NE(typed, nullptr);
        if (!typed)
            return nullptr;
        typed->setFormValue(ServiceConnectorBaseAuthController::kUsernameKey, std::move(username));
        typed->setFormValue(ServiceConnectorBaseAuthController::kPasswordKey, std::move(password));
        return typed;
    }
    // Presses "Sign in" and waits for the handler or an alert.
    void signIn(ServiceConnectorBaseAuthController& form) {
        // Both counts are taken before the press, so results left by an earlier sign-in can't end
        // the wait. Either list growing by one ends it.
        const auto before = calls.size();
        const auto alerts = presenter->alerts.size();
        form.signIn();
        EXPECT_TRUE(runMainUntil([&] { return calls.size() > before || presenter->alerts.size() > alerts; },
                                 std::chrono::seconds(20)));
        drainMain(); // alerts are queued on main
    }
    std::optional<std::string> storedSecret(std::string_view service, const std::string& account) {
        auto secret = accountKeychainItem(service, account).readPassword(true);
        return secret ? std::optional(*secret) : std::nullopt;
    }
    // ClientLogin answering `login`, user-info answering `userId` under `base`.
    void answer(std::string_view base, FakeServer::Response login, std::string_view userId) {
        // The base is a path prefix that ends in a slash: "/" gives "/accounts/ClientLogin". The
        // user id goes into the JSON unescaped, so it must hold no quotes or backslashes.
        server.respond("POST", std::string(base) + "accounts/ClientLogin", std::move(login));
        server.respond("GET", std::string(base) + "reader/api/0/user-info",
                       {.body = R"({"userId":")" + std::string(userId) + R"(","userName":"Alice"})",
                        .contentType = "application/json"});
    }
    const FakeServer::Request* lastRequest(std::string_view path) const {
        // The log is copied into a member so that the returned pointer outlives this call. The
        // next call replaces the copy and leaves earlier pointers dangling. Searching from the
        // back finds the newest match; null means the path was not requested.
        m_requests = server.requests();
        for (auto request = m_requests.rbegin(); request != m_requests.rend(); ++request)
            if (request->path == path)
                return &*request;
        return nullptr;
    }

    TempStore store;
    std::shared_ptr<platform::UserDefaults> settings = TempStore::programSettings();
    PresenterInstallation installation;
    // Taken from the installation, which therefore has to be declared first.
    std::shared_ptr<FakeSignInPresenter> presenter = installation.presenter;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    FakeServer server;
    std::vector<ReaderSignInCall> calls;

private:
    mutable std::vector<FakeServer::Request> m_requests;
};

} // namespace tarvel::test
