#include "app/shell/Wiring.h"

#include <gdk/gdk.h>

#include "app/AppearanceSwitcher.h"
#include "app/BrowserViewController.h"
#include "app/ColumnFactory.h"
#include "app/DesktopSharing.h"
#include "app/MainMenus.h"
#include "app/RootColumnsBase.h"
#include "app/UrlRouter.h"
#include "app/shell/StoreAlertDialog.h"
#include "appcore/AppState.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/Flags.h"
#include "appcore/LaunchSetup.h"
#include "appcore/SidebarColumn.h"
#include "appcore/WidgetData.h"
#include "article/ArticlePaneSheets.h"
#include "article/Reader_ReadablePage.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/tables/CoreTableView.h"
#include "feeds/ServiceLocal.h"
#include "lists/SidebarController.h"
#include "lists/SidebarIcons.h"
#include "lists/SidebarSiteIcons.h"
#include "lists/SnapshotCache.h"
#include "platform/support/Monitor.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/AnimationSetting.h"
#include "platform/ui/gtk/ContextMenu.h"
#include "preferences/PrefReadingAidViewController.h"
#include "preferences/PrefReadingViewController.h"
#include "preferences/PrefServicesViewController.h"
#include "preferences/accounts/UserReadabilitySettingsViewController.h"
#include "preferences/accounts/UserSettingsForm.h"
#include "preferences/accounts/forms/AccountForms.h"
#include "services/cloudrecords/CloudAlerts.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/cloudrecords/SyncingCaption.h"
#include "services/common/ArticleTextObserver.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/fever/ServiceFever.h"
#include "services/greader/ReaderServices.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/readlater/ServiceReadLater.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/reddit/ServiceReddit.h"
#include "services/twitter/ServiceTwitter.h"
#include "setup/editors/AddTagOnSaveController.h"
#include "setup/editors/EditTagController.h"
#include "setup/signin/OAuthSignInScreen.h"
#include "store/ConnectorHooks.h"
#include "store/Store.h"
#include "store/User_Accounts.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/SyncEnvironment.h"
#include "web/CoreBrowserPageController.h"
#include "web/SiteIconCache.h"

