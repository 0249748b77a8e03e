#include "app/ColumnFactory.h"

#include "app/PlaceholderColumn.h"
#include "app/ScreenPresenter.h"
#include "app/core/RootAccess.h"
#include "lists/AccountsController.h"
#include "lists/ArticleListController.h"
#include "lists/SidebarController.h"
#include "platform/ui/MainThread.h"
#include "setup/PasswordSignInPresenter.h"

namespace tarvel::app {

const std::shared_ptr<ColumnFactory>& ColumnFactory::shared() {
    static const auto factory = [] {
        auto made = std::make_shared<ColumnFactory>();
        if (!lists::SetupPresenter::shared())
            lists::SetupPresenter::setShared(std::make_shared<ScreenPresenter>());
        if (!ServiceConnectorSignInPresenter::installed())
            ServiceConnectorSignInPresenter::install(
                std::make_shared<setup::PasswordSignInPresenter>([]() -> std::shared_ptr<ui::ViewController> {
                    auto* root = dynamic_cast<ui::ViewController*>(RootAccess::current());
                    return root ? std::static_pointer_cast<ui::ViewController>(root->shared_from_this()) : nullptr;
                }));
        made->setMaker("users", [] { return lists::AccountsController::create(); });
        made->setMaker("streams", [] { return lists::SidebarController::create("streams"); });
        made->setMaker("folder", [] { return lists::SidebarController::create("folder"); });
        made->setMaker("items", [] { return lists::ArticleListController::create(); });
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
