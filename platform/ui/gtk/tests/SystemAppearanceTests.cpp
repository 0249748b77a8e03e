#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/SystemAppearance.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

constexpr const char* kPortalXml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";

// The desktop's Settings portal on a private session bus, answering Read for the appearance namespace only.
class FakePortal final {
public:
    // Unclaimed, the bus has no portal: calls to its name fail.
    explicit FakePortal(unsigned scheme, bool claimed = true) : m_scheme(scheme) {
        m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(m_bus);
        m_service = connect();
        m_client = connect();
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::onCall, nullptr, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_service, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        if (!claimed)
            return;
        GVariant* owned = g_dbus_connection_call_sync(
            m_service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
    }
    ~FakePortal() {
        g_dbus_connection_unregister_object(m_service, m_object);
        for (GDBusConnection* connection : {m_client, m_service}) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_test_dbus_down(m_bus);
        g_object_unref(m_bus);
    }

    GDBusConnection* client() const { return m_client; }
    int reads() const { return m_reads; }

    void change(unsigned scheme, const char* key = "color-scheme") {
        m_scheme = scheme;
        g_dbus_connection_emit_signal(
            m_service, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", "org.freedesktop.appearance", key, g_variant_new_uint32(scheme)), nullptr);
        g_dbus_connection_flush_sync(m_service, nullptr, nullptr);
    }

private:
    GDBusConnection* connect() const {
        return g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(m_bus),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        const char* space = nullptr;
        const char* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &space, &key);
        ++self->m_reads;
        if (std::string(space) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "none");
            return;
        }
        // Read answers a variant inside the reply's variant.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->m_scheme))));
    }

    GTestDBus* m_bus = nullptr;
    GDBusConnection* m_service = nullptr;
    GDBusConnection* m_client = nullptr;
    unsigned m_object = 0;
    unsigned m_scheme;
    int m_reads = 0;
};

class SystemAppearanceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        m_observation = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kSystemAppearanceDidChange), [this](const platform::Notification&) { ++m_changes; });
    }
    void TearDown() override {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    }

    platform::NotificationCenter::Observation m_observation;
    int m_changes = 0;
};

TEST_F(SystemAppearanceTest, FollowsThePortalAndItsChanges) {
    FakePortal portal(1);
    SystemAppearance appearance(portal.client());
    ASSERT_TRUE(test::runMainUntil([&] { return appearance.portalDecides(); }));
    EXPECT_EQ(appearance.current(), Appearance::dark);
    EXPECT_EQ(m_changes, 1);

    portal.change(2);
    ASSERT_TRUE(test::runMainUntil([&] { return appearance.current() == Appearance::light; }));
    EXPECT_EQ(m_changes, 2);

    portal.change(1, "accent-color"); // another key of the namespace changes nothing
    portal.change(1);
    ASSERT_TRUE(test::runMainUntil([&] { return appearance.current() == Appearance::dark; }));
    EXPECT_EQ(m_changes, 3);
}

TEST_F(SystemAppearanceTest, TheSettingOverridesThePortalAndGtk) {
    FakePortal portal(1);
    SystemAppearance appearance(portal.client());
    ASSERT_TRUE(test::runMainUntil([&] { return appearance.portalDecides(); }));
    appearance.setOverride(Appearance::light);
    EXPECT_EQ(appearance.current(), Appearance::light);
    portal.change(1);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    test::drainMainQueue();
    EXPECT_EQ(appearance.current(), Appearance::light);
    appearance.setOverride(std::nullopt);
    EXPECT_EQ(appearance.current(), Appearance::dark);
}

// The program's dark window makes GTK's own menus dark through the same setting the desktop speaks in; that write
// is not taken for the desktop's wish, and a later change of the desktop's is.
TEST_F(SystemAppearanceTest, GtksWidgetsFollowTheProgramWhileTheDesktopsSettingStaysItsOwn) {
    const auto setting = [] {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return dark == TRUE;
    };
    SystemAppearance appearance(nullptr);
    appearance.setToolkitPrefersDark(true);
    EXPECT_TRUE(setting());
    EXPECT_EQ(appearance.current(), Appearance::light) << "the program's write is not the desktop's";
    EXPECT_EQ(m_changes, 0);
    appearance.setToolkitPrefersDark(false);
    EXPECT_FALSE(setting());

    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_EQ(appearance.current(), Appearance::dark);
    EXPECT_EQ(m_changes, 1);
    EXPECT_FALSE(setting()) << "GTK's widgets stay as the program asked";
}

TEST_F(SystemAppearanceTest, WithoutAPreferenceGtkDecides) {
    const struct {
        const char* name;
        bool bus;
        bool claimed;
    } cases[] = {{"no session bus", false, false},
                 {"no portal on the bus", true, false},
                 {"a portal without a preference", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortal portal(0, c.claimed);
        SystemAppearance appearance(c.bus ? portal.client() : nullptr);
        ASSERT_TRUE(test::runMainUntil([&] { return appearance.isReady(); }));
        EXPECT_EQ(portal.reads(), c.claimed ? 1 : 0);
        EXPECT_FALSE(appearance.portalDecides());
        EXPECT_EQ(appearance.current(), Appearance::light);
        m_changes = 0;
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
        EXPECT_EQ(appearance.current(), Appearance::dark);
        EXPECT_EQ(m_changes, 1);
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    }
}

} // namespace
} // namespace tarvel::ui
