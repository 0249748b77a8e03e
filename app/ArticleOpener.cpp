#include "app/ArticleOpener.h"

#include <memory>
#include <string>

#include "appcore/AccountsColumn.h"
#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/Flags.h"
#include "appcore/ListGlobals.h"
#include "appcore/RootAccess.h"
#include "appcore/SidebarColumn.h"
#include "appcore/WidgetData.h"
#include "corekit/animation/Animator_Configuration.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/MainThread.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Store.h"
#include "store/Stream_Object.h"
#include "store/User.h"

namespace tarvel::app {
namespace {

// One opening between its phases: whichever of the page's answer and the time-out comes first ends it.
struct Opening {
    RootAccess* root;
    std::shared_ptr<Item> item;
    std::shared_ptr<User> user;
    Stream::Object allItems;
    ArticleOpener::WidgetUpdate widgetUpdate;
    bool ended = false;
};

// Cells and bar items read the shell's flag; every spring the navigation starts meanwhile takes the Disabled preset.
void setAnimationsOff(bool off) {
    animationsDisabled = off;
    corekit::anim::Animator::Configuration::setForcedDisabled(off);
}

void restoreViewer(RootAccess* root, bool animated) {
    if (RootAccess::current() == root)
        if (auto* pane = root->articleController())
            pane->setViewerAlpha(1, animated);
}

// The filter the article shows under: a starred filter over an unstarred article, or an unread one over a read
// article, would hide it.
std::int64_t filterShowing(std::int64_t filter, const Item& item) {
    const bool starred = Item::State::isStarred(item) != 0;
    const bool unread = Item::State::isUnread(item) != 0;
    if (filter == 1 && !starred)
        return unread ? 2 : 3;
    if (filter == 2 && !unread)
        return 3;
    return filter;
}

void secondPhase(Opening& opening) {
    auto* root = opening.root;
    if (RootAccess::current() != root) {
        setAnimationsOff(false);
        return;
    }
    auto& state = AppState::shared();
    auto* pane = root->articleController();
    if (pane)
        pane->setViewerAlpha(1, true);
    platform::MainQueue::asyncAfter(ArticleOpener::kWidgetDelay, opening.widgetUpdate);

    const auto reveal = [root] {
        if (auto* shown = root->articleController())
            shown->reveal();
    };
    auto* list = root->itemsCtrl();
    if (list && list->selectListed(*opening.item)) {
        reveal();
        state.saveUser(opening.user.get());
        state.saveStream(&opening.allItems);
        state.saveItem(opening.item.get());
    } else if (auto* accounts = root->usersCtrl(); accounts && accounts->select(*opening.user)) {
        state.saveUser(opening.user.get());
        reveal();
        state.setFilter(filterShowing(state.filter(), *opening.item));
        if (auto* sidebar = root->streamsCtrl(); sidebar && sidebar->selectRow(opening.allItems)) {
            state.saveStream(&opening.allItems);
            reveal();
            if (auto* shown = root->articleController())
                shown->itemDidChangeTo(opening.item, 1, false);
            state.saveItem(opening.item.get());
            lists::ListGlobals::setSelectedItemId(opening.item->id());
            if (auto* reloaded = root->itemsCtrl())
                reloaded->reselectSelectedItem();
        }
    }
    setAnimationsOff(false);
}

} // namespace

ArticleOpener::ArticleOpener(WidgetUpdate widgetUpdate) : m_widgetUpdate(std::move(widgetUpdate)) {
    if (!m_widgetUpdate)
        m_widgetUpdate = [] { WidgetData::update(); };
}

void ArticleOpener::openArticle(std::string_view id, RootAccess& root) {
    TARVEL_UI_ASSERT_MAIN();
    // Looked up before anything is cleared: a link naming no article must not wipe the saved selection.
    auto item = Store::realm()->object<Item>(id);
    if (!item)
        return;
    auto user = item->user();
    if (!user)
        return;
    auto& state = AppState::shared();
    state.saveUser(nullptr);
    state.saveStream(nullptr);
    state.saveItem(nullptr);

    auto opening = std::make_shared<Opening>(
        Opening{&root, std::move(item), user, Stream::Object::allOf(user, 0), m_widgetUpdate});
    setAnimationsOff(true);
    auto* pane = root.articleController();
    if (!pane) {
        // The placeholder pane has no page to ask.
        secondPhase(*opening);
        return;
    }
    pane->setViewerAlpha(kHiddenAlpha, false);
    platform::Clock::current().schedule(platform::Clock::seconds(kPingTimeout), [opening] {
        platform::MainQueue::async([opening] {
            if (opening->ended)
                return;
            opening->ended = true;
            restoreViewer(opening->root, false);
            setAnimationsOff(false);
        });
    });
    pane->pingViewer([opening] {
        if (opening->ended)
            return;
        opening->ended = true;
        secondPhase(*opening);
    });
}

} // namespace tarvel::app
