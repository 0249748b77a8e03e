/*
 * Lists the services an account can be added for and leads from a chosen row to its sign-in.
 * didSelectRowAt hands the row's service id to openService, which creates a local account, starts
 * a service's own sign-in, asks for application keys, shows an alert or pushes a sign-in screen.
 * Successful outcomes meet in signInDidFinish, which pushes the new account's settings page. Rows
 * come from m_source, replaced whole by loadSource when the single-account services change.
 * m_hasTarvel4Installed is set once, before the first load, and decides whether the first row is
 * the import. Pages can be pushed only while the list is inside a navigation controller.
 */
#include "setup/UserSetup_ServicesController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gio/gio.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "corekit/windows/Presentation.h"
#include "feeds/ServiceLocal.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"
#include "preferences/accounts/ServiceKeysForm.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/readlater/ServiceReadLater.h"
#include "setup/AccountSetupFormColumn.h"
#include "setup/PasswordSignInForm.h"
#include "setup/UserSetup_ImportController.h"
#include "setup/signin/OAuthSignInScreen.h"
#include "store/Store.h"
#include "store/User_Accounts.h"
#include "store/User_Defaults.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorBaseAuthController.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::setup {

using corekit::tables::CoreTableView;
using ServicesController = UserSetup::ServicesController;
using ImportController = UserSetup::ImportController;

namespace {

constexpr std::string_view kCellIdentifier = "cell";
constexpr std::string_view kHeaderIdentifier = "header";
constexpr std::string_view kTitleItem = "title.setup";

// Handed out by reference, so the setter and findsPreviousVersion share one function. Empty means
// that the desktop is asked.
std::function<bool()>& previousVersionLookup() {
    static std::function<bool()> lookup; // main
    return lookup;
}

// A user-name and password screen goes in its form; other kinds have no screen in this program yet.
bool pushSignInScreen(ServicesController& list, std::shared_ptr<ServiceConnectorAuthenticating> screen) {
    // An OAuth screen makes its own page, which is pushed as it is; the password form further down
    // has to be wrapped in a column first.
    if (auto oauth = std::dynamic_pointer_cast<services::OAuthSignInScreen>(screen))
        return list.push(oauth->makePage());
    auto password = std::dynamic_pointer_cast<ServiceConnectorBaseAuthController>(screen);
    if (!password) {
        // The list simply stays as it is after this, since openService does not use the result.
        logLine("setup: no screen for this kind of sign-in");
        return false;
    }
    return list.push(AccountSetupFormColumn::create(PasswordSignInForm::create(std::move(password))));
}

// Grows with the caption font and is cut to whole points: a size of 11 gives 27.5 and so 27.
double captionGap() {
    return std::floor(2.5 * corekit::fonts::preferredFont("caption1")->pointSize());
}

} // namespace

// --- rows ---

ui::Color ServicesController::Header::titleColor() const {
    // Scales the theme's alpha instead of replacing it, so a title colour at 0.8 ends up at 0.4
    // and a translucent theme stays in proportion.
    const auto color = face()->header.title;
    return color.withAlpha(color.alpha() * 0.5);
}

// --- the list ---

std::shared_ptr<ServicesController> ServicesController::create() {
    return std::make_shared<ServicesController>();
}

// There is no source when the view never loaded.
ServicesController::~ServicesController() {
    if (m_source)
        m_source->invalidate();
}

std::shared_ptr<ServicesController> ServicesController::self() {
    return std::dynamic_pointer_cast<ServicesController>(shared_from_this());
}

// A lookup set from outside takes precedence. Otherwise the previous version counts as present
// when some application is the default handler for its export scheme, whatever that application is
// called.
bool ServicesController::findsPreviousVersion() {
    if (const auto& lookup = previousVersionLookup())
        return lookup();
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("tarvel4export");
    if (!handler)
        return false;
    // GIO hands the caller a reference of its own, which would leak if it were not given back;
    // only the handler's existence matters here.
    g_object_unref(handler);
    return true;
}

// Has to be set before the view loads, because viewDidLoad asks once and keeps the answer.
void ServicesController::setPreviousVersionLookup(std::function<bool()> lookup) {
    previousVersionLookup() = std::move(lookup);
}

