/*
 * Shows on the launcher the sum of the unread counts of the users whose own badge setting is on,
 * leaving out deleted and sharing-only ones. The work is split between two threads: Counting holds
 * the live query and adds up on the store's reader, and apply() sets the tile on main. A change in
 * the query recounts and goes on only if the total differs; a change of a badge setting forces the
 * result through. The link between the halves is weak both ways, so neither keeps the other alive.
 */
#include "corekit/launcherbadge/LauncherBadge.h"

#include <optional>

#include "corekit/base/ImageDrawing.h"
#include "corekit/launcherbadge/LauncherBadge_CustomView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/ui/LauncherBadgeTile.h"
#include "platform/ui/MainThread.h"
#include "store/Settings.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Defaults.h"

namespace tarvel::corekit {

using platform::Field;

// What runs on the reader: the live query, its token and the last total. Posted blocks hold it weakly, so it ends
// on the reader when the badge goes (the query's results belong to the reader's connection).
struct LauncherBadge::Counting {
    // Locking it on the reader could leave the last reference there and run the badge's destructor
    // off main.
    std::weak_ptr<LauncherBadge> icon; // locked on main only
    std::optional<platform::Results<User>> users;
    platform::NotificationToken token;
    std::int64_t count = 0;

    void update(bool force) {
        // A setting may change before the block that opens the query has run; that recount has
        // nothing to add up.
        if (!users)
            return;
        std::int64_t total = 0;
        for (const auto& user : *users)
            if (User::Defaults::forUser(*user)->boolValue(User::Defaults::Key::iconBadge))
                total += user->unreadCount();
        // A new badge mode can need drawing while the total is still, say, 5, so a forced update
        // passes this check.
        if (!force && total == count)
            return;
        count = total;
        platform::MainQueue::async([icon = icon, total] {
            if (auto self = icon.lock())
                self->apply(total);
        });
    }
};

const std::shared_ptr<LauncherBadge>& LauncherBadge::shared() {
    TARVEL_UI_ASSERT_MAIN();
    // Never released: the process ends with it, and its release would post to a reader that may be gone.
    static const auto* icon = new std::shared_ptr<LauncherBadge>(create(ui::LauncherBadgeTile::shared()));
    return *icon;
}

std::shared_ptr<LauncherBadge> LauncherBadge::create(std::shared_ptr<ui::LauncherBadgeTile> tile) {
    TARVEL_UI_ASSERT_MAIN();
    std::shared_ptr<LauncherBadge> icon(new LauncherBadge(std::move(tile)));
    // Not part of the constructor, because weak_from_this() works only once a shared_ptr owns the
    // object.
    icon->start();
    return icon;
}

LauncherBadge::LauncherBadge(std::shared_ptr<ui::LauncherBadgeTile> tile)
    : m_tile(std::move(tile)), m_counting(std::make_shared<Counting>()) {
}

LauncherBadge::~LauncherBadge() {
    // The observers go first, so no further recount is posted for a badge that is ending.
    m_badgeSetting.reset();
    m_accountBadgeSettings.reset();
    // The query's results and token are let go on the reader, after anything still queued for them there.
    Store::IO::reader()->perform(false,
                                 [counting = std::move(m_counting)](platform::Database&) mutable { counting.reset(); });
}

LauncherBadge::BadgeMode LauncherBadge::badgeMode() {
    // With nothing stored the mode is label, the same as a stored 1. A stored 2 turns the badge
    // off, and other numbers, 0 included, give the drawn one.
    if (!Settings::hasValue(Settings::Key::iconBadge))
        return BadgeMode::label;
    switch (platform::UserDefaults::standard()->integer(Settings::rawValue(Settings::Key::iconBadge))) {
    case 1:
        return BadgeMode::label;
    case 2:
        return BadgeMode::none;
    default:
        return BadgeMode::drawn;
    }
}

void LauncherBadge::postRecount(std::weak_ptr<Counting> counting, bool force) {
    Store::IO::reader()->perform(false, [counting = std::move(counting), force](platform::Database&) {
        if (auto alive = counting.lock())
            alive->update(force);
    });
}

void LauncherBadge::start() {
    // Set before anything is posted to the reader, where update() copies it.
    m_counting->icon = weak_from_this();
    const auto settingDidChange = [counting = std::weak_ptr<Counting>(m_counting)](const platform::Notification&) {
        postRecount(counting, true);
    };
    m_badgeSetting = Settings::addObserver(Settings::Key::iconBadge, settingDidChange);
    m_accountBadgeSettings = User::Defaults::addGlobalObserver(User::Defaults::Key::iconBadge, settingDidChange);

    Store::IO::reader()->perform(false, [weak = std::weak_ptr<Counting>(m_counting)](platform::Database& reader) {
        // The badge may have gone before this block gets its turn.
        auto counting = weak.lock();
        if (!counting)
            return;
        counting->users = reader.query<User>().filter(Field(User::Properties::deleted) == false &&
                                                      Field(User::Properties::sharingOnly) == false);
        // Every delivery, the first included, recounts on this thread.
        counting->token =
            counting->users->observe([weak](const platform::Results<User>&, const platform::CollectionChange& change) {
                // An error leaves the last total on show.
                if (change.kind == platform::CollectionChange::Kind::error)
                    return;
                if (auto alive = weak.lock())
                    alive->update(false);
            });
    });

    // The view can be made after the query is posted: apply() arrives through the main queue, so
    // it cannot run before this function returns.
    m_iconView = CustomView::create(defaultViewFrame());
    m_tile->setContentView(m_iconView);
}

// Each mode also clears what the others set, so a switch leaves no old label or view behind.
void LauncherBadge::apply(std::int64_t count) {
    TARVEL_UI_ASSERT_MAIN();
    switch (badgeMode()) {
    case BadgeMode::none:
        m_tile->setContentView(nullptr);
        m_tile->setBadgeLabel(std::nullopt);
        break;
    case BadgeMode::drawn:
        m_tile->setBadgeLabel(std::nullopt);
        m_tile->setContentView(m_iconView);
        m_iconView->setCount(count);
        m_tile->display();
        break;
    case BadgeMode::label:
        m_tile->setContentView(nullptr);
        // A count of 0 or less removes the label instead of showing a zero.
        m_tile->setBadgeLabel(
            count >= 1 ? std::optional(ui::LauncherBadgeTile::BadgeLabel{platform::localizedDecimal(count), count})
                       : std::nullopt);
        break;
    }
}

} // namespace tarvel::corekit
