#include "app/ColumnFactory.h"

#include "app/PlaceholderColumn.h"
#include "app/ScreenPresenter.h"
#include "lists/AccountsController.h"
#include "lists/SidebarController.h"
#include "lists/SidebarServices.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/gtk/Pasteboard.h"
#include "setup/editors/EditorPresentation.h"

namespace tarvel::app {
namespace {

// The desktop's clipboard for the sidebar's add-link item.
class DesktopClipboard final : public lists::Clipboard {
public:
    void readString(std::function<void(std::optional<std::string>)> completion) override {
        ui::Pasteboard::general().readString(std::move(completion));
    }
};

} // namespace

const std::shared_ptr<ColumnFactory>& ColumnFactory::shared() {
    static const auto factory = [] {
        auto made = std::make_shared<ColumnFactory>();
        if (!lists::SetupPresenter::shared())
            lists::SetupPresenter::setShared(std::make_shared<ScreenPresenter>());
        if (!lists::SidebarServices::installed().clipboard)
            lists::SidebarServices::install({.subscriptionEditor = setup::presentSubscriptionEditor,
                                             .folderEditor = setup::presentFolderEditor,
                                             .clipboard = std::make_shared<DesktopClipboard>()});
        made->setMaker("users", [] { return lists::AccountsController::create(); });
        made->setMaker("streams", [] { return lists::SidebarController::create("streams"); });
        made->setMaker("folder", [] { return lists::SidebarController::create("folder"); });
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
