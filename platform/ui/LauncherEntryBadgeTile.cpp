/*
 * Publishes a badge count to the desktop's launcher as a D-Bus signal and keeps a rendered picture
 * of the content view. The setters and display() update the stored state and then call changed(),
 * which works out what should be visible, emits the signal only if that differs from the last
 * published value, and posts a notification for observers in the process. A content view's picture
 * and count are sampled in display() alone, so a new view contributes neither until then.
 */
#include "platform/ui/LauncherEntryBadgeTile.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <gio/gio.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/support/Log.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"

namespace tarvel::ui {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr std::array<std::string_view, 4> kDesktopsShowingCounts = {"kde", "unity", "ubuntu", "pantheon"};

bool equalsFolded(std::string_view a, std::string_view b) {
    // The characters are taken as unsigned because std::tolower is undefined for negative values.
    // The size check comes first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

// The session bus, asked for on the first signal; a missing bus is logged once and not asked for again.
struct LauncherEntryBadgeTile::Bus {
    GDBusConnection* connection = nullptr;
    bool tried = false;

    ~Bus() {
        if (connection)
            g_object_unref(connection);
    }

    GDBusConnection* get() {
        if (!tried) {
            tried = true;
            GError* error = nullptr;
            // Blocks the calling thread until the bus answers or fails. The reference it returns
            // is released in the destructor.
            connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
            if (!connection) {
                logLine(std::string("Launcher entry: no session bus: ") + (error ? error->message : "unknown"));
                g_clear_error(&error);
            }
        }
        return connection;
    }
};

std::shared_ptr<LauncherEntryBadgeTile> LauncherEntryBadgeTile::create(std::string desktopFile) {
    return std::make_shared<LauncherEntryBadgeTile>(std::move(desktopFile));
}

LauncherEntryBadgeTile::LauncherEntryBadgeTile(std::string desktopFile)
    : m_desktopFile(std::move(desktopFile)), m_bus(std::make_unique<Bus>()) {
}

// Defined here, where Bus is a complete type, because the unique_ptr has to be able to delete it.
LauncherEntryBadgeTile::~LauncherEntryBadgeTile() = default;

// Takes a colon-separated list and accepts it if one entry matches, ignoring case: "ubuntu:GNOME"
// matches at its first entry, while "GNOME" alone has no colon, matches nothing and ends the loop.
bool LauncherEntryBadgeTile::isShownByDesktop(std::string_view currentDesktops) {
    while (!currentDesktops.empty()) {
        const auto colon = currentDesktops.find(':');
        const std::string_view name = currentDesktops.substr(0, colon);
        if (std::any_of(kDesktopsShowingCounts.begin(), kDesktopsShowingCounts.end(),
                        [&](std::string_view known) { return equalsFolded(name, known); }))
            return true;
        if (colon == std::string_view::npos)
            break;
        currentDesktops.remove_prefix(colon + 1);
    }
    return false;
}

bool LauncherEntryBadgeTile::isShownByDesktop() {
    const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
    // An unset variable becomes an empty list, since a string_view must not be built from null.
    return isShownByDesktop(desktops ? desktops : "");
}

std::string LauncherEntryBadgeTile::applicationURI() const {
    return "application://" + m_desktopFile;
}

void LauncherEntryBadgeTile::setContentView(std::shared_ptr<View> view) {
    TARVEL_UI_ASSERT_MAIN();
    if (view == m_contentView)
        return;
    m_contentView = std::move(view);
    if (m_contentView)
        m_contentView->setFrame(Rect(Point(), kSize));
    // The picture and count came from the previous view, so both are dropped. Observers are told
    // only if there was a picture to lose or the published count changes.
    const bool hadImage = m_image != nullptr;
    m_image = nullptr;
    m_drawnCount = 0;
    changed(hadImage);
}

void LauncherEntryBadgeTile::setBadgeLabel(std::optional<BadgeLabel> label) {
    TARVEL_UI_ASSERT_MAIN();
    if (label == m_badgeLabel)
        return;
    m_badgeLabel = std::move(label);
    changed(true);
}

void LauncherEntryBadgeTile::display() {
    TARVEL_UI_ASSERT_MAIN();
    if (!m_contentView)
        return;
    const double scale = m_contentView->screenScale();
    auto bitmap = m_contentView->snapshotImageWithScale(scale);
    // The scale used for the snapshot is divided out again here, which keeps the image's size in
    // points. A failed snapshot clears the old picture.
    m_image = bitmap ? Image::fromBitmap(*bitmap, scale) : nullptr;
    const auto* counted = dynamic_cast<const CountedContent*>(m_contentView.get());
    m_drawnCount = counted ? counted->badgeCount() : 0;
    changed(true);
}

// A label wins over the content view and is visible even at count 0, giving {0, true}; a view's
// count has to be above 0 to show.
LauncherEntryBadgeTile::Shown LauncherEntryBadgeTile::shown() const {
    if (m_badgeLabel)
        return {m_badgeLabel->count, true};
    if (m_contentView && m_drawnCount > 0)
        return {m_drawnCount, true};
    return {};
}

// The argument says that the label or picture changed, which the count alone may not reveal: going
// from the text "3" to "3 new", both with count 3, sends no signal but still posts the
// notification.
void LauncherEntryBadgeTile::changed(bool shownChanged) {
    const Shown now = shown();
    const bool countChanged = now != m_published;
    if (countChanged) {
        // Recorded before sending and kept if sending fails, so the same value is not sent again;
        // the next different one is.
        m_published = now;
        if (GDBusConnection* bus = m_bus->get()) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(now.count));
            g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(now.visible));
            const std::string uri = applicationURI();
            GError* error = nullptr;
            // The null destination broadcasts the signal. g_variant_new consumes the builder and
            // the emit call takes the floating result, so neither is freed here.
            if (!g_dbus_connection_emit_signal(bus, nullptr, std::string(kObjectPath).c_str(), kInterface, "Update",
                                               g_variant_new("(sa{sv})", uri.c_str(), &properties), &error)) {
                logLine(std::string("Launcher entry: the update was not sent: ") + error->message);
                g_clear_error(&error);
            }
        }
    }
    // shared_from_this() needs the tile to be owned by a shared_ptr, as create() arranges;
    // otherwise it throws.
    if (countChanged || shownChanged)
        platform::NotificationCenter::defaultCenter().post(std::string(kLauncherBadgeTileDidChangeNotification),
                                                           std::shared_ptr<LauncherEntryBadgeTile>(shared_from_this()));
}

} // namespace tarvel::ui
