// The Cloud Sync pages' "Sync Server" section against the loopback CouchDB-protocol server: what Check answers and
// keeps, the plain-http question, going back to this computer, and the section on screen.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreControl.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/ServerAccount.h"
#include "platform/cloud/testsupport/CouchServer.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "preferences/accounts/forms/AccountForms.h"
#include "preferences/accounts/testsupport/PageTestSupport.h"
#include "store/Service.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/testsupport/FakeSignInPresenter.h"

namespace tarvel::accounts {
namespace {

using test::CouchServer;
using TextRow = forms::FormView::TextFieldCell;

class SyncServerSectionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        User::Accounts::installSettingsLookup();
        registerAccountForms();
    }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        User::Defaults::discardCacheForTesting();
        CoreKeychain::setBackend(keychain);
        ASSERT_EQ(couch.start(), "");
    }
    void TearDown() override {
        couch.stop();
        CoreKeychain::setBackend(nullptr);
        ServiceConnectorSignInPresenter::install(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        User::Defaults::discardCacheForTesting();
    }

    std::string addAccount(const std::string& serviceId) {
        static std::atomic<int> accounts{0};
        const std::string id = serviceId + "/default" + std::to_string(++accounts);
        auto database = Store::realm();
        database->write([&] {
            auto service = database->object<Service>(serviceId);
            if (!service) {
                service = std::make_shared<Service>();
                service->setId(serviceId);
                (void)database->add(service);
            }
            auto user = std::make_shared<User>();
            user->setId(id);
            user->setExtId("default");
            user->setService(service);
            (void)database->add(user);
        });
        return id;
    }
    std::shared_ptr<UserSettingsViewController> page(const std::string& serviceId) {
        auto controller = std::make_shared<UserSettingsViewController>(addAccount(serviceId));
        controller->view();
        return controller;
    }

    static void fill(UserSettingsViewController& page, const std::string& address, const std::string& user,
                     const std::string& password) {
        test::rowWithKey<TextRow>(page, "sync-server.address")->textField()->setStringValue(address);
        test::rowWithKey<TextRow>(page, "sync-server.user")->textField()->setStringValue(user);
        test::rowWithKey<TextRow>(page, "sync-server.password")->textField()->setStringValue(password);
    }
    static void choose(UserSettingsViewController& page, std::int64_t place) {
        auto row = test::rowWithKey<forms::FormView::SelectCell>(page, "sync-server.place");
        row->popup()->selectedValue = place; // what choosing the entry does
        row->selectWithValue(place);
    }
    static std::string status(UserSettingsViewController& page) {
        return test::rowWithKey<forms::FormView::TextCell>(page, "sync-server.status")
            ->labelView()
            ->text()
            .value_or("");
    }
    // Presses Check and waits for its answer; the status it ends with.
    static std::string check(UserSettingsViewController& page) {
        test::rowWithKey<forms::FormView::ButtonCell>(page, "sync-server.check")
            ->button()
            ->sendActions(corekit::CoreControl::Event::touchUpInside);
        EXPECT_TRUE(test::runMainUntil([&] { return status(page) != "Checking…"; }, std::chrono::seconds(30)));
        return status(page);
    }
    std::optional<std::string> keptPassword(const std::string& user) {
        auto kept = keychain->copyMatching({std::string(cloud::RemoteBackend::kKeychainService), user, false, {}});
        return kept ? std::optional<std::string>(std::string(kept->begin(), kept->end())) : std::nullopt;
    }
    static std::string accountFile() {
        std::ifstream in(cloud::Container::accountPath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    test::TempStore store;
    test::TempDir serverHome;
    CouchServer couch{serverHome.path() / "server"};
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
};

TEST_F(SyncServerSectionTest, CheckKeepsOnlyWhatTheServerTookAndThisComputerForgetsIt) {
    auto controller = page("Cloud");
    EXPECT_EQ(test::rowWithKey<forms::FormView::SelectCell>(*controller, "sync-server.place")->selectedValue(), 0)
        << "this computer only by default";
    EXPECT_FALSE(test::rowWithKey<TextRow>(*controller, "sync-server.address")->textField()->isEnabled());
    choose(*controller, 1);
    EXPECT_TRUE(test::rowWithKey<TextRow>(*controller, "sync-server.address")->textField()->isEnabled());

    fill(*controller, couch.url(), CouchServer::kUser, "wrong");
    EXPECT_EQ(check(*controller), "The server refused the user name or password.");
    EXPECT_FALSE(cloud::ServerAccount::read(cloud::Container::accountPath())) << "nothing kept that failed";
    EXPECT_FALSE(keptPassword(CouchServer::kUser));

    fill(*controller, couch.url() + "/", CouchServer::kUser, CouchServer::kPassword);
    EXPECT_TRUE(check(*controller).starts_with("Connected: the server's version is "));
    const auto kept = cloud::ServerAccount::read(cloud::Container::accountPath());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->server, couch.url());
    EXPECT_EQ(kept->user, CouchServer::kUser);
    EXPECT_EQ(keptPassword(CouchServer::kUser), CouchServer::kPassword);
    EXPECT_EQ(accountFile().find(CouchServer::kPassword), std::string::npos) << "the password stays in the keyring";

    // The other Cloud Sync page shows the same server; an empty password field checks with the kept one.
    auto readLater = page("ReadLater");
    EXPECT_EQ(test::rowWithKey<forms::FormView::SelectCell>(*readLater, "sync-server.place")->selectedValue(), 1);
    EXPECT_EQ(test::rowWithKey<TextRow>(*readLater, "sync-server.address")->textField()->stringValue(), couch.url());
    EXPECT_TRUE(check(*readLater).starts_with("Connected"));

    choose(*readLater, 0);
    EXPECT_FALSE(cloud::ServerAccount::read(cloud::Container::accountPath()));
    EXPECT_FALSE(keptPassword(CouchServer::kUser));
    EXPECT_FALSE(test::rowWithKey<TextRow>(*readLater, "sync-server.address")->textField()->isEnabled());
}

// Plain http to a name that merely starts with "127." asks first, and a cancel sends nothing; a confirmed address
// is asked about once.
TEST_F(SyncServerSectionTest, PlainHttpToAnotherMachineIsConfirmedOncePerAddress) {
    auto presenter = test::FakeSignInPresenter::install();
    auto controller = page("Cloud");
    choose(*controller, 1);
    fill(*controller, "http://127.example.org:5984", CouchServer::kUser, CouchServer::kPassword);
    const std::string before = status(*controller);
    test::rowWithKey<forms::FormView::ButtonCell>(*controller, "sync-server.check")
        ->button()
        ->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter->alerts.size() == 1; }));
    EXPECT_EQ(presenter->alerts[0].alert.message, "Send the password unencrypted?");
    EXPECT_NE(presenter->alerts[0].alert.info.find("http://127.example.org:5984"), std::string::npos);
    presenter->answer(0, false);
    EXPECT_EQ(status(*controller), before) << "cancelled: no request";
    EXPECT_FALSE(cloud::ServerAccount::read(cloud::Container::accountPath()));

    // 0.0.0.0 is not this machine by the rule, yet reaches the loopback server here.
    const std::string other = "http://0.0.0.0:" + std::to_string(couch.port());
    fill(*controller, other, CouchServer::kUser, CouchServer::kPassword);
    test::rowWithKey<forms::FormView::ButtonCell>(*controller, "sync-server.check")
        ->button()
        ->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter->alerts.size() == 2; }));
    presenter->answer(1, true);
    ASSERT_TRUE(test::runMainUntil([&] { return status(*controller) != "Checking…"; }, std::chrono::seconds(30)));
    EXPECT_TRUE(status(*controller).starts_with("Connected")) << status(*controller);
    const auto kept = cloud::ServerAccount::read(cloud::Container::accountPath());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->address(), cloud::ServerAccount::Address::confirmed);

    auto again = page("Cloud");
    EXPECT_TRUE(check(*again).starts_with("Connected"));
    EXPECT_EQ(presenter->alerts.size(), 2u) << "remembered for this address";
}