void ServicesController::viewDidLoad() {
    TableColumn::viewDidLoad();
    // Must precede loadSource, which builds the sections from this flag. It is not asked again
    // later, so isImportRow and the header heights keep agreeing with the rows.
    m_hasTarvel4Installed = findsPreviousVersion();
    auto table = tableView();
    table->setPullToCloseEnabled(true);
    // Cells and headers are dequeued by these identifiers, so both have to be registered before
    // the table asks for its first row.
    table->registerCell<Cell>(std::string(kCellIdentifier));
    table->registerHeaderFooter<Header>(std::string(kHeaderIdentifier));
    table->setSpacingTop(corekit::nav::CoreBarItem::Title::regularHeaderHeightShort());
    setHasToolbar(false);
    loadSource();
    // The observation is a member of the list; a strong capture in its block would keep the list
    // alive through itself.
    std::weak_ptr<ServicesController> weak = self();
    m_accountsObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSingleAccountServicesDidChangeNotification), [weak](const platform::Notification&) {
            auto list = weak.lock();
            if (!list)
                return;
            // The source filters the single-account services once, when it loads.
            list->loadSource();
            // Counts and cells are read from m_source, so the table starts afresh once the new
            // source is in; its old index paths may point at other services.
            list->tableView()->reloadData(false, 0);
        });
}

// Serves both the first load and later replacements. The old source is invalidated before it is
// dropped, and the new one reports its changes to this list.
void ServicesController::loadSource() {
    if (m_source)
        m_source->invalidate();
    m_source = Source::create(m_hasTarvel4Installed);
    m_source->setDelegate(std::static_pointer_cast<StoreDataSourceDelegate<Source::Generic>>(self()));
}

// Takes the number a section carries as its name, with -1 for the import. The first two titles are
// shown as written, the others are translated, and an unlisted type gets an empty title.
std::string ServicesController::sectionTitle(std::int64_t serviceType) {
    switch (serviceType) {
    case -1:
        return "Tarvel 4";
    case 0:
        return "Cloud Sync";
    case 1:
        return platform::localizedString("Local");
    case 2:
        return platform::localizedString("Read Later Services");
    case 3:
        return platform::localizedString("Services");
    case 4:
        return platform::localizedString("Self-Hosted");
    case 5:
        return platform::localizedString("Social");
    default:
        return {};
    }
}

// Without the previous version the same position holds an ordinary service, so the flag has to be
// tested along with the index path.
bool ServicesController::isImportRow(IndexPath indexPath) const {
    return m_hasTarvel4Installed && indexPathSection(indexPath) == 0 && indexPathRow(indexPath) == 0;
}

// --- bar ---

std::vector<std::string> ServicesController::navigationBarItemIdentifiers() const {
    const auto navigation = corekit::nav::navigationViewController(*this);
    // The check avoids asking for a view that has not been loaded; the cast is needed because this
    // method is const.
    const auto window = isViewLoaded() ? const_cast<ServicesController*>(this)->view()->window() : nullptr;
    const bool first =
        navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this;
    // Only the first column of an overlay window offers the close item. Elsewhere a dummy stands
    // in its place, so the title is the second of three items in both cases.
    if (first && dynamic_cast<corekit::CoreWindow::Overlay*>(window.get()))
        return {"close.*", std::string(kTitleItem), "dummy2"};
    return {"dummy1", std::string(kTitleItem), "dummy2"};
}

std::shared_ptr<corekit::nav::CoreBarItem> ServicesController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kTitleItem)
        return nullptr;
    auto item =
        corekit::nav::CoreBarItem::Title::create(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regular);
    item->labels()->setTitle(platform::localizedString("Add Account\u2026"));
    // The navigation does not hand its columns' scroll views to their bar items yet; the title follows the list.
    item->setAssociatedScrollView(tableView());
    return item;
}

// False means that the item was not acted on, either because its identifier is another one or
// because this column is not the pinned one.
bool ServicesController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    const auto& identifier = item.identifier();
    if (identifier != "close.*" && identifier != "navback.*")
        return false;
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation || !navigation->isPinned(id()))
        return false;
    if (identifier == "navback.*") {
        navigation->navigateBack(true, nullptr);
        return true;
    }
    const auto window = view()->window();
    // A panel is a window of its own and closes itself; in another window the flow is dismissed
    // from whatever presented it.
    if (auto* panel = dynamic_cast<corekit::CorePanel*>(window.get()))
        panel->close();
    else
        corekit::dismissFromPresenter(*this);
    return true;
}

double ServicesController::navigationBarSeparatorVisiblity() const {
    if (!isViewLoaded())
        return 0;
    auto table = const_cast<ServicesController*>(this)->tableView();
    // How far the list has scrolled beyond its resting place. With bounds at 50, content at 0 and
    // a top spacing of 46 the offset is 4 and the separator 0.4 visible; from 10 on it is full,
    // and a list pulled down is clamped to 0.
    const double offset = table->bounds().minY() - table->contentRect().minY() - table->spacingTop();
    return std::clamp(offset * 0.1, 0.0, 1.0);
}

// Measured from the cells' left inset, so the title moves along if that inset changes.
double ServicesController::largeTitleLocation() const {
    return corekit::tables::CoreTableViewCell::defaultContentInsets().left + 49;
}

