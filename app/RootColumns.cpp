#include "app/RootColumns.h"

#include <algorithm>

#include <gtk/gtk.h>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "corekit/base/Appearance.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::app {
namespace {

using IdGroups = corekit::nav::CoreNavigationViewController::IdGroups;
using Name = corekit::Appearance::Name;

Name currentAppearanceName() {
    const auto appearance = corekit::Appearance::current();
    return appearance ? appearance->name : Name::light;
}

} // namespace

std::shared_ptr<RootColumns> RootColumns::create(std::shared_ptr<const ColumnFactory> factory) {
    return std::make_shared<RootColumns>(std::move(factory));
}

RootColumns::RootColumns(std::shared_ptr<const ColumnFactory> factory) : RootColumnsBase(std::move(factory)) {
    RootAccess::setCurrent(this);
}

LayoutClass RootColumns::fittingLayoutClass(double width) {
    return width < 540    ? LayoutClass::Small
           : width < 900  ? LayoutClass::Medium
           : width < 1200 ? LayoutClass::Large
                          : LayoutClass::Larger;
}

double RootColumns::minimumWidth(AppLayout layout) {
    switch (layout) {
    case AppLayout::Automatic:
    case AppLayout::Single:
        return 320;
    case AppLayout::Compact:
        return 500;
    case AppLayout::Regular:
        return 620;
    case AppLayout::Full:
        return 820;
    }
    return 320;
}

void RootColumns::updateWindowMinSize(std::optional<AppLayout> layout) {
    if (!isViewLoaded())
        return;
    const auto window = view()->window();
    if (!window)
        return;
    const double width = minimumWidth(layout.value_or(appLayout()));
    if (auto* host = ui::WindowHost::find(*window))
        gtk_widget_set_size_request(host->host().widget(), static_cast<int>(width), static_cast<int>(kMinimumHeight));
    const ui::Rect frame = window->frame();
    if (frame.width() < width)
        window->setFrame(ui::Rect(frame.origin, ui::Size(width, frame.height())));
}

bool RootColumns::cancelOperation(ui::Responder* /*sender*/) {
    return closeBrowser();
}

bool RootColumns::closeFrontColumn() {
    const auto& browser = browserColumn();
    if (browser && corekit::nav::navigationViewController(*browser) && isPinned(std::string(kBrowser))) {
        navigateBack(true, nullptr);
        return true;
    }
    const auto& article = articleColumn();
    const bool articlePinned = article && pinned() == article;
    if (article && corekit::nav::isAmongVisibleViewControllers(*article) && AppState::shared().itemId()) {
        if (auto* list = itemsCtrl())
            list->deselectAll();
        if (articlePinned)
            navigateBack(true, nullptr);
        return true;
    }
    if (articlePinned) {
        navigateBack(true, nullptr);
        return true;
    }
    return false;
}

void RootColumns::setAppLayout(AppLayout layout) {
    updateWindowMinSize(layout);
    RootColumnsBase::setAppLayout(layout);
}

IdGroups RootColumns::unifiedNavigationBarGroups(LayoutClass layoutClass) const {
    if (layoutClass != LayoutClass::Small)
        return {{"article", "browser"}};
    switch (currentAppearanceName()) {
    case Name::tarvel:
        return {{"users", "streams", "folder"}, {"items", "article", "browser"}};
    case Name::darkTarvel:
        return {{"users", "streams", "folder", "items"}, {"article", "browser"}};
    default:
        return {{"users", "streams", "folder", "items", "article", "browser"}};
    }
}

IdGroups RootColumns::unifiedToolbarGroups(LayoutClass layoutClass) const {
    if (layoutClass != LayoutClass::Small)
        return {};
    switch (currentAppearanceName()) {
    case Name::tarvel:
        return {{"users", "streams", "folder"}, {"items", "article"}};
    case Name::darkTarvel:
        return {{"users", "streams", "folder", "items"}};
    default:
        return {{"users", "streams", "folder", "items", "article"}};
    }
}

void RootColumns::updateLayoutClass() {
    LayoutClass layoutClass = this->layoutClass();
    switch (appLayout()) {
    case AppLayout::Single:
        layoutClass = LayoutClass::Small;
        break;
    case AppLayout::Compact:
        layoutClass = LayoutClass::Medium;
        break;
    case AppLayout::Regular:
        layoutClass = LayoutClass::Large;
        break;
    case AppLayout::Full:
        layoutClass = LayoutClass::Larger;
        break;
    case AppLayout::Automatic:
        if (!isViewLoaded())
            return;
        layoutClass = fittingLayoutClass(view()->bounds().width());
        break;
    }
    // The chosen layout is a preference: a window the desktop keeps narrower than it needs gets the one that fits.
    if (appLayout() != AppLayout::Automatic && isViewLoaded()) {
        const double width = view()->bounds().width();
        if (width > 0 && width < minimumWidth(appLayout()))
            layoutClass = fittingLayoutClass(width);
    }
    changeLayoutClass(layoutClass);
}

void RootColumns::viewDidLoad() {
    RootColumnsBase::viewDidLoad();
    setHideNSWindowButtonsAfterController(std::string(kItems));
    layout();
    setUsesSystemTitleBar(false);
}

void RootColumns::viewDidAppear() {
    RootColumnsBase::viewDidAppear();
    updateWindowMinSize(std::nullopt);
}

void RootColumns::keyDown(const ui::Event& event) {
    const auto& article = articleColumn();
    const auto visible = layouter() ? layouter()->visibleViewControllers : Children{};
    const bool articleVisible = article && std::find(visible.begin(), visible.end(), article) != visible.end();
    auto* pane = articleController();
    constexpr std::uint64_t relevant =
        ui::modifierFlags::shift | ui::modifierFlags::control | ui::modifierFlags::option | ui::modifierFlags::command;
    const std::uint64_t held = event.modifierFlags & relevant;
    const bool space = event.charactersIgnoringModifiers == U" ";
    // Space from the list or the sidebar beside a shown article reads on in it, as Space in the article does.
    if (articleVisible && pane && space && (held == 0 || held == ui::modifierFlags::shift) &&
        pane->pageBySpace(held == 0 ? 1 : -1))
        return;
    if (articleVisible || isLastColumnPinned() || !pane || !space) {
        RootColumnsBase::keyDown(event);
        return;
    }
    if (held == 0) {
        pane->reveal();
        if (!pane->item())
            pane->selectNext(false);
    } else if (held == ui::modifierFlags::shift) {
        pane->reveal();
        if (!pane->item())
            if (auto* list = itemsCtrl())
                list->selectPrevious(false);
    } else {
        RootColumnsBase::keyDown(event);
    }
}

} // namespace tarvel::app
