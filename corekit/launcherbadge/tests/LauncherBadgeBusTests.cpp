#include <memory>

#include <gtest/gtest.h>

#include "corekit/launcherbadge/LauncherBadge.h"
#include "platform/testsupport/LauncherEntryListener.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/LauncherEntryBadgeTile.h"
#include "store/Store_IO.h"
#include "store/User_Defaults.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::corekit {
namespace {

using Update = test::LauncherEntryListener::Update;

class LauncherBadgeBusTest : public test::ModelTest {
protected:
    void TearDown() override {
        m_icon.reset();
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        User::Defaults::discardCacheForTesting();
        ModelTest::TearDown();
    }
    std::shared_ptr<LauncherBadge> m_icon;
};

TEST_F(LauncherBadgeBusTest, ALauncherHearsTheCountAndItsEnd) {
    test::LauncherEntryListener listener;
    ASSERT_TRUE(listener.isListening());
    settings().removeObject("app.icon-badge");
    User::Defaults::discardCacheForTesting();
    settings().removeObject(m_user->id());
    User::Defaults::forUser(*m_user)->set(true, User::Defaults::Key::iconBadge);
    write([&] { m_user->setUnreadCount(12); });

    m_icon = LauncherBadge::create(ui::LauncherEntryBadgeTile::create());
    const std::string uri = "application://com.tarvelapp.Tarvel.desktop";
    ASSERT_TRUE(listener.waitFor(Update{uri, 12, true, true}));
    write([&] { m_user->setUnreadCount(0); });
    ASSERT_TRUE(listener.waitFor(Update{uri, 0, false, true}));
}

} // namespace
} // namespace tarvel::corekit