// Never refuses the pin; the call is used as the moment to clear the selection.
bool ServicesController::navigationControllerWillPin(corekit::nav::CoreNavigationViewController&,
                                                     const std::shared_ptr<corekit::nav::CoreSizeableViewController>&,
                                                     const Group& group) {
    deselectRowsWhenPinned(group);
    return true;
}

// --- data ---

void ServicesController::dataSource(Source::Generic&, const std::shared_ptr<Store::Changes>& changes) {
    // Null and empty change sets leave the table alone. A replaced source does not come this way,
    // it is followed by a full reload.
    if (!changes || changes->isEmpty())
        return;
    changes->apply(*tableView());
}

// Zero sections while there is no source. cellForRowAt and viewForHeaderInSection read m_source
// untested and rely on this.
std::optional<std::int64_t> ServicesController::numberOfSectionsIn(CoreTableView&) {
    return m_source ? static_cast<std::int64_t>(m_source->data()->sections.size()) : 0;
}

std::int64_t ServicesController::numberOfRowsInSection(CoreTableView&, std::int64_t section) {
    return m_source ? m_source->numberOfItems(section) : 0;
}

std::shared_ptr<corekit::tables::CoreTableViewCell> ServicesController::cellForRowAt(CoreTableView& table,
                                                                                     IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(std::string(kCellIdentifier)));
    // Cells are reused, so flag, title, text and image are all set on each pass; one left out
    // would show what an earlier row had.
    cell->showDeprecated = false;
    const auto& row = m_source->data()->object(indexPath);
    // The catalogue stores the services' English titles and links; the program's own ("Feeds", "On This Computer")
    // have translations, a service's name and address look up as themselves.
    cell->setTitle(platform::localizedString(row.title));
    cell->setText(platform::localizedString(row.text));
    if (isImportRow(indexPath)) {
        cell->setImageName("PrefAbout");
    } else {
        cell->setImageName(row.imageName);
        // Comes after the general setText because it replaces the service's usual line.
        if (ServiceClientKeys::needsRegistration(row.id)) {
            // Usable with the person's own keys, which the row leads to.
            cell->setText(platform::localizedString("Sign in with application keys of your own."));
        }
    }
    cell->invalidateDisplay();
    return cell;
}

std::optional<std::shared_ptr<ui::View>> ServicesController::viewForHeaderInSection(CoreTableView& table,
                                                                                    std::int64_t section) {
    auto header =
        std::dynamic_pointer_cast<Header>(table.dequeueReusableHeaderFooterView(std::string(kHeaderIdentifier)));
    // The answer is then an optional that holds a null view, which is not the same as an empty
    // optional.
    if (!header)
        return std::shared_ptr<ui::View>();
    header->prepareForReuse();
    const auto& sections = m_source->data()->sections;
    // A section past the end of the source's list falls back to type 0 instead of reading beyond
    // it.
    const auto type = section < static_cast<std::int64_t>(sections.size()) ? sections[section].name : 0;
    header->setTitle(sectionTitle(type));
    return std::static_pointer_cast<ui::View>(header);
}

// The import section stands at the very top without a gap. With a gap of 27 the headers are 0, 27,
// 27 and so on when the import is offered, and 27 throughout when it is not.
std::optional<double> ServicesController::heightForHeaderInSection(CoreTableView&, std::int64_t section) {
    return section == 0 && m_hasTarvel4Installed ? 0 : captionGap();
}

std::optional<double> ServicesController::heightForFooterInSection(CoreTableView&, std::int64_t) {
    return captionGap();
}

// Rounded up to an even number and never below 60. A 20 point title with a body line of 23 gives
// 48 + 23 = 71 and so 72; a 13 point title with 16 gives 47.2, then 48, and ends at 60.
std::optional<double> ServicesController::heightForRowAt(CoreTableView&, IndexPath) {
    const auto body = corekit::fonts::bodyRegular();
    const double lines =
        2.4 * corekit::fonts::cellTitle()->pointSize() + std::ceil(body->ascender() + body->descender());
    return std::max(60.0, 2 * std::ceil(lines / 2));
}

// --- choosing ---

bool ServicesController::didSelectRowAt(CoreTableView& table, IndexPath indexPath) {
    if (!m_source)
        return true;
    // Up and Down walk the rows (a screen reader speaks each); Return takes the one reached.
    if (table.selectingNext || table.selectingPrevious)
        return true;
    // Tested before the row's id is used, since this row leads to the import page and not to a
    // service.
    if (isImportRow(indexPath)) {
        push(AccountSetupFormColumn::create(ImportController::create()));
        return true;
    }
    openService(m_source->data()->object(indexPath).id);
    return true;
}

