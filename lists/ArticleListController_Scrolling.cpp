// What the article list does while it scrolls: rows scrolled off the top marked read in batches, the pull past the
// last row with its one-time question, and next and previous across the columns.
#include <algorithm>
#include <cmath>

#include "appcore/AppState.h"
#include "appcore/RootAccess.h"
#include "appcore/SidebarColumn.h"
#include "corekit/controls/CorePullViewLayer.h"
#include "corekit/forms/FormView.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_ButtonCell.h"
#include "corekit/forms/FormView_Cell.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "lists/ArticleListController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Defaults.h"

namespace tarvel::lists {

using corekit::tables::CoreScrollView;

namespace {

// Built on the first call and kept from then on, so the returned reference stays valid for its
// callers.
const std::string& pullKey() {
    static const std::string key(Settings::rawValue(Settings::Key::itemsPullBottom));
    return key;
}

// Yes unless a false is stored: with no value under the key the pull still asks, which is why
// hasValue is tested before boolValue.
bool scrollConfirmsReadAll() {
    const auto key = Settings::rawValue(Settings::Key::itemConfirmReadAll);
    auto defaults = platform::UserDefaults::standard();
    return !defaults->hasValue(key) || defaults->boolValue(key);
}

} // namespace

// --- marking read on scroll ---

void ArticleListController::readOnScroll(const std::string& itemId) {
    // The row is screened here and written in the writer's block. Only ids cross into that block,
    // which looks the article up again in the database it is handed.
    const auto item = Store::realm()->object<Item>(itemId);
    if (!item || Item::State::isUnread(*item) != 1)
        return; // read, or kept in the list by a marker
    // Set while rows move for some reason other than the user's finger;
    // scrollViewWillBeginDragging clears it, so marking starts again with the next drag.
    if (m_skipReadOnScroll)
        return;
    // The account is the one shown now: the commit a second later goes to it whichever account is current then.
    const auto userId = app::AppState::shared().userId();
    if (!userId)
        return;
    auto defaults = User::Defaults::current(userId);
    if (!defaults || !defaults->boolValue(User::Defaults::Key::readingOnScroll))
        return;
    // Weak, so that a waiting write does not keep the controller alive. If the list is gone by
    // then the article is still marked, and just the count goes unreported.
    std::weak_ptr<ArticleListController> weak = self();
    Store::IO::writer()->perform(true, [weak, itemId, userId = *userId](platform::Database& database) {
        // The article may have been deleted since the row was screened. A missing article gives a
        // null account, so the one test below covers that, an article without an account and an
        // article of another account.
        auto article = database.object<Item>(itemId);
        auto account = article ? article->user() : nullptr;
        if (!account || account->id() != userId)
            return;
        // Read to the eye, but kept in an unread list until the markers are set back; the service hears of it with
        // the batch.
        const auto generation = Item::tempGeneration();
        // Both calls take the generation read once above, so the marker and the unread state
        // cannot end up with different ones.
        Item::State::noteUnread(*article, generation, true);
        Item::setUnreadFromInterface(database, itemId, generation, false);
        // The waiting ids are stored on the account, not in the controller, so they outlast this
        // list. An id already there is not added again: a row that scrolls off twice counts once.
        auto ids = account->stringArray(User::kReadOnScrollKey).value_or(ObjectDataViews::StringArray{});
        if (std::find(ids.begin(), ids.end(), itemId) == ids.end()) {
            ids.push_back(itemId);
            account->setStringArray(ids, User::kReadOnScrollKey);
        }
        const auto count = static_cast<std::int64_t>(ids.size());
        // m_readOnScrollItems is touched on the main queue, so the count goes there by value, as
        // it stood in this write.
        platform::MainQueue::async([weak, count, userId] {
            if (auto controller = weak.lock())
                controller->readOnScrollCountDidChange(count, userId);
        });
    });
}

void ArticleListController::readOnScrollCountDidChange(std::int64_t count, const std::string& userId) {
    // Just the step from zero to a positive count starts the timer. If the counts 1, 2 and 3
    // arrive in turn, the 1 schedules the commit and the others merely update the number, so a
    // fast scroll leads to one commit, not three.
    const bool opensBatch = m_readOnScrollItems == 0 && count > 0;
    m_readOnScrollItems = count;
    if (!opensBatch)
        return;
    std::weak_ptr<ArticleListController> weak = self();
    platform::Clock::current().schedule(platform::Clock::seconds(kReadOnScrollDelay), [weak, userId] {
        // The commit does not depend on the controller: with the list closed the weak pointer is
        // empty, the reset is skipped and the account is still committed.
        Store::IO::writer()->perform(true, [weak, userId](platform::Database& database) {
            // Posted from inside the write, not when the timer fires, so a count that reaches the
            // main queue in between finds the number above zero and opens no second batch. Without
            // the reset no later row would ever start a timer.
            platform::MainQueue::async([weak] {
                if (auto controller = weak.lock())
                    controller->m_readOnScrollItems = 0;
            });
            if (auto account = database.object<User>(userId))
                account->commitReadOnScroll(database, true);
        });
    });
}

// --- the pull at the bottom ---

double ArticleListController::overscroll(const CoreScrollView& scrollView) {
    // How far the visible bottom edge lies past the end of the rows, negative while rows remain
    // below. Bounds ending at 1050 over content ending at 1000 give 50. A list of 200 points in
    // bounds of 600 is counted as 600 tall, so at rest it gives 0 and not 400.
    const auto bounds = scrollView.bounds();
    auto content = scrollView.contentRect();
    if (content.height() < bounds.height())
        content.size.height = bounds.height();
    return bounds.maxY() - content.maxY();
}

// Damps the pull so that the indicator moves far less than the finger and never by more than the
// height. A pull of 100 in a table 500 tall gives c = 5.5 and a shift of 5.5 * 500 / 505.5, about
// 5.4 points. A height of zero returns first, since with no pull the division would be zero by
// zero.
double ArticleListController::rubberBand(double overscroll, double height) {
    const double pulled = std::max(overscroll, 0.0);
    if (height == 0)
        return pulled;
    const double c = std::abs(pulled) * 0.055;
    return c * height / (c + height);
}

// The answer is 0 for nothing, 1 for the next feed and 2 for marking all as read, the numbers that
// the rows of makePullQuestion store. It is asked when a drag begins and again when the action is
// performed.
int ArticleListController::pullAction() const {
    auto defaults = platform::UserDefaults::standard();
    if (!defaults->hasValue(pullKey()))
        return 0;
    const auto choice = defaults->integer(pullKey());
    // The 0 that presentPullQuestion stores ends here too, so an unanswered question leaves the
    // pull without effect.
    if (choice != 1 && choice != 2)
        return 0;
    int action = static_cast<int>(choice);
    // Once nothing is left to mark, this setting turns "read all" into "next feed". With choice 2
    // and a fully read list, the result is 1 if the sidebar has a row further down, else 0; with
    // the setting off it is 0.
    if (platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::itemNextFeedAfterReadAll)) &&
        !canReadAll())
        action = 1;
    if (action == 2)
        return canReadAll() ? 2 : 0;
    // Moving on needs a shown sidebar with a row after the current one; otherwise no pull is
    // offered at all.
    auto* root = app::RootAccess::current();
    auto* sidebar = root ? root->streamsCtrl() : nullptr;
    return sidebar && sidebar->hasAdjacentRow(1) ? 1 : 0;
}

