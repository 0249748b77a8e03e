#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Restoration.h"
#include "appcore/AppState.h"
#include "appcore/LayoutClass.h"
#include "appcore/RootAccess.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::corekit {
class Appearance;
class CoreKitView;
} // namespace tarvel::corekit

namespace tarvel::app {

class ColumnFactory;

// The main window's content: the accounts, subscription, article-list, article and browser columns (and a folder's
// subscriptions on demand) on one column navigation. Decides which columns are pinned together for the layout
// class, answers the navigation's questions (neighbours, pin targets, the effective pinned column), opens and closes
// the folder and browser columns, forwards every application-state change to its columns from the rightmost to the
// leftmost, hands the columns their faces and restores the columns once it first appears. The columns come from a
// ColumnFactory. Thread: main.
class RootColumnsBase : public corekit::nav::CoreNavigationViewController, public RootAccess {
public:
    // What the launch installs to apply the stored appearance choice again.
    struct AppearanceHooks {
        std::function<void()> reapplyStored;
        // Only when the stored choice follows the layout class.
        std::function<void()> reapplyIfLayoutDependent;
    };
    static void setAppearanceHooks(AppearanceHooks hooks);

    explicit RootColumnsBase(std::shared_ptr<const ColumnFactory> factory);
    ~RootColumnsBase() override;

    bool didSetup() const { return m_didSetup; }
    bool hasFolderColumn() const override { return m_hasFolderColumn; }
    const Child& usersColumn() const { return m_users; }
    const Child& streamsColumn() const { return m_streams; }
    const Child& itemsColumn() const { return m_items; }
    const Child& articleColumn() const { return m_article; }
    const Child& browserColumn() const { return m_browser; }
    AppLayout appLayout() const { return m_appLayout; }
    // Stores the choice in "app.layout", announces it and lays the columns out again.
    virtual void setAppLayout(AppLayout layout);
    LayoutClass layoutClass() const override { return m_layoutClass; }
    const std::shared_ptr<corekit::CoreKitView>& restoreOverlay() const { return m_restoreOverlay; }
    bool isReady() const { return m_isReady; }
    // Work that needs the restored columns: run at once once ready, else kept (replacing what was kept) and run
    // once when restoration ends.
    void setReadyHandler(std::function<void()> handler);
    Restoration& restoration() { return m_restoration; }

    // The columns' interfaces.
    AccountsColumn* usersCtrl() override;
    SidebarColumn* streamsCtrl() override;
    ArticleListColumn* itemsCtrl() override;
    ArticlePaneColumn* articleController() override;
    BrowserColumn* browserController() override;

    // The virtual operations, in the order subclasses know them.
    virtual void finishSetup();
    SidebarColumn* openFolderColumn(std::optional<std::string> showing) override;
    void closeFolderColumn(std::optional<std::string> showing) override;
    bool isLastColumnPinned() const override;
    bool closeArticle() override;
    bool closeBrowser() override;
    virtual IdGroups pinGroups(LayoutClass layoutClass) const;
    virtual IdGroups unifiedNavigationBarGroups(LayoutClass layoutClass) const;
    virtual IdGroups unifiedToolbarGroups(LayoutClass layoutClass) const;
    virtual void layoutClassDidChange();
    // Nothing here: the concrete root decides the class from its width.
    virtual void updateLayoutClass() {}
    virtual void apply(const std::shared_ptr<corekit::Appearance>& appearance);

    // The navigation's questions. The group getters recompute the class first, so every layout pass follows the
    // window's width.
    IdGroups pinGroups() const override;
    IdGroups unifiedNavigationBarGroups() const override;
    IdGroups unifiedToolbarGroups() const override;
    void willAppear(bool animated) override;
    void didAppear(bool animated) override;
    void moveLeft() override;
    void moveRight() override;
    Child viewControllerBefore(const Child& child) const override;
    Child viewControllerAfter(const Child& child) const override;
    void notifyWillPin(const Child& child) override;
    void notifyDidPin(const Child& child) override;
    Child pinTarget(const Child& child, int level) const override;
    Child effectivePinnedViewController() const override;
    void stateDidChange() override;
    // A removal that an insertion of the same column cancelled leaves the column where it is.

    // The same questions by column id, for the lists.
    std::string listPinTarget() const override;
    bool isListPinned() const override;
    std::optional<std::string> pinTargetId(std::string_view id, int level) const override;
    std::optional<std::string> effectivePinnedColumnId() const override;

    // Puts the column right after `after` (when it is not on the stack yet), sliding it in when the room right of
    // `after` allows, then pins `pinning`, else the column.
    void insertColumn(const Child& column, const Child& after, Child pinning);

    void viewDidLoad() override;

protected:
    void setLayoutClass(LayoutClass layoutClass) { m_layoutClass = layoutClass; }
    // The concrete root's view of the class change: store, then tell.
    void changeLayoutClass(LayoutClass layoutClass);

private:
    friend class Restoration;

    bool m_didSetup = false;
    bool m_hasFolderColumn = false;
    Child m_users;
    Child m_streams;
    Child m_items;
    Child m_article;
    Child m_browser;
    AppLayout m_appLayout = AppLayout::Automatic;
    LayoutClass m_layoutClass = LayoutClass::Small;
    std::shared_ptr<corekit::CoreKitView> m_restoreOverlay;
    ObserverToken m_filterObserver, m_userObserver, m_streamObserver, m_itemObserver;
    std::function<void()> m_readyHandler;
    bool m_isReady = false;

    std::shared_ptr<const ColumnFactory> m_factory;
    Restoration m_restoration;
    platform::NotificationCenter::Observation m_classicObservation;

    std::weak_ptr<RootColumnsBase> weakRoot();
    // The group getters run on every layout pass, on a const navigation.
    void refreshLayoutClass() const;
    // The column by id among the children; none when it is not on the stack.
    Child onStack(std::string_view id) const;
    Child columnBeforeItems() const;
    void pinId(std::string_view id, bool animated);
    void registerStateObservers();
    template <typename Call> void forwardToColumns(const Call& call);
    void becomeReady();
};

} // namespace tarvel::app
