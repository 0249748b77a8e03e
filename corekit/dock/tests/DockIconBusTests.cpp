/*
 * Checks that a dock icon announces the user's unread count through the launcher entry and
 * withdraws it when the count falls to zero. The listener has to be up before the icon is created,
 * because the first announcement is expected without a further change.
 */
#include <memory>

#include <gtest/gtest.h>

#include "corekit/dock/DockIcon.h"
#include "platform/testsupport/LauncherEntryListener.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/LauncherEntryDockTile.h"
#include "store/Store-IO.h"
#include "store/User-Defaults.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::corekit {
namespace {

using Update = test::LauncherEntryListener::Update;

class DockIconBusTest : public test::ModelTest {
protected:
    void TearDown() override {
        m_icon.reset();
        // An empty read that waits its turn, so that reads queued earlier are over before the base
        // class tears down.
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        User::Defaults::discardCacheForTesting();
        ModelTest::TearDown();
    }
    std::shared_ptr<DockIcon> m_icon;
};

TEST_F(DockIconBusTest, ADockHearsTheCountAndItsEnd) {
    test::LauncherEntryListener listener;
    ASSERT_TRUE(listener.isListening());
    settings().removeObject("app.icon-badge");
    // Without this, cached values could hide the removal from the settings.
    User::Defaults::discardCacheForTesting();
    settings().removeObject(m_user->id());
    User::Defaults::forUser(*m_user)->set(true, User::Defaults::Key::iconBadge);
    write([&] { m_user->setUnreadCount(12); });

    m_icon = DockIcon::create(ui::LauncherEntryDockTile::create());
    const std::string uri = "application://com.tarvelapp.Tarvel.desktop";
    ASSERT_TRUE(listener.waitFor(Update{uri, 12, true, true}));
    write([&] { m_user->setUnreadCount(0); });
    // The third value turns false along with the count of 0.
    ASSERT_TRUE(listener.waitFor(Update{uri, 0, false, true}));
}

} // namespace
} // namespace tarvel::corekit
