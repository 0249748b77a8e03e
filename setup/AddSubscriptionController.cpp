/*
 * Builds the modal flow that adds subscriptions, opening on a search page when given a connector
 * and on an account picker when given a list of ids. The two create() functions just store the
 * first page; viewDidLoad() puts it into the navigation. From the picker, showSearch() turns the
 * picked id into a connector and pushes a search page for it. addSubscription() and
 * importSubscriptions() present the flow from another controller. Accounts travel between these
 * steps as ids and are read from the store again where they are needed.
 */
#include "setup/AddSubscriptionController.h"

#include <algorithm>
#include <cmath>

#include "appcore/SetupPresenter.h"
#include "corekit/base/Fonts.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Monitor.h"
#include "setup/AddSubscriptionController_Page.h"
#include "setup/AddSubscriptionController_Search.h"
#include "setup/AddSubscriptionController_Users.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {

using platform::localizedString;

namespace {

// A form 24 body sizes wide and as tall, 1.35 times as tall when the four source rows are shown, under the bar.
ui::Size preferredSize(const ServiceConnector& connector) {
    const double p = corekit::fonts::bodyMedium()->pointSize();
    const double k = connector.supportsSocialSources() ? 1.35 : 1.0;
    // With a body size of 13 the form is 312 wide; with the source rows it is 421.2 plus the
    // header height tall, and the sum is rounded down.
    return {p * 24, std::floor(k * p * 24 + corekit::nav::CoreBarItem::Title::regularHeaderHeightShort())};
}

// The lookup runs under the connectors' lock, so callers must not already rely on a connector
// found outside it.
std::shared_ptr<ServiceConnector> connectorOf(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

} // namespace

std::shared_ptr<AddSubscriptionController>
AddSubscriptionController::create(std::shared_ptr<ServiceConnector> connector, std::optional<std::string> url) {
    auto flow = std::make_shared<AddSubscriptionController>();
    // The search page takes a copy of the connector and the size reads it, so both come before the
    // move into m_connector below.
    flow->m_searchController = std::make_shared<Search>(connector, std::move(url), Reader::FeedSource::rss);
    flow->setPreferredContentSize(preferredSize(*connector));
    flow->m_connector = std::move(connector);
    return flow;
}

std::shared_ptr<AddSubscriptionController> AddSubscriptionController::create(std::vector<std::string> userIds,
                                                                             std::optional<std::string> url) {
    auto flow = std::make_shared<AddSubscriptionController>();
    flow->m_usersController = std::make_shared<Users>(std::move(userIds), std::move(url));
    return flow;
}

void AddSubscriptionController::viewDidLoad() {
    ModalCancellablePushPop::viewDidLoad();
    // Each create() sets one of the two pages, so one branch applies. A search page made later by
    // showSearch() is pushed there, not here.
    if (m_usersController)
        setViewControllers({m_usersController});
    else if (m_searchController)
        setViewControllers({m_searchController->column()});
    layout();
}

void AddSubscriptionController::showSearch(const std::string& userId, std::optional<std::string> url) {
    auto user = Store::realm()->object<User>(userId);
    if (!user)
        return; // the account went while the picker was open
    m_connector = connectorOf(*user);
    m_searchController = std::make_shared<Search>(m_connector, std::move(url), Reader::FeedSource::rss);
    push(m_searchController->column(), true);
}

std::vector<std::string> AddSubscriptionController::subscribingAccountIds() {
    struct Account {
        std::string id;
        std::int64_t serviceType;
        std::string title;
    };
    std::vector<Account> accounts;
    auto database = Store::realm();
    for (const auto& user : database->objects<User>()) {
        auto service = user->service();
        if (user->deleted() || !service || service->id() == "Reddit" || service->id() == "Twitter")
            continue;
        if (auto connector = connectorOf(*user); connector && connector->canSubscribe())
            accounts.push_back({user->id(), service->serviceType(), user->title()});
    }
    // Lower service types come first, then titles in plain string order: (2, "B"), (1, "Z"), (2,
    // "A") becomes Z, A, B. Accounts equal in both keep the store's order.
    std::stable_sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) {
        return a.serviceType != b.serviceType ? a.serviceType < b.serviceType : a.title < b.title;
    });
    std::vector<std::string> ids;
    for (const auto& account : accounts)
        ids.push_back(account.id);
    return ids;
}

void AddSubscriptionController::addSubscription(ui::ViewController& from, std::string url) {
    const auto ids = subscribingAccountIds();
    if (ids.empty()) {
        // Held weakly while the alert is open, so that a controller closed in the meantime is let
        // go and the answer then does nothing.
        std::weak_ptr<ui::ViewController> weak = std::dynamic_pointer_cast<ui::ViewController>(from.shared_from_this());
        forms::CoreAlert::show(
            std::nullopt, localizedString("You first have to create an account before you can add subscriptions."),
            localizedString("Note: Read later and Fever API accounts don't support adding subscriptions."),
            localizedString("Add Account…"), localizedString("Cancel"), [weak](bool addAccount) {
                auto presenter = lists::SetupPresenter::shared();
                if (auto controller = weak.lock(); controller && addAccount && presenter)
                    presenter->presentAccountSetup(*controller);
            });
        return;
    }
    std::shared_ptr<AddSubscriptionController> flow;
    if (ids.size() == 1) {
        auto user = Store::realm()->object<User>(ids.front());
        flow = create(connectorOf(*user), std::move(url));
    } else {
        flow = create(ids, std::move(url));
    }
    corekit::present(from, flow, true);
}

void AddSubscriptionController::importSubscriptions(ui::ViewController& from,
                                                    std::shared_ptr<ServiceConnector> connector) {
    if (!connector || !connector->canImportOPML())
        return;
    // Without an address the search page starts no search of its own, which would compete with the
    // import.
    auto flow = create(std::move(connector), std::nullopt);
    // Asked for before presenting, because the search page looks at the request when it appears.
    flow->m_searchController->importOnAppear();
    corekit::present(from, flow, true);
}

} // namespace tarvel::setup
