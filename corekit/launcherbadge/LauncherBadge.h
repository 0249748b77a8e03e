#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/NotificationCenter.h"

namespace tarvel {

namespace ui {
class LauncherBadgeTile;
}

namespace corekit {

// The application's unread badge: the unread articles of the accounts that are neither deleted nor sharing-only
// and whose "icon.badge" is on, kept current from a live query on the store's reader and shown on the launcher tile as
// "app.icon-badge" chooses: the tile's label (absent or 1), a badge the program draws over its icon (CustomView;
// any other value) or nothing (2). Made once at launch and kept for the process.
//
// Thread: made, applied and released on main; the query and the recounts run on the reader, which alone touches
// them, and hand each new total to main inside the block they post, so no count is shared between the two.
class LauncherBadge final : public std::enable_shared_from_this<LauncherBadge> {
public:
    class CustomView;
    enum class BadgeMode { label, drawn, none };

    // Main: the process's badge on ui::LauncherBadgeTile::shared(), started on first use.
    static const std::shared_ptr<LauncherBadge>& shared();
    // Main: a badge on the tile, counting on the store's reader, started at once.
    static std::shared_ptr<LauncherBadge> create(std::shared_ptr<ui::LauncherBadgeTile> tile);
    ~LauncherBadge();
    LauncherBadge(const LauncherBadge&) = delete;
    LauncherBadge& operator=(const LauncherBadge&) = delete;

    // "app.icon-badge" as apply() reads it. Thread: any.
    static BadgeMode badgeMode();
    const std::shared_ptr<CustomView>& iconView() const { return m_iconView; } // main

private:
    struct Counting; // the reader's part
    explicit LauncherBadge(std::shared_ptr<ui::LauncherBadgeTile> tile);
    // A recount on the reader; a forced one is applied even when the total did not change. Any thread.
    static void postRecount(std::weak_ptr<Counting> counting, bool force);
    void start();
    void apply(std::int64_t count); // main

    std::shared_ptr<ui::LauncherBadgeTile> m_tile;
    std::shared_ptr<Counting> m_counting;
    std::shared_ptr<CustomView> m_iconView;
    platform::NotificationCenter::Observation m_badgeSetting;
    platform::NotificationCenter::Observation m_accountBadgeSettings;
};

} // namespace corekit
} // namespace tarvel
