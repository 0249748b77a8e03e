#include "app/ColumnFactory.h"

#include "app/PlaceholderColumn.h"
#include "app/ScreenPresenter.h"
#include "appcore/AddSubscriptionFlow.h"
#include "appcore/RootAccess.h"
#include "article/ArticleViewController.h"
#include "corekit/windows/Presentation.h"
#include "lists/AccountsController.h"
#include "lists/ArticleListController.h"
#include "lists/SidebarController.h"
#include "lists/SidebarServices.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/gtk/Pasteboard.h"
#include "setup/AddSubscriptionController.h"
#include "setup/PasswordSignInPresenter.h"
#include "setup/editors/EditorPresentation.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

// The desktop's clipboard for the sidebar's add-link item.
class DesktopClipboard final : public lists::Clipboard {
public:
    void readString(std::function<void(std::optional<std::string>)> completion) override {
        ui::Pasteboard::general().readString(std::move(completion));
    }
};

// The sidebar's add commands open the subscription flow: one account on its search page, several on the choice.
void presentAddSubscription(ui::ViewController& from, const std::vector<std::string>& userIds,
                            const std::optional<std::string>& url) {
    std::shared_ptr<setup::AddSubscriptionController> flow;
    if (userIds.size() == 1) {
        const auto user = Store::realm()->object<User>(userIds.front());
        if (!user)
            return;
        const auto connector =
            synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*user); });
        flow = setup::AddSubscriptionController::create(connector, url);
    } else if (!userIds.empty()) {
        flow = setup::AddSubscriptionController::create(userIds, url);
    }
    if (flow)
        corekit::present(from, flow, true);
}

} // namespace

void installColumnServices() {
    lists::SetupPresenter::setShared(std::make_shared<ScreenPresenter>());
    ServiceConnectorSignInPresenter::install(
        std::make_shared<setup::PasswordSignInPresenter>([]() -> std::shared_ptr<ui::ViewController> {
            auto* root = dynamic_cast<ui::ViewController*>(RootAccess::current());
            return root ? std::static_pointer_cast<ui::ViewController>(root->shared_from_this()) : nullptr;
        }));
    lists::SidebarServices::install({.subscriptionEditor = setup::presentSubscriptionEditor,
                                     .folderEditor = setup::presentFolderEditor,
                                     .clipboard = std::make_shared<DesktopClipboard>()});
    setAddSubscriptionPresenter(presentAddSubscription);
}

const std::shared_ptr<ColumnFactory>& ColumnFactory::shared() {
    static const auto factory = [] {
        auto made = std::make_shared<ColumnFactory>();
        made->setMaker("users", [] { return lists::AccountsController::create(); });
        made->setMaker("streams", [] { return lists::SidebarController::create("streams"); });
        made->setMaker("folder", [] { return lists::SidebarController::create("folder"); });
        made->setMaker("items", [] { return lists::ArticleListController::create(); });
        made->setMaker("article", [] { return ArticleViewController::create(); });
        return made;
    }();
    return factory;
}

void ColumnFactory::setMaker(std::string id, Maker maker) {
    TARVEL_UI_ASSERT_MAIN();
    m_makers[std::move(id)] = std::move(maker);
}

ColumnFactory::Column ColumnFactory::make(std::string_view id) const {
    TARVEL_UI_ASSERT_MAIN();
    if (const auto maker = m_makers.find(id); maker != m_makers.end() && maker->second)
        if (auto column = maker->second())
            return column;
    return PlaceholderColumn::create(std::string(id));
}

} // namespace tarvel::app
