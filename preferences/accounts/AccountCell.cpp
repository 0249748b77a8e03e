/*
 * Shows one account as a table row and keeps its words current. The account observer and the
 * filter observer both end in update(), which reads the account, picks a status line and hands the
 * texts to the base cell. setUserId() replaces the account observer, while the filter observer
 * starts in finishInit() and is renewed on reuse. The other overrides choose the text colour on a
 * selected row and place the icon.
 */
#include "preferences/accounts/AccountCell.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "corekit/base/ImageDrawing.h"
#include "feeds/DateFormatter.h"
#include "platform/foundation/Localization.h"
#include "store/Store.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"

namespace tarvel::lists {

AccountCell::AccountCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : CoreTableViewCell(style, std::move(reuseIdentifier)) {
}

void AccountCell::finishInit() {
    // Observing waits until here because shared_from_this() needs a shared_ptr that already owns
    // the cell, and during construction there is none.
    CoreTableViewCell::finishInit();
    observeFilter();
}

void AccountCell::setUserId(std::optional<std::string> userId) {
    m_userId = std::move(userId);
    observeUser();
}

void AccountCell::observeUser() {
    m_user.reset();
    if (!m_userId)
        return;
    m_user = User::Observer::create(*m_userId);
    std::weak_ptr<AccountCell> weak = std::dynamic_pointer_cast<AccountCell>(shared_from_this());
    m_user->observe([weak](StoreObject<User>&) {
        if (auto self = weak.lock())
            self->update();
    });
    update();
}

void AccountCell::observeFilter() {
    std::weak_ptr<AccountCell> weak = std::dynamic_pointer_cast<AccountCell>(shared_from_this());
    m_filterObserverToken = app::AppState::shared().addFilterObserver([weak](std::int64_t, int) {
        if (auto self = weak.lock())
            self->update();
    });
}

void AccountCell::prepareForReuse() {
    CoreTableViewCell::prepareForReuse();
    m_filterObserverToken.reset();
    observeFilter();
}

void AccountCell::update() {
    if (!m_user || m_user->isInvalidated())
        return;
    const auto data = m_user->data();
    setTitle(data.title);

    std::shared_ptr<ServiceConnector> connector;
    // When the account is no longer stored the connector stays null, so the branches below test it
    // before use.
    if (auto account = Store::realm()->object<User>(m_user->id()))
        connector = userConnector(*account);

    // The order of the tests ranks the states: a running sync hides an earlier error, and an
    // offline error falls through to the last sync's date or, without one, to the connector's
    // text.
    std::string status;
    if (m_useUserNameAsText)
        status = connector && connector->isLocal() ? platform::localizedString("On This Computer") : data.username;
    else if (m_extended && data.isSyncing)
        status = platform::localizedString("Syncing…");
    else if (m_extended && data.syncError && !isOfflineError(*data.syncError))
        status = "\u26a0 " + syncFailureText(*data.syncError); // offline is no fault of the account's
    else if (!data.lastSync)
        status = connector ? connector->notSyncedStatusText() : std::string();
    else
        status = DateFormatter::standardDateAndTime().string(*data.lastSync);

    // An empty status still gets its line break, which keeps the counts on the second line.
    setText(m_extended ? status + "\n" + countsText() : status);
    setNeedsDisplay();
}

std::string AccountCell::countsText() const {
    const bool starred = app::AppState::shared().filter() == 1;
    std::int64_t total = 0;
    if (m_user) {
        const auto counts = m_user->data().counts;
        total = starred ? counts.starred : counts.unread;
    }
    // Also covers a row without an account, where the total is still 0, and a negative count,
    // which the cast below would turn into a huge unsigned number.
    if (total <= 0)
        return starred ? platform::localizedString("No Starred Items") : platform::localizedString("No Unread Items");
    const auto count = static_cast<std::uint64_t>(total);
    const std::string line = starred ? platform::localizedPlural("%@ Starred Item", "%@ Starred Items", count)
                                     : platform::localizedPlural("%@ Unread Item", "%@ Unread Items", count);
    return platform::fillingPlaceholder(line, platform::localizedDecimal(total));
}

ui::Color AccountCell::textColor() const {
    return (isSelected() || isHighlighted()) && isEmphasized() ? titleColor() : CoreTableViewCell::textColor();
}

void AccountCell::updateSelectedBackground() {
    CoreTableViewCell::updateSelectedBackground();
    const bool onAccent = (isSelected() || isHighlighted()) && isEmphasized();
    // The exchange stores the new state and answers the old one, so repeated calls in the same
    // state ask for no redraw. The condition must stay the same as in textColor().
    if (std::exchange(m_onAccent, onAccent) != onAccent)
        setNeedsDisplay();
}

void AccountCell::drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) {
    const ui::Rect content = contentView()->bounds();
    const ui::Rect column(rect.minX(), content.minY(), rect.width(), content.height());
    // A service's icon drawn larger than its column ran into the texts beside it: such an icon is fitted in.
    const ui::Size size = image.size();
    if (size.width > column.width() || size.height > column.height()) {
        const double side = std::min(column.width(), column.height());
        // In a 44 by 60 column the side is 44 and the square starts 8 points below the column's
        // top (30 - 22).
        const ui::Rect square(column.minX(), column.midY() - side / 2, side, side);
        corekit::drawImage(image, corekit::aspectFitRect(size, square), corekit::ImageAlignment::center,
                           corekit::ImageAlignment::center, imageColor(), std::nullopt, std::nullopt, true);
        return;
    }
    CoreTableViewCell::drawImage(image, backgroundColor, column);
}

} // namespace tarvel::lists