bool ArticleListController::scrollViewWillBeginDragging(CoreScrollView&) {
    // From here on the rows move under the user's finger, so readOnScroll may mark them again.
    m_skipReadOnScroll = false;
    m_isPullEnabled = false;
    if (!presentedViewControllers().empty())
        return true;
    // Decided once for the whole drag: scrollViewDidScroll and scrollViewDidEndDragging go by this
    // flag. It stays false while something is presented over the list.
    m_isPullEnabled = pullAction() != 0;
    return true;
}

bool ArticleListController::scrollViewDidScroll(CoreScrollView& scrollView) {
    layoutSearchField();
    const double o = overscroll(scrollView);
    // With no action to offer, a pull beyond kPull can still bring up the question, but only under
    // the finger, with nothing presented and no choice ever stored.
    if (!m_isPullEnabled) {
        if (m_presentPullBottomConf && scrollView.isTracking() && presentedViewControllers().empty() && o > kPull &&
            !platform::UserDefaults::standard()->hasValue(pullKey()))
            presentPullQuestion();
        return true;
    }
    auto table = tableView();
    const auto content = scrollView.contentRect();
    // Where the indicator rests: the end of the rows, or of the visible height if the list is
    // shorter, raised by the bottom inset. Content from 0 to 1000 with an inset of 50 gives 950.
    const double y0 = content.minY() + std::max(content.height(), scrollView.bounds().height()) -
                      scrollView.adjustedContentInset().bottom;
    // Created at the first overscroll of a drag and kept until the drag ends, even if the rows are
    // pushed back in between. The table must be layer-backed before its layer can take the
    // sublayer.
    if (!m_pullView && o > 0) {
        m_pullView = corekit::CorePullViewLayer::create();
        auto frame = m_pullView->frame();
        frame.size = m_pullView->shapeLayer()->frame().size; // the indicator is as large as its shape
        frame.origin = {table->bounds().midX() - frame.width() / 2, y0};
        m_pullView->setFrame(frame);
        m_pullView->setDirection(corekit::CorePullViewLayer::Direction::next);
        m_pullView->faceDidChange();
        table->setWantsLayer(true);
        table->layer()->addSublayer(m_pullView);
    }
    if (m_pullView) {
        auto frame = m_pullView->frame();
        frame.origin.y = y0 + rubberBand(o, table->bounds().height());
        m_pullView->setFrame(frame);
        m_pullView->isTracking = scrollView.isTracking();
        // Reaches 1 exactly at kPull, the distance scrollViewDidEndDragging asks for, and is not
        // capped above it.
        m_pullView->setDrag(std::max(o, 0.0) / kPull);
    }
    return true;
}

