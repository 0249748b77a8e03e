/*
 * Puts process-wide state under the test's control and hands it back: SetUp() installs the
 * fixture's own display link source, keychain and version look-up, writes the catalogue and
 * registers the services, and TearDown() removes those hooks once the views and queued work are
 * gone. Animations move when frames() ticks the source, not with the clock. A test calls show()
 * first, because rowOf(), pick() and pushedPage() use the list or navigation it creates; pick()
 * followed by pushedPage() then leads to a form.
 */
#pragma once

// What the tests of the add-account flow share: the program's catalogue on a temporary store, the account types
// registered as the launch does, and the list at the root of its modal navigation in a window.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "feeds/ServiceLocal.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "services/fever/ServiceFever.h"
#include "services/greader/ReaderServices.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "setup/AccountSetupFormColumn.h"
#include "setup/UserSetup_ServicesController.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/User_Backup.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/testsupport/FakeSignInPresenter.h"

namespace tarvel::setup::test {

using tarvel::test::runMainUntil;

class AccountSetupTest : public ::testing::Test {
protected:
    using List = UserSetup::ServicesController;
    using Navigation = corekit::nav::CoreNavigationViewController::ModalCancellablePushPop;

    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        // A fixed face and text size keep colours and row heights the same on every desktop.
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        User::Accounts::resetForTesting();
        CoreKeychain::setBackend(keychain);
        // The member is read when the list asks, so a test can still change previousVersion after
        // SetUp().
        List::setPreviousVersionLookup([this] { return previousVersion; });
        Store::IO::writer()->performAndWait(
            true, [](platform::Database& database) { ServiceCatalogue::write(database, "On this computer"); });
        ServiceLocal::registerClass();
        services::fever::ServiceFever::registerClass();
        services::greader::registerReaderServices();
        services::pocket::ServicePocket::registerClass();
    }
    void TearDown() override {
        // The window lets go of its content first; then window, navigation and list are released
        // while the display link source and keychain are still in place.
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
        navigation.reset();
        list.reset();
        // Runs what is queued on main, waits for the writer and the reader with empty blocks, then
        // runs what their work sent back to main. Without this, late blocks could reach views or a
        // store that are gone.
        tarvel::test::drainMainQueue();
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        tarvel::test::drainMainQueue();
        // The look-up captures this and the display link manager points at the source member, so
        // both are cleared before the fixture is destroyed.
        List::setPreviousVersionLookup(nullptr);
        CoreKeychain::setBackend(nullptr);
        User::Accounts::resetForTesting();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    }

    // The list alone in its navigation, in a window of this size, with its first data in the table.
    void show(double width = 480, double height = 1150) {
        list = List::create();
        navigation = Navigation::create();
        navigation->setViewControllers({list});
        window = ui::Window::create(ui::Rect(0, 0, width, height));
        window->setContentViewController(navigation);
        // The window is not on screen yet, so the navigation gets its size and layout by hand.
        navigation->view()->setFrame(window->contentView()->bounds());
        navigation->layout();
        frames(60);
        // A fatal failure here leaves show() and not the calling test, which goes on unless it
        // checks for it.
        ASSERT_TRUE(list->isViewLoaded());
        ASSERT_TRUE(list->source());
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    // The id doubles as the title. The write is waited for, so the service is in the store when
    // this returns.
    void addService(std::string_view id, std::int64_t type, std::int64_t index = 0) {
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(id);
            service->setTitle(std::string(id));
            service->setServiceType(type);
            service->setIndex(index);
            service->setListed(true);
            ASSERT_TRUE(database.add(service).has_value());
        });
    }

    // The first row of the service, none when the list does not show it.
    std::optional<IndexPath> rowOf(std::string_view serviceId) const {
        return list->source()->firstIndexPath([&](const auto& row) { return row.id == serviceId; });
    }
    std::vector<std::string> sectionTitles() {
        std::vector<std::string> titles;
        auto table = list->tableView();
        for (std::int64_t s = 0; s < table->numberOfSections(); ++s) {
            auto header = std::dynamic_pointer_cast<List::Header>(list->viewForHeaderInSection(*table, s).value());
            titles.push_back(header ? header->title().value_or("") : "<none>");
        }
        return titles;
    }
    // Chooses the service's row as a click does.
    void pick(std::string_view serviceId) {
        const auto row = rowOf(serviceId);
        ASSERT_TRUE(row) << serviceId;
        ASSERT_TRUE(list->tableView()->selectRow(*row, 0));
    }
    // The page a pick pushed after the list, once it is there.
    template <typename T> std::shared_ptr<T> pushedPage(std::shared_ptr<ui::ViewController> before = nullptr) {
        // With before left null, any page after the list will do. Passing the page now on top
        // waits until another one takes its place. A wait that runs out gives null, as does a form
        // of another type.
        if (!runMainUntil([&] {
                const auto& columns = navigation->viewControllers();
                return columns.size() >= 2 && columns.back() != before;
            }))
            return nullptr;
        frames(60);
        return std::dynamic_pointer_cast<T>(AccountSetupFormColumn::formOf(navigation->viewControllers().back()));
    }

    // Members are destroyed in reverse order, so window, navigation and list go before the store
    // and this source.
    ui::ManualDisplayLinkSource source{60};
    tarvel::test::TempStore store;
    tarvel::test::PresenterInstallation installation;
    // Taken from installation, which therefore has to be declared first.
    std::shared_ptr<tarvel::test::FakeSignInPresenter> presenter = installation.presenter;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    bool previousVersion = false;
    std::shared_ptr<List> list;
    std::shared_ptr<Navigation> navigation;
    std::shared_ptr<ui::Window> window;
};

} // namespace tarvel::setup::test