namespace tarvel::app {
namespace {

void registerAccountClasses() {
    ServiceLocal::registerClass();
    ServiceFeedly::registerClass();
    ServiceFeedbin::registerClass();
    ServiceNewsBlur::registerClass();
    services::fever::ServiceFever::registerClass();
    ServiceFeedWrangler::registerClass();
    services::greader::registerReaderServices();
    services::ServiceCloud::registerClass();
    services::ServiceReadLater::registerClass();
    services::pocket::ServicePocket::registerClass();
    services::instapaper::ServiceInstapaper::registerClass();
    ServiceReddit::registerClass();
    ServiceReddit::installFeedRoute(); // else a subscribed listing is fetched as a plain web page
    ServiceTwitter::registerClass();
    ServiceTwitter::installFeedRoute();     // else a subscribed timeline is fetched as a plain web page
    services::registerOAuthSignInScreens(); // the page screens replace the logic's own entries
}

// Starts from what is installed: the sync engine's own hooks (whether an account may mark its articles read) stay.
void installConnectorHooks() {
    auto hooks = ConnectorHooks::current();
    hooks.isSyncing = [](const User& user) {
        auto connector = userConnector(user);
        return connector && connector->syncer() && connector->syncer()->isSyncing();
    };
    hooks.sectionTitle = [](std::string_view streamClass) -> std::optional<std::string> {
        auto connector = ServiceConnector::currentConnector();
        return connector ? connector->sectionTitle(streamClass) : std::nullopt;
    };
    hooks.sync = [](const User& user) {
        if (auto connector = userConnector(user))
            (void)connector->sync({});
    };
    hooks.launchSyncsStarted = [] { return didStartLaunchSyncs.load(); };
    ConnectorHooks::install(std::move(hooks));
}

void installSyncEnvironment() {
    SyncEnvironment environment;
    environment.currentUserId = [] { return AppState::shared().userId(); };
    environment.currentItemId = [] { return AppState::shared().itemId(); };
    environment.isPurgeScheduled = [] { return Store::isPurging(); };
    environment.purgeDeleted = [] { Store::purgeDeleted(); };
    environment.fetchIcon = [](const std::string& link) { web::SiteIconCache::shared().fetch(link, false); };
    environment.refreshWidgets = [] { WidgetData::update(); };
    SyncEnvironment::install(std::move(environment));
    LaunchSetup::setIconFetcher(
        [](const std::string& link, bool force) { web::SiteIconCache::shared().fetch(link, force); });
}

// The reading pane's sheets come from the preferences and the editors above it.
void installArticlePaneSheets() {
    auto sheets = ArticlePaneSheets::installed();
    sheets.readingPreferences = [] { return std::make_shared<prefs::PrefReadingViewController>(true); };
    sheets.readingAidPreferences = [] { return std::make_shared<prefs::PrefReadingAidViewController>(); };
    sheets.readerViewFeeds = [](std::shared_ptr<User> user, std::optional<std::string> stickyStreamId) {
        auto form = std::make_shared<accounts::UserReadabilitySettingsViewController>(std::move(user));
        form->stickyStreamId = std::move(stickyStreamId);
        return form;
    };
    sheets.tagEditor = [](ui::ViewController& from, std::shared_ptr<ui::View> anchor, const std::string& itemId) {
        setup::presentTagEditor(from, std::move(anchor), itemId);
    };
    ArticlePaneSheets::install(std::move(sheets));
}

// What the accounts below the interface ask of the window, answered by its root once there is one.
void installRootHooks() {
    User::Accounts::setLayoutHandler([] {
        if (auto* root = currentRoot())
            root->layout(); // the bars read their items again: a read-later account came or went
    });
}

// A Services row's sign-in opens in the Preferences window's column; else it would go over the main window, behind
// the Preferences window.
void installServicesSignInColumn() {
    prefs::PrefServicesViewController::setSignInColumn(
        [](const std::shared_ptr<ServiceConnectorAuthenticating>& screen)
            -> std::shared_ptr<corekit::nav::CoreSizeableViewController> {
            const auto page = std::dynamic_pointer_cast<services::OAuthSignInScreen>(screen);
            return page ? page->makePage() : nullptr;
        });
}

} // namespace

void Wiring::install() const {
    // Every spring runs on the frame clock: without it nothing the program presents would ever come in.
    corekit::anim::DisplayLinkManager::shared().setSource(&ui::DisplayLinkSource::shared());
    // With the desktop's animations off, every spring ends in its first frame, as the toolkit's own widgets do.
    ui::followDesktopAnimations(
        [](bool enabled) { corekit::anim::DisplayLinkManager::shared().setAnimationsEnabled(enabled); });
    // Without a presenter a right-click on a row shows nothing: the rows' commands live only in their menus.
    corekit::tables::CoreTableView::setContextMenuPresenter(
        [](const std::shared_ptr<ui::Menu>& menu, const ui::Event& event, ui::View& view,
           std::function<void()> closed) { return ui::popUpContextMenu(menu, event, view, std::move(closed)); });
    // The display's launch context carries the activation token that brings a browser forward; a link opened in the
    // background goes without one.
    setForegroundLaunchContext([]() -> GAppLaunchContext* {
        GdkDisplay* display = gdk_display_get_default();
        return display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    });
    Store::setAlertPresenter(std::make_shared<StoreAlertDialog>());
    registerAccountClasses();
    // Registering a class installs these too, for the tests that register their own; the program says so here.
    ServiceConnector::installAccountConnectors();
    installConnectorHooks();
    installSyncEnvironment();
    Reader::installReadablePageFetch();
    web::SiteIconCache::installTwitterUserLookup(&ServiceTwitter::firstAccountAvatar);
    lists::SnapshotCache::install();
    services::setArticleTextObserver([](const Item& item) { lists::SnapshotCache::shared()->refreshObject(item); });
    services::SyncingCaption::setUpdateHandler(&lists::SidebarController::refreshSyncingCaptions);
    lists::SidebarIcons::install(lists::SidebarSiteIcons::create());
    setup::installReadLaterTagChooser();
    installArticlePaneSheets();
    installServicesSignInColumn();
    accounts::UserSettingsForm::setFileChooser(makeDesktopFileChooser());
    accounts::registerAccountForms();
    services::CloudAlerts::setNotEnoughStorageHandler([] { forms::CoreAlert::showNotEnoughStorage(); });
    User::Accounts::installSettingsLookup(); // else every account reads the settings of no service
    installRootHooks();
    installColumnServices();
    installDesktopSharing();
    installBrowserColumn();
    // The program's own links a user clicks in the browser column go where links from outside go.
    web::setAppURLRouter([](const std::string& url) { UrlRouter::shared().route(url); });
}

} // namespace tarvel::app
