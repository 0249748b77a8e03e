#include "setup/AddSubscriptionController_Users.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/CoreImageView.h"
#include "corekit/base/Fonts.h"
#include "corekit/navigation/CoreBarItem_TitleView.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "preferences/accounts/AccountCell.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"

namespace tarvel::setup {

using platform::localizedString;

using corekit::nav::CoreBarItem;
using corekit::tables::CoreTableView;

namespace {
constexpr const char* kCellIdentifier = "cell";
}

AddSubscriptionController::Users::Users(std::vector<std::string> userIds, std::optional<std::string> url)
    : m_userIds(std::move(userIds)), m_url(std::move(url)) {
}

void AddSubscriptionController::Users::viewDidLoad() {
    TableColumn::viewDidLoad();
    auto table = tableView();
    table->setSpacingTop(70);
    table->setPullToCloseEnabled(true);
    setHasToolbar(false);
    setNavigationBarItemIdentifiers({"close.*", "title.users", "dummy.users"});
    table->registerCell<lists::AccountCell>(kCellIdentifier);
}

std::int64_t AddSubscriptionController::Users::numberOfRowsInSection(CoreTableView&, std::int64_t) {
    return static_cast<std::int64_t>(m_userIds.size());
}

std::shared_ptr<corekit::tables::CoreTableViewCell>
AddSubscriptionController::Users::cellForRowAt(CoreTableView& table, corekit::tables::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<lists::AccountCell>(table.dequeueReusableCell(kCellIdentifier));
    const auto& userId = m_userIds.at(static_cast<std::size_t>(indexPathRow(indexPath)));
    cell->setUseUserNameAsText(true);
    cell->setUserId(userId);
    auto user = Store::realm()->object<User>(userId);
    auto service = user ? user->service() : nullptr;
    cell->setImageName(service ? std::optional<std::string>("Service" + service->id()) : std::nullopt);
    return cell;
}

std::optional<double> AddSubscriptionController::Users::heightForRowAt(CoreTableView&, corekit::tables::IndexPath) {
    const auto title = corekit::fonts::cellTitle();
    const auto body = corekit::fonts::bodyRegular();
    const double h = 2 * std::ceil((title->pointSize() * 2.4 + body->lineHeight()) / 2);
    return std::max(h, 60.0);
}

bool AddSubscriptionController::Users::didSelectRowAt(CoreTableView&, corekit::tables::IndexPath indexPath) {
    const auto row = indexPathRow(indexPath);
    if (row < 0 || static_cast<std::size_t>(row) >= m_userIds.size())
        return true;
    if (auto flow = std::dynamic_pointer_cast<AddSubscriptionController>(parent()))
        flow->showSearch(m_userIds[static_cast<std::size_t>(row)], m_url);
    return true;
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Users::itemWithIdentifier(const std::string& identifier) {
    if (identifier != "title.users")
        return nullptr;
    auto item = CoreBarItem::TitleView::create(identifier, 45, true);
    item->setTitle(localizedString("Select Account…"));
    item->applyTitle();
    if (auto picture = std::dynamic_pointer_cast<corekit::CoreImageView>(item->pictureView()))
        picture->setImage(ui::Image::named("User"));
    return item;
}

bool AddSubscriptionController::Users::performActionForItem(CoreBarItem& item, const std::any&) {
    auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(parent());
    if (item.identifier() != "close.*" || !navigation || !navigation->isPinned(id()))
        return false;
    corekit::dismissFromPresenter(*this);
    return true;
}

} // namespace tarvel::setup
