#include "app/Restoration.h"

#include <limits>
#include <optional>

#include "app/RootColumnsBase.h"
#include "appcore/AccountsColumn.h"
#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/Flags.h"
#include "appcore/SidebarColumn.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/CoreKitView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/ui/Layer.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/User.h"

namespace tarvel::app {
namespace {

// Written for a width that follows the window in the current class: no width saved.
constexpr double kNoWidth = std::numeric_limits<double>::max();

std::shared_ptr<platform::UserDefaults> defaults() {
    return platform::UserDefaults::standard();
}

std::optional<double> savedWidth(std::string_view key) {
    const auto value = defaults()->object(key);
    if (!value || !(value->isDouble() || value->isInteger()))
        return std::nullopt;
    const auto width = value->doubleValue();
    if (!width || *width == kNoWidth)
        return std::nullopt;
    return width;
}

// The subscription lists share one width; a stand-in column keeps its own.
double sidebarWidth(RootColumnsBase& root) {
    if (auto* sidebar = root.streamsCtrl())
        return sidebar->defaultWidth();
    return root.streamsColumn()->width();
}

void setSidebarWidth(RootColumnsBase& root, double width) {
    if (auto* sidebar = root.streamsCtrl())
        sidebar->setDefaultWidth(width);
    else
        root.streamsColumn()->setWidth(width);
}

} // namespace

void Restoration::setGuard(bool on) {
    defaults()->set(on, kGuardKey);
    // On disk before the restoration goes on: a crash right after must still find it.
    if (auto flushed = defaults()->flush(); !flushed)
        logLine("Restoration: the guard could not be written: " + flushed.error().detail);
}

void Restoration::load() {
    if (defaults()->boolValue(kGuardKey)) {
        // The last restoration never ended. The selection in memory goes too: it may have been read already, and
        // restoring it would crash again.
        AppState::shared().resetSavedState(true);
    }
    if (launchDeferredForReset.load() && m_root.isViewLoaded()) {
        const auto& view = m_root.view();
        auto overlay = corekit::CoreKitView::create(view->bounds());
        overlay->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
        overlay->setWantsLayer(true);
        overlay->layer()->setZPosition(99);
        overlay->setBackgroundColor(corekit::Appearance::current()->shared->background.color);
        view->addSubview(overlay);
        m_root.m_restoreOverlay = std::move(overlay);
    }
    m_restoredColumnId = defaults()->string(kControllerKey);
}

void Restoration::applyWidths() {
    if (auto width = savedWidth(kUsersWidthKey); width && m_root.m_users)
        m_root.m_users->setWidth(*width);
    if (auto width = savedWidth(kStreamsWidthKey); width && m_root.m_streams)
        setSidebarWidth(m_root, *width);
    if (auto width = savedWidth(kItemsWidthKey); width && m_root.m_items)
        m_root.m_items->setWidth(*width);
}

void Restoration::savePinnedColumn() {
    const auto& pinned = m_root.pinned();
    if (!pinned)
        return;
    // An empty browser is never restored: the article is pinned in its place.
    const std::string id = m_root.isLastColumnPinned() ? std::string(RootAccess::kArticle) : pinned->id();
    if (defaults()->string(kControllerKey) != id)
        defaults()->set(id, kControllerKey);
}

void Restoration::saveWidths() {
    if (!m_root.m_users || !m_root.m_streams || !m_root.m_items)
        return;
    const LayoutClass layoutClass = m_root.layoutClass();
    const bool small = layoutClass == LayoutClass::Small;
    const platform::PropertyValue::Dictionary widths = {
        {std::string(kUsersWidthKey), small ? kNoWidth : m_root.m_users->width()},
        {std::string(kStreamsWidthKey), small ? kNoWidth : sidebarWidth(m_root)},
        {std::string(kItemsWidthKey), small || layoutClass == LayoutClass::Medium ? kNoWidth : m_root.m_items->width()},
    };
    // Every layout pass ends here; the file is written only when a width moved.
    for (const auto& [key, width] : widths) {
        if (defaults()->object(key) != width) {
            defaults()->setValues(widths);
            return;
        }
    }
}

void Restoration::restoreState() {
    setGuard(true);
    auto& state = AppState::shared();
    std::shared_ptr<User> user;
    std::optional<Stream::Object> stream;
    std::shared_ptr<Item> item;
    const auto userId = state.userId();
    const auto streamId = state.streamId();
    const auto itemId = state.itemId();
    if (userId) {
        auto database = Store::realm();
        if (userId)
            user = database->object<User>(*userId);
        if (streamId)
            stream = Stream::Object::withId(*streamId);
        if (itemId)
            item = database->object<Item>(*itemId);
    }
    // Each step needs the one before it; a column that is not there yet ends the chain as a failure would.
    if (user) {
        auto* accounts = m_root.usersCtrl();
        if (accounts && accounts->restore(*user)) {
            auto* sidebar = m_root.streamsCtrl();
            if (sidebar && sidebar->restore(*user, stream ? &*stream : nullptr) && stream) {
                auto* list = m_root.itemsCtrl();
                if (list && list->restore(*stream, item))
                    if (auto* pane = m_root.articleController())
                        pane->restore(item);
            }
        }
    }
    if (!m_restoredColumnId)
        m_root.pinId(RootAccess::kUsers, false);
    else
        m_root.pinId(*m_restoredColumnId, false);
    setGuard(false);
}

void Restoration::finishSetup() {
    restoreState();
    m_root.layout();
    if (auto overlay = std::exchange(m_root.m_restoreOverlay, nullptr)) {
        corekit::anim::AnimatableViewAnimator fade(overlay);
        fade.completionHandler = [overlay](bool) { overlay->removeFromSuperview(); };
        fade.setAlpha(0);
    }
}

} // namespace tarvel::app