bool ArticleListController::scrollViewDidEndDragging(CoreScrollView& scrollView, bool) {
    // The indicator goes at every release, whether or not the pull was long enough.
    if (m_pullView) {
        m_pullView->removeFromSuperlayer();
        m_pullView.reset();
    }
    // Read and cleared in one step, so that the rows gliding on after the release create no new
    // indicator.
    if (!std::exchange(m_isPullEnabled, false))
        return true;
    const double o = overscroll(scrollView);
    if (!(o >= kPull))
        return true;
    performPullAction();
    return true;
}

void ArticleListController::performPullAction() {
    // Asked afresh, because articles or the sidebar may have changed during the drag; a pull that
    // no longer has an action does nothing.
    switch (pullAction()) {
    case 2:
        markAllAsRead(scrollConfirmsReadAll(), nullptr);
        break;
    case 1:
        if (auto* root = app::RootAccess::current())
            if (auto* sidebar = root->streamsCtrl())
                sidebar->selectNextAfterPull();
        break;
    default:
        break;
    }
}

std::shared_ptr<ui::ViewController> ArticleListController::makePullQuestion() {
    using forms::FormView;
    auto form = std::make_shared<forms::FormViewController>(false);
    auto formView = form->formView();
    form->addSpace("top", 8);
    const std::string info =
        platform::localizedString("Do you want to enable an action to perform when reaching the "
                                  "bottom of the article list and pulling up?") +
        "\n" + platform::localizedString("You can always change this later in the \"Gestures\" settings.");
    formView->addCell(FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, "info", info,
                                                               corekit::TextAlignment::left, std::nullopt, false, true,
                                                               corekit::fonts::preferredFont("body")));
    form->addSpace("bottom", 8);
    // The handlers share this list, which fills up as the rows are added. It holds them weakly,
    // since a row owns its handler and strong pointers would close a cycle.
    auto choices = std::make_shared<std::vector<std::weak_ptr<FormView::MultiButtonCell>>>();
    const std::pair<const char*, const char*> rows[] = {{"none", platform::localizable("None")},
                                                        {"next", platform::localizable("Go to next feed")},
                                                        {"read", platform::localizable("Mark all as read")}};
    // The row's position is the stored value, so changing the order of the rows would change what
    // pullAction makes of settings already saved.
    for (std::int64_t value = 0; value < 3; ++value) {
        auto row = FormView::Cell::make<FormView::MultiButtonCell>(
            FormView::Cell::Size::regular, rows[value].first, platform::localizedString(rows[value].second),
            std::nullopt, std::nullopt, [choices, value](FormView::MultiButtonCell& chosen) {
                if (chosen.button()->isSelected())
                    return;
                for (const auto& weak : *choices)
                    if (auto other = weak.lock()) {
                        other->button()->setSelected(other.get() == &chosen);
                        other->button()->setNeedsDisplay(true);
                    }
                // Saved as soon as a row is chosen; the OK button only closes the sheet.
                platform::UserDefaults::standard()->set(value, pullKey());
                Settings::postDidChange(Settings::Key::itemsPullBottom);
            });
        row->button()->decoration = corekit::CoreMultiButton::Decoration::checkbox;
        row->button()->setSelected(value == 0);
        formView->addCell(row);
        choices->push_back(row);
    }
    form->addSpace("top", 8);
    // Weak, because the form owns the button and with it this handler.
    std::weak_ptr<forms::FormViewController> weakForm = form;
    auto ok = form->addButton("cancel", platform::localizedString("OK"), [weakForm](FormView::ButtonCell&) {
        if (auto shown = weakForm.lock())
            corekit::dismissFromPresenter(*shown);
    });
    form->cancellable = true;
    form->sheetCancelCell = ok;
    return form;
}

