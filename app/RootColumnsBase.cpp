#include "app/RootColumnsBase.h"

#include <algorithm>
#include <utility>

#include "app/ColumnFactory.h"
#include "appcore/AccountsColumn.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/BrowserColumn.h"
#include "appcore/SidebarColumn.h"
#include "appcore/StateChangeHandling.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"

namespace tarvel::app {
namespace {

using Child = corekit::nav::CoreNavigationViewController::Child;
using IdGroups = corekit::nav::CoreNavigationViewController::IdGroups;

RootColumnsBase::AppearanceHooks& appearanceHooks() {
    static RootColumnsBase::AppearanceHooks hooks;
    return hooks;
}

bool isLargeOrLarger(LayoutClass layoutClass) {
    return layoutClass == LayoutClass::Large || layoutClass == LayoutClass::Larger;
}

bool hasId(const Child& child, std::string_view id) {
    return child && child->id() == id;
}

template <typename Interface> Interface* as(const Child& child) {
    return dynamic_cast<Interface*>(child.get());
}

} // namespace

void RootColumnsBase::setAppearanceHooks(AppearanceHooks hooks) {
    TARVEL_UI_ASSERT_MAIN();
    appearanceHooks() = std::move(hooks);
}

RootColumnsBase::RootColumnsBase(std::shared_ptr<const ColumnFactory> factory)
    : m_factory(std::move(factory)), m_restoration(*this) {
    // Only the concrete root is the window's root; it registers itself after this.
    RootAccess::setCurrent(nullptr);
}

RootColumnsBase::~RootColumnsBase() {
    if (RootAccess::current() == this)
        RootAccess::setCurrent(nullptr);
}

std::weak_ptr<RootColumnsBase> RootColumnsBase::weakRoot() {
    return std::static_pointer_cast<RootColumnsBase>(shared_from_this());
}

void RootColumnsBase::setAppLayout(AppLayout layout) {
    m_appLayout = layout;
    platform::UserDefaults::standard()->set(static_cast<std::int64_t>(rawValue(layout)), "app.layout");
    Settings::postDidChange(Settings::Key::layout);
    this->layout();
}

void RootColumnsBase::setReadyHandler(std::function<void()> handler) {
    if (m_isReady) {
        // Nothing would ever run a handler kept now.
        if (handler)
            handler();
        return;
    }
    m_readyHandler = std::move(handler);
}

void RootColumnsBase::becomeReady() {
    m_isReady = true;
    if (auto handler = std::exchange(m_readyHandler, nullptr))
        handler();
}

AccountsColumn* RootColumnsBase::usersCtrl() {
    return as<AccountsColumn>(m_users);
}

SidebarColumn* RootColumnsBase::streamsCtrl() {
    return as<SidebarColumn>(m_streams);
}

ArticleListColumn* RootColumnsBase::itemsCtrl() {
    return as<ArticleListColumn>(m_items);
}

ArticlePaneColumn* RootColumnsBase::articleController() {
    return as<ArticlePaneColumn>(m_article);
}

BrowserColumn* RootColumnsBase::browserController() {
    return as<BrowserColumn>(m_browser);
}

void RootColumnsBase::finishSetup() {
    m_restoration.finishSetup();
    becomeReady();
}

Child RootColumnsBase::onStack(std::string_view id) const {
    const auto& children = viewControllers();
    const auto at = std::find_if(children.begin(), children.end(), [&](const Child& c) { return c->id() == id; });
    return at != children.end() ? *at : nullptr;
}

Child RootColumnsBase::columnBeforeItems() const {
    return CoreNavigationViewController::viewControllerBefore(onStack(kItems));
}

void RootColumnsBase::pinId(std::string_view id, bool animated) {
    if (auto column = onStack(id))
        pin(column, nullptr, animated);
}

SidebarColumn* RootColumnsBase::openFolderColumn(std::optional<std::string> showing) {
    m_hasFolderColumn = true;
    Child folder = onStack(kFolder);
    if (!folder)
        folder = m_factory->make(kFolder);
    if (auto appearance = corekit::Appearance::current())
        folder->setFace(appearance->streams);
    insertColumn(folder, m_streams, showing ? onStack(*showing) : nullptr);
    return as<SidebarColumn>(folder);
}

void RootColumnsBase::closeFolderColumn(std::optional<std::string> showing) {
    m_hasFolderColumn = false;
    Child shown = showing ? onStack(*showing) : nullptr;
    if (auto folder = onStack(kFolder)) {
        remove(folder, shown);
        return;
    }
    if (!shown)
        shown = m_streams;
    if (shown)
        pin(shown, nullptr, true);
}

bool RootColumnsBase::isLastColumnPinned() const {
    const auto& pinnedColumn = pinned();
    if (!pinnedColumn && !m_browser)
        return true;
    if (!pinnedColumn)
        return false;
    // In the larger class the browser is pinned through the article list, which heads its group.
    if (m_layoutClass == LayoutClass::Larger)
        return pinnedColumn == m_items && m_items;
    return pinnedColumn == m_browser;
}

bool RootColumnsBase::closeArticle() {
    if (!isPinned(std::string(kBrowser)) && isLargeOrLarger(m_layoutClass))
        if (auto* list = itemsCtrl())
            list->deselectAll();
    if (!isPinned(std::string(kArticle)))
        return false;
    if (m_layoutClass != LayoutClass::Larger) {
        pinId(kItems, true);
    } else if (auto before = columnBeforeItems()) {
        pin(before, onStack(kItems), true);
    }
    return true;
}

bool RootColumnsBase::closeBrowser() {
    if (!isPinned(std::string(kBrowser)))
        return false;
    switch (m_layoutClass) {
    case LayoutClass::Large:
        pinId(kItems, true);
        break;
    case LayoutClass::Small:
    case LayoutClass::Medium:
        pinId(kArticle, true);
        break;
    case LayoutClass::Larger:
        if (auto before = columnBeforeItems())
            pin(before, onStack(kItems), true);
        break;
    }
    return true;
}

IdGroups RootColumnsBase::pinGroups(LayoutClass layoutClass) const {
    const std::string sidebar(m_hasFolderColumn ? kFolder : kStreams);
    switch (layoutClass) {
    case LayoutClass::Small:
        return {};
    case LayoutClass::Medium:
        return {{sidebar, std::string(kItems)}};
    case LayoutClass::Large:
        return {{std::string(kItems), std::string(kArticle)}};
    case LayoutClass::Larger:
        return {{sidebar, std::string(kItems), std::string(kArticle)}, {std::string(kItems), std::string(kBrowser)}};
    }
    return {};
}

IdGroups RootColumnsBase::unifiedNavigationBarGroups(LayoutClass) const {
    return {};
}

IdGroups RootColumnsBase::unifiedToolbarGroups(LayoutClass) const {
    return {};
}

void RootColumnsBase::layoutClassDidChange() {
    if (RootAccess::current() == this && appearanceHooks().reapplyIfLayoutDependent)
        appearanceHooks().reapplyIfLayoutDependent();
    if (auto* sidebar = streamsCtrl())
        sidebar->layoutClassDidChange(m_layoutClass);
    if (auto* list = itemsCtrl())
        list->setTitleAlignment(m_layoutClass == LayoutClass::Small ? 1 : 0);
}

void RootColumnsBase::changeLayoutClass(LayoutClass layoutClass) {
    if (layoutClass == m_layoutClass)
        return;
    m_layoutClass = layoutClass;
    layoutClassDidChange();
}

void RootColumnsBase::apply(const std::shared_ptr<corekit::Appearance>& appearance) {
    if (!appearance)
        return;
    corekit::Appearance::setCurrent(appearance);
    const std::pair<const Child*, corekit::Appearance::FaceRef> faces[] = {
        {&m_users, appearance->users},     {&m_streams, appearance->streams}, {&m_items, appearance->items},
        {&m_article, appearance->article}, {&m_browser, appearance->browser},
    };
    for (const auto& [column, face] : faces)
        if (*column)
            (*column)->setFace(face);
    if (auto folder = onStack(kFolder))
        folder->setFace(appearance->streams);
    if (m_restoreOverlay)
        m_restoreOverlay->setBackgroundColor(appearance->shared->background.color);
    if (!isViewLoaded())
        return;
    if (auto window = view()->window()) {
        if (auto systemAppearance = appearance->systemAppearance())
            window->setSystemAppearance(*systemAppearance);
        if (auto content = window->contentView())
            content->postFaceDidChange();
        // The window's own buttons sit in its frame, outside every column: they take the shared face, or they keep
        // the colours of the theme they were first drawn in.
        if (auto* frame = dynamic_cast<corekit::CoreWindow*>(window.get()))
            for (const auto& button : frame->windowButtons())
                button->setFace(appearance->shared);
    }
}

void RootColumnsBase::refreshLayoutClass() const {
    // The navigation asks its groups on a const controller; the class they depend on is worked out then.
    const_cast<RootColumnsBase*>(this)->updateLayoutClass();
}

IdGroups RootColumnsBase::pinGroups() const {
    refreshLayoutClass();
    return pinGroups(m_layoutClass);
}

IdGroups RootColumnsBase::unifiedNavigationBarGroups() const {
    refreshLayoutClass();
    return unifiedNavigationBarGroups(m_layoutClass);
}

IdGroups RootColumnsBase::unifiedToolbarGroups() const {
    refreshLayoutClass();
    return unifiedToolbarGroups(m_layoutClass);
}

void RootColumnsBase::willAppear(bool) {
}

void RootColumnsBase::didAppear(bool) {
    if (std::exchange(m_didSetup, true))
        return;
    finishSetup();
}

void RootColumnsBase::moveLeft() {
    if (m_layoutClass == LayoutClass::Larger && hasId(focusedViewController(), kBrowser)) {
        auto before = columnBeforeItems();
        auto items = onStack(kItems);
        if (before && items)
            pin(before, items, true);
        return;
    }
    CoreNavigationViewController::moveLeft();
}

void RootColumnsBase::moveRight() {
    auto& state = AppState::shared();
    if (!state.userId())
        return;
    // An empty browser is no place to move to.
    if (hasId(viewControllerAfter(focusedViewController()), kBrowser) && !state.itemId())
        return;
    CoreNavigationViewController::moveRight();
}

Child RootColumnsBase::viewControllerBefore(const Child& child) const {
    if (isLargeOrLarger(m_layoutClass) && hasId(child, kBrowser) && onStack(kBrowser) == child)
        return onStack(kItems);
    return CoreNavigationViewController::viewControllerBefore(child);
}

Child RootColumnsBase::viewControllerAfter(const Child& child) const {
    if (isLargeOrLarger(m_layoutClass) && hasId(child, kItems) && onStack(kItems) == child)
        return onStack(kBrowser);
    return CoreNavigationViewController::viewControllerAfter(child);
}

void RootColumnsBase::notifyWillPin(const Child& child) {
    CoreNavigationViewController::notifyWillPin(child);
    m_restoration.savePinnedColumn();
}

void RootColumnsBase::notifyDidPin(const Child& child) {
    CoreNavigationViewController::notifyDidPin(child);
}

Child RootColumnsBase::pinTarget(const Child& child, int level) const {
    if (!child)
        return nullptr;
    Child target = child;
    if (level >= 1 && layouter()) {
        for (const auto& pin : layouter()->pins) {
            const auto& members = pin.viewControllers;
            if (members.empty() || std::find(members.begin(), members.end(), child) == members.end())
                continue;
            target = members.back();
            break;
        }
    }
    if (hasId(target, kArticle) && level >= 1 && isLargeOrLarger(m_layoutClass)) {
        if (auto items = onStack(kItems))
            return items;
    } else if (hasId(target, kItems) && m_layoutClass == LayoutClass::Larger) {
        if (auto browser = onStack(kBrowser))
            return browser;
    }
    return target;
}

Child RootColumnsBase::effectivePinnedViewController() const {
    if (!AppState::shared().userId())
        return m_users;
    auto heading = CoreNavigationViewController::effectivePinnedViewController();
    if (!heading || !layouter() || !m_browser)
        return heading;
    const auto* browser = dynamic_cast<const BrowserColumn*>(m_browser.get());
    const bool empty = !browser || !browser->loadedArticleLink();
    if (empty && heading == layouter()->pinnableViewController(*m_browser) && m_article)
        if (auto forArticle = layouter()->pinnableViewController(*m_article))
            return forArticle;
    return heading;
}

void RootColumnsBase::stateDidChange() {
    m_restoration.saveWidths();
}

std::string RootColumnsBase::listPinTarget() const {
    const bool sidebar = m_layoutClass == LayoutClass::Medium || m_layoutClass == LayoutClass::Larger;
    return std::string(sidebar ? kStreams : kItems);
}

bool RootColumnsBase::isListPinned() const {
    return hasId(pinned(), listPinTarget());
}

std::optional<std::string> RootColumnsBase::pinTargetId(std::string_view id, int level) const {
    if (auto target = pinTarget(onStack(id), level))
        return target->id();
    return std::nullopt;
}

std::optional<std::string> RootColumnsBase::effectivePinnedColumnId() const {
    if (auto column = effectivePinnedViewController())
        return column->id();
    return std::nullopt;
}

void RootColumnsBase::insertColumn(const Child& column, const Child& after, Child pinning) {
    insert(column, after, std::move(pinning));
}

void RootColumnsBase::registerStateObservers() {
    auto& state = AppState::shared();
    auto weak = weakRoot();
    m_filterObserver = state.addFilterObserver([weak](std::int64_t filter, int direction) {
        if (auto self = weak.lock())
            self->forwardToColumns([&](StateChangeHandling& c) { c.filterDidChangeTo(filter, direction); });
    });
    m_userObserver = state.addUserObserver([weak](const User* user, int direction) {
        if (auto self = weak.lock())
            self->forwardToColumns([&](StateChangeHandling& c) { c.userDidChangeTo(user, direction); });
    });
    m_streamObserver = state.addStreamObserver([weak](const Stream::Object* stream, int direction) {
        if (auto self = weak.lock())
            self->forwardToColumns([&](StateChangeHandling& c) { c.streamDidChangeTo(stream, direction); });
    });
    m_itemObserver = state.addItemObserver([weak](const Item* item, int direction) {
        if (auto self = weak.lock())
            self->forwardToColumns([&](StateChangeHandling& c) { c.itemDidChangeTo(item, direction); });
    });
}

template <typename Call> void RootColumnsBase::forwardToColumns(const Call& call) {
    // A copy: a column may open or close the folder column while it hears the change.
    const Children columns = viewControllers();
    for (auto at = columns.rbegin(); at != columns.rend(); ++at)
        if (auto* handler = dynamic_cast<StateChangeHandling*>(at->get()))
            call(*handler);
}

void RootColumnsBase::viewDidLoad() {
    m_restoration.load();
    setAppLayout(appLayoutFromRaw(platform::UserDefaults::standard()->integer("app.layout")));
    CoreNavigationViewController::viewDidLoad();
    m_users = m_factory->make(kUsers);
    m_streams = m_factory->make(kStreams);
    m_items = m_factory->make(kItems);
    m_article = m_factory->make(kArticle);
    m_browser = m_factory->make(kBrowser);
    m_restoration.applyWidths();
    setViewControllers({m_users, m_streams, m_items, m_article, m_browser});
    layout();
    registerStateObservers();
    m_classicObservation = Settings::addObserver(Settings::Key::classic, [](const platform::Notification&) {
        if (appearanceHooks().reapplyStored)
            appearanceHooks().reapplyStored();
    });
}

} // namespace tarvel::app
