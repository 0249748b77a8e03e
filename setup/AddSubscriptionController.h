#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/navigation/CoreNavigationViewController_PushPop.h"

namespace tarvel {
class ServiceConnector;
namespace ui {
class ViewController;
}
} // namespace tarvel

namespace tarvel::setup {

// The modal flow that adds subscriptions to one account: the account picker when several accounts qualify, then
// the search page, which pushes the discovered feeds, the optional folder choice and the progress page. Escape
// closes it from any page. Nothing is written to the store here; the connector does the subscribing. Thread: main.
class AddSubscriptionController final : public corekit::nav::CoreNavigationViewController::ModalCancellablePushPop {
public:
    class Page;
    class Users;
    class Search;
    class Select;
    class Folders;
    class Subscribing;
    class Importing;

    // Opens on the search page for the account's connector, the address (if any) in its field.
    static std::shared_ptr<AddSubscriptionController> create(std::shared_ptr<ServiceConnector> connector,
                                                             std::optional<std::string> url);
    // Opens on the account picker listing these accounts in this order.
    static std::shared_ptr<AddSubscriptionController> create(std::vector<std::string> userIds,
                                                             std::optional<std::string> url);

    // The accounts a subscribe address may go to: not deleted, neither Reddit nor Twitter, by service type and then
    // title, of those whose connector can subscribe. Thread: main.
    static std::vector<std::string> subscribingAccountIds();
    // The subscribe address's way in: the alert offering "Add Account…" without an account, the search page with
    // one, the picker with more, presented from the controller.
    static void addSubscription(ui::ViewController& from, std::string url);
    // The Subscriptions menu's import: the flow on the account's search page, its OPML import started at once; a
    // cancelled file choice closes the flow again.
    static void importSubscriptions(ui::ViewController& from, std::shared_ptr<ServiceConnector> connector);

    const std::shared_ptr<ServiceConnector>& connector() const { return m_connector; }
    const std::shared_ptr<Search>& searchController() const { return m_searchController; }
    const std::shared_ptr<Users>& usersController() const { return m_usersController; }

    // Replaces the search page (and the connector) with one for this account and pushes it.
    void showSearch(const std::string& userId, std::optional<std::string> url);

    void viewDidLoad() override;

private:
    std::shared_ptr<ServiceConnector> m_connector;
    std::shared_ptr<Search> m_searchController;
    std::shared_ptr<Users> m_usersController;
};

} // namespace tarvel::setup