void ArticleListController::presentPullQuestion() {
    // Both the flag and the stored 0 come before the sheet: scrollViewDidScroll keeps running
    // during the same drag and would otherwise ask again. Closing the sheet without choosing
    // leaves "None", which is also the row ticked at first.
    m_presentPullBottomConf = false;
    platform::UserDefaults::standard()->set(std::int64_t(0), pullKey());
    Settings::postDidChange(Settings::Key::itemsPullBottom);
    corekit::presentSheet(*this, makePullQuestion(), view(), true);
}

// --- next and previous ---

app::SidebarColumn* ArticleListController::neighbourColumn() const {
    // The column whose rows lead from one article list to another: the folder column if there is
    // one, else the sidebar. Null if it is not there or is no SidebarColumn.
    auto* root = app::RootAccess::current();
    if (!root)
        return nullptr;
    if (!root->hasFolderColumn())
        return root->streamsCtrl();
    auto navigation = corekit::nav::navigationViewController(*this);
    auto folder = navigation ? navigation->viewController(std::string(app::RootAccess::kFolder)) : nullptr;
    return dynamic_cast<app::SidebarColumn*>(folder.get());
}

std::optional<IndexPath> ArticleListController::selectNextItem(bool wrap) {
    // The list's own rows come first; past the last one the neighbouring column moves instead. The
    // result is then empty, as no row of this table was selected, and wrap matters only to that
    // column.
    if (auto path = tableView()->selectNext())
        return path;
    if (auto* neighbour = neighbourColumn())
        neighbour->selectAdjacentRow(1, wrap);
    return std::nullopt;
}

std::optional<IndexPath> ArticleListController::selectPreviousItem(bool wrap) {
    if (auto path = tableView()->selectPrevious())
        return path;
    if (auto* neighbour = neighbourColumn())
        neighbour->selectAdjacentRow(-1, wrap);
    return std::nullopt;
}

bool ArticleListController::canSelect(int direction) const {
    if (!app::RootAccess::current())
        return false;
    // The table accessor is not const, hence the cast; nothing is selected here. The order is that
    // of selectNextItem, own rows before the neighbour's.
    auto table = const_cast<ArticleListController*>(this)->tableView();
    if (direction > 0 ? table->nextIndexPath() : table->previousIndexPath())
        return true;
    auto* neighbour = neighbourColumn();
    return neighbour && neighbour->hasAdjacentRow(direction);
}

bool ArticleListController::canSelectNext() const {
    return canSelect(1);
}

bool ArticleListController::canSelectPrevious() const {
    return canSelect(-1);
}

std::optional<bool> ArticleListController::tableViewShouldSelectNext(corekit::tables::CoreTableView&) {
    // The whole move is made here, with wrapping on, and the answer is false whatever came of it.
    selectNextItem(true);
    return false;
}

std::optional<bool> ArticleListController::tableViewShouldSelectPrevious(corekit::tables::CoreTableView&) {
    selectPreviousItem(true);
    return false;
}

std::optional<IndexPath> ArticleListController::indexPathForItem(const Item& item) const {
    return indexPathOf(item.id());
}

// False both for an article without a row in this list and for a row the table did not select.
bool ArticleListController::selectListed(const Item& item) {
    const auto path = indexPathOf(item.id());
    // Through the table's delegate, so that didSelectRowAt makes the article current.
    return path && tableView()->selectRow(*path, 0).has_value();
}

} // namespace tarvel::lists
