#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Image.h"
#include "platform/ui/LauncherBadgeTile.h"

namespace tarvel::ui {

// Posted on main with the tile as object whenever its label, its drawn image or its published count changed, for
// what repeats the badge inside the program (the main window's title, the in-app icon).
inline constexpr std::string_view kLauncherBadgeTileDidChangeNotification = "DockTile.DidChangeNotification";

// The launcher tile of a freedesktop launcher: the count goes out on the session bus as the
// "com.canonical.Unity.LauncherEntry" "Update" signal for the program's desktop file, which docks and panels draw as
// their own badge. A label publishes its count; a content view is rendered off screen by display() into an image
// (kept for the in-app icon) and publishes the count it answers as a CountedContent, since docks draw their badges
// themselves; neither clears both. Without a session bus the tile still keeps its state and tells observers; the
// failure is logged once. Thread: main.
class LauncherEntryBadgeTile final : public LauncherBadgeTile,
                                     public std::enable_shared_from_this<LauncherEntryBadgeTile> {
public:
    static constexpr std::string_view kDesktopFile = "com.tarvelapp.Tarvel.desktop";
    static constexpr std::string_view kObjectPath = "/com/tarvelapp/Tarvel/LauncherEntry";
    static constexpr Size kSize{128, 128};

    static std::shared_ptr<LauncherEntryBadgeTile> create(std::string desktopFile = std::string(kDesktopFile));
    explicit LauncherEntryBadgeTile(std::string desktopFile); // use create()
    ~LauncherEntryBadgeTile() override;
    LauncherEntryBadgeTile(const LauncherEntryBadgeTile&) = delete;
    LauncherEntryBadgeTile& operator=(const LauncherEntryBadgeTile&) = delete;

    // Whether the desktop draws these counts, from XDG_CURRENT_DESKTOP (a list split by colons; the one read now
    // without an argument). Only desktops whose own dock or panel reads the signal: KDE's task manager, Unity,
    // Ubuntu's dock (its session names itself "ubuntu") and Pantheon's dock. Plain GNOME, Xfce, Cinnamon, MATE and
    // a bare window manager draw nothing for it, so a setting for the badge would change nothing a person sees.
    static bool isShownByDesktop(std::string_view currentDesktops);
    static bool isShownByDesktop();

    // "application://" and the desktop file's name, as launchers key their entries.
    std::string applicationURI() const;
    // The content view as display() last drew it; null without a content view or before its first display.
    const ImageRef& image() const { return m_image; }
    std::int64_t publishedCount() const { return m_published ? m_published->count : 0; }
    bool isCountVisible() const { return m_published && m_published->visible; }

    Size size() const override { return kSize; }
    std::shared_ptr<View> contentView() const override { return m_contentView; }
    void setContentView(std::shared_ptr<View> view) override;
    const std::optional<BadgeLabel>& badgeLabel() const override { return m_badgeLabel; }
    void setBadgeLabel(std::optional<BadgeLabel> label) override;
    void display() override;

private:
    struct Shown {
        std::int64_t count = 0;
        bool visible = false;
        bool operator==(const Shown&) const = default;
    };
    struct Bus; // the GIO details stay in the source

    Shown shown() const;
    // Sends the signal when what the launcher shows changed (always the first time, so a launcher that kept an
    // earlier run's count is put right), then tells observers if anything the tile shows changed.
    void changed(bool shownChanged);

    const std::string m_desktopFile;
    std::unique_ptr<Bus> m_bus;
    std::shared_ptr<View> m_contentView;
    std::optional<BadgeLabel> m_badgeLabel;
    ImageRef m_image;
    std::int64_t m_drawnCount = 0; // what the content answered at its last display
    std::optional<Shown> m_published;
};

} // namespace tarvel::ui