// Claims the key only while the table itself has the focus and a row is selected; otherwise false
// leaves it to others. The selected row then takes the same way as a click.
bool ServicesController::handleReturnKey() {
    auto table = tableView();
    const auto& rows = table->indexPathsForSelectedRows();
    if (rows.empty() || !view()->window() || view()->window()->firstResponder() != table)
        return false;
    return didSelectRowAt(*table, rows.front());
}

// Holds the list weakly, so a sign-in still under way does not keep a closed list alive. The error
// is not passed on, only success and the account id.
ServiceConnectorSignInCompletion ServicesController::completion() {
    std::weak_ptr<ServicesController> weak = self();
    return [weak](bool success, std::optional<std::string> userId, std::optional<Error>) {
        if (auto list = weak.lock())
            list->signInDidFinish(success, userId);
        // The list pushes the account's page after the screen; a failed screen stays for another attempt.
        return false;
    };
}

// The order of the cases matters: services with a way of their own are handled first, then those
// that need keys, and only what remains gets a registered sign-in screen. An id without a
// registered connector class does nothing.
void ServicesController::openService(const std::string& serviceId) {
    const auto className = std::string(ServiceConnector::kClassPrefix) + serviceId;
    if (!ServiceConnector::isRegisteredClass(className))
        return;
    if (serviceId == ServiceLocal::kServiceId) {
        std::weak_ptr<ServicesController> weak = self();
        // A local account needs no sign-in, so its creation goes straight on to the settings page.
        // If it fails, or the list has closed meanwhile, nothing is pushed.
        ServiceLocal::createAccount([weak](Result<std::string> userId) {
            if (auto list = weak.lock(); list && userId)
                list->signInDidFinish(true, *userId);
        });
        return;
    }
    if (serviceId == services::ServiceCloud::kServiceId) {
        services::ServiceCloud::makeAuthController(completion());
        return;
    }
    if (serviceId == services::ServiceReadLater::kServiceId) {
        services::ServiceReadLater::makeAuthController(completion());
        return;
    }
    // Without the program's keys the service refuses every sign-in: the person brings their own, then signs in.
    if (ServiceClientKeys::needsRegistration(serviceId)) {
        std::weak_ptr<ServicesController> weak = self();
        auto keys = accounts::ServiceKeysForm::create(serviceId, [weak, serviceId] {
            // Both are needed: the list may have closed while the keys were typed, or no longer be
            // in a navigation.
            const auto list = weak.lock();
            const auto navigation = list ? corekit::nav::navigationViewController(*list) : nullptr;
            if (!navigation)
                return;
            // Back to the list at once (an unanimated pin has no completion), whose sign-in then takes the keys'
            // place.
            navigation->navigateBack(false, nullptr);
            // Runs through all the checks again; with the keys now present it passes the
            // registration test and reaches the sign-in.
            list->openService(serviceId);
        });
        // Returns only if the form was really shown. Without a form or a navigation the code goes
        // on to the message about missing keys.
        if (keys && push(AccountSetupFormColumn::create(std::move(keys))))
            return;
    }
    if (const auto missing = ServiceClientKeys::missingKeysMessage(serviceId)) {
        logLine("setup: " + *missing);
        // The person sees the advice when the service has one, otherwise the same message that
        // went to the log.
        ServiceConnectorSignInPresenter::queueAlert(
            {.message = platform::localizedString("Sign-In Failed"),
             .info = ServiceClientKeys::missingKeysAdvice(serviceId).value_or(*missing),
             .ok = platform::localizedString("OK")});
        return;
    }
    // The screen's class is found by name: the connector's class name with "AuthController" added.
    // The completion leads its outcome back to signInDidFinish.
    auto screen =
        ServiceConnector::makeRegisteredAuthController(className + "AuthController", std::nullopt, completion());
    if (!screen)
        return;
    pushSignInScreen(*this, std::move(screen));
}

// False means that the list is in no navigation and nothing was shown, which openService uses to
// fall back from the keys form to an alert.
bool ServicesController::push(std::shared_ptr<corekit::nav::CoreSizeableViewController> column) {
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation)
        return false;
    navigation->push(column, true);
    return true;
}

// A failed sign-in changes nothing here, so the screen stays open.
void ServicesController::signInDidFinish(bool success, const std::optional<std::string>& userId) {
    if (!success)
        return;
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation)
        return;
    // A success that names no account has no settings page to show, so the flow just goes one step
    // back.
    if (!userId) {
        navigation->navigateBack(true, nullptr);
        return;
    }
    // Each connection reads the newest committed state, so the account written on the writer is seen here.
    auto page = std::make_shared<accounts::UserSettingsViewController>(*userId);
    // Both flags are set before the push, so the page has them by the time it is shown.
    page->forceBackButton = false;
    page->isNew = true;
    navigation->push(AccountSetupFormColumn::create(std::move(page)), true);
}

} // namespace tarvel::setup