// settings-sync-server.png: the section after a good check, its rows at full strength and the answer shown; back on
// this computer the rows are faded.
TEST_F(SyncServerSectionTest, TheSectionOnScreen) {
    auto controller = page("ReadLater");
    choose(*controller, 1);
    fill(*controller, couch.url(), CouchServer::kUser, CouchServer::kPassword);
    ASSERT_TRUE(check(*controller).starts_with("Connected"));
    auto window = test::windowWithPage(*controller, ui::Size(460, 1100));
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    test::waitForFrames(host.host().widget(), 2);
    const auto face = corekit::CoreFace::light();
    const ui::Color row = face->form.cell.background.color;
    const ui::Color ink = test::over(face->title, row);
    const ui::Color faded = test::over(ink.withAlpha(0.7), row);
    auto onScreen = [&](const ui::View& view) { return test::rectInPicture(view, *window); };
    const auto address = test::rowWithKey<TextRow>(*controller, "sync-server.address");
    const auto answer = test::rowWithKey<forms::FormView::TextCell>(*controller, "sync-server.status");
    {
        const auto shot = test::Screenshot::take(*window, "settings-sync-server");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_GT(shot.pointsShowing(onScreen(*address->textField()), ink, 0.06), 10) << "the address, editable";
        EXPECT_GT(answer->labelView()->frame().height(), 0);
        const ui::Rect answerRect = onScreen(*answer->labelView());
        EXPECT_GT(answerRect.height(), 0);
        EXPECT_LT(shot.pointsShowing(answerRect, row, 0.02), static_cast<int>(answerRect.width() * answerRect.height()))
            << "the answer is drawn";
    }
    choose(*controller, 0);
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*window, "settings-sync-server-local");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Rect field = onScreen(*address->textField());
    const int fadedPoints = shot.pointsShowing(field, faded, 0.06);
    EXPECT_GT(fadedPoints, 10) << "faded on this computer";
    EXPECT_LT(shot.pointsShowing(field, ink, 0.03) * 10, fadedPoints) << "at most a glyph edge at full strength";
    host.close();
}

} // namespace
} // namespace tarvel::accounts
