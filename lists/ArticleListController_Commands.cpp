// The article list's bar items and commands: title and caption, the read-all and search buttons, mark all as read
// with its confirmation, clear, search and the toggle between the list and the article.
#include <cmath>

#include "appcore/AppState.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/RootAccess.h"
#include "appcore/SidebarColumn.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Icons.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewCellSwipe.h"
#include "lists/ArticleListController.h"
#include "lists/FilterBarItems.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "store/ConnectorHooks.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Settings.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnector_Sync.h"

namespace tarvel::lists {

using corekit::nav::CoreBarItem;

const ui::Action ArticleListController::clearAction{"clear:"};
const ui::Action ArticleListController::markAllAsReadAction{"markAllAsRead:"};
const ui::Action ArticleListController::filterAction{"filter:"};
const ui::Action ArticleListController::toggleArticleAction{"toggleArticle:"};

namespace {

// A key never written reads as true: asking first is the safe default.
bool confirmsReadAll() {
    // The presence test comes first, so a stored false is the one value that turns the question
    // off.
    const auto key = Settings::rawValue(Settings::Key::itemConfirmReadAll);
    auto defaults = platform::UserDefaults::standard();
    return !defaults->hasValue(key) || defaults->boolValue(key);
}

// The text's one "%@" replaced by the value as plain text (a title is never read as a format).
std::string filled(std::string text, const std::string& value) {
    if (const auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

bool nextFeedAfterReadAll() {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::itemNextFeedAfterReadAll));
}

// Tells a held-down shortcut from a fresh press, so that one long press does not mark list after
// list as read. With no current event, or one that is not a key press, the command counts as fresh
// and runs.
bool commandIsRepeatedKeyDown() {
    const auto event = ui::Window::currentEvent();
    return event && event->type == ui::EventType::keyDown && event->isARepeat;
}

// No connector, or a connector without a syncer, counts as not syncing.
bool isConnectorSyncing() {
    auto connector = ServiceConnector::currentConnector();
    return connector && connector->syncer() && connector->syncer()->isSyncing();
}

bool isVisibleInNavigation(const ui::ViewController& controller) {
    return corekit::nav::navigationViewController(controller) &&
           corekit::nav::isAmongVisibleViewControllers(controller);
}

// Brings forward the column the root names as its pin target, which need not be this controller.
// Nothing happens without a root, without a navigation around the controller, or when the
// navigation has no such column.
void pinListTarget(const ui::ViewController& controller) {
    auto* root = app::RootAccess::current();
    auto navigation = corekit::nav::navigationViewController(controller);
    if (!root || !navigation)
        return;
    if (auto target = navigation->viewController(root->listPinTarget()))
        navigation->pin(target, nullptr, true);
}

} // namespace

// --- bar items ---

std::vector<std::string> ArticleListController::navigationBarItemIdentifiers() const {
    std::vector<std::string> identifiers;
    // Without a root the layout is unknown and the back button is included; the medium layout
    // alone leaves it out.
    const auto* root = app::RootAccess::current();
    if (!root || root->layoutClass() != app::LayoutClass::Medium)
        identifiers.emplace_back(CoreBarItem::Button::kCompactBack);
    identifiers.emplace_back(kTitleItem);
    // Decided when the identifiers are asked for. If support ends while the bar stands, updateBars
    // hides the button instead.
    if (supportsReadAll())
        identifiers.emplace_back(kReadAllItem);
    identifiers.emplace_back(kSearchItem);
    return identifiers;
}

std::shared_ptr<CoreBarItem::Title> ArticleListController::titleItem() const {
    // The item held in m_titleItem wins and the lookup in the bar is the fallback. Null when
    // neither yields a title item, so callers must test.
    if (auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(m_titleItem))
        return title;
    return std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*this, kTitleItem));
}

std::shared_ptr<CoreBarItem::Button> ArticleListController::barButton(std::string_view identifier) const {
    // Null both when the bar has no such item and when the item is not a button. The read-all
    // button is absent for accounts without support, so each caller tests the result.
    return std::dynamic_pointer_cast<CoreBarItem::Button>(corekit::barItem(*this, identifier));
}

bool ArticleListController::supportsReadAll() const {
    auto* root = app::RootAccess::current();
    const auto& userId = app::AppState::shared().userId();
    // Without a root or a current user there is nobody to mark for, so the answer is no.
    if (!root || !userId)
        return false;
    auto user = Store::realm()->object<User>(*userId);
    return user && !User::Accounts::isReadLaterSelected(userId) && ConnectorHooks::current().canMarkAsRead(*user);
}

bool ArticleListController::canReadAll() const {
    // The source is tested first because the later terms use it. The row count covers listed
    // articles, read or unread: 12 rows under the starred filter still give false, as does a
    // source that is not ready.
    return m_source && m_source->isReady() && m_source->itemCount() > 0 && stateFilter() != kFilterStarred &&
           m_source->canMarkAllAsRead();
}

// Runs again on every validation, so it must give the same result when nothing has changed. Each
// part skips an item that is not in the bar.
void ArticleListController::updateBars() {
    updateTitle();
    auto setEnabled = [](const std::shared_ptr<CoreBarItem::Button>& item, bool enabled) {
        if (!item || !item->button())
            return;
        item->button()->setEnabled(enabled);
        if (item->hiddenWhenDisabled())
            item->setHidden(!enabled);
    };
    // Switching to an account that takes no read marks hides the button without rebuilding the bar. Its alpha is
    // the bar's (the column's share of it, below 1 in a narrow window): setting it here and laying out would undo
    // it, and every layout validates again.
    if (auto readAll = barButton(kReadAllItem); readAll && readAll->button()) {
        // Two separate reasons: an account without support hides the button outright, while a
        // supported list with nothing to mark just disables it, unless the item asks to be hidden
        // when disabled. Supported, canReadAll false and hiddenWhenDisabled false gives a visible,
        // disabled button.
        const bool supported = supportsReadAll();
        const bool enabled = supported && canReadAll();
        readAll->button()->setEnabled(enabled);
        const bool hidden = !supported || (readAll->hiddenWhenDisabled() && !enabled);
        // Written just on a real change, so repeated validations leave the item alone.
        if (readAll->isHidden() != hidden)
            readAll->setHidden(hidden);
    }
    setEnabled(barButton(kSearchItem), m_source != nullptr);

    if (auto title = titleItem()) {
        const bool refreshing = m_source && isConnectorSyncing();
        // The refresher view is asked for when there is a sync to show, or when one already exists
        // and may have to be stopped. A title that has never shown a sync is left without one.
        if (refreshing || title->labels()->existingRefresherView())
            title->labels()->refresherView()->setRefreshing(refreshing);
        title->labels()->layoutLabels();
    }
}

bool ArticleListController::validate() {
    updateBars();
    return true;
}

double ArticleListController::navigationBarSeparatorVisiblity() const {
    // The padding above the rows is what search() sets and hideSearchField() returns to 0, so it
    // stands for a shown field. The loaded test comes first so that asking about the separator
    // does not touch the table of a view not yet loaded.
    if (isViewLoaded() && const_cast<ArticleListController*>(this)->tableView()->paddingTop() > 0)
        return 0;
    return TableColumn::navigationBarSeparatorVisiblity();
}

bool ArticleListController::titleRefresherIsEnabled() {
    // Off during a sync, so a pull cannot ask for a second one on top of it.
    return m_source && !isConnectorSyncing();
}

bool ArticleListController::titleRefresherDidTrigger() {
    // The sync goes through the sidebar. The trigger counts as handled even when there is no root
    // or sidebar to pass it to.
    if (auto* root = app::RootAccess::current())
        if (auto* sidebar = root->streamsCtrl())
            sidebar->syncAccount();
    return true;
}

bool ArticleListController::performActionForItem(CoreBarItem& item, const std::any&) {
    const auto& identifier = item.identifier();
    // Matches by prefix, so any identifier starting with "navback." lands here. The press is taken
    // just while this list is the pinned column; otherwise false reports it as not handled here.
    if (identifier.starts_with("navback.")) {
        auto navigation = corekit::nav::navigationViewController(*this);
        if (!navigation || !navigation->isPinned(id()))
            return false;
        corekit::nav::navigateBackIfPinned(*this);
        return true;
    }
    if (identifier == kReadAllItem) {
        // The button's view is what the question attaches to. It stays null when the item is not a
        // button.
        std::shared_ptr<ui::View> sender;
        if (auto* button = dynamic_cast<CoreBarItem::Button*>(&item))
            sender = button->button();
        // A key repeat is swallowed: it does nothing but still reports the command as handled.
        if (!commandIsRepeatedKeyDown())
            markAllAsRead(confirmsReadAll(), std::move(sender));
        return true;
    }
    if (identifier == kSearchItem) {
        // The button works as a toggle: with the field shown it cancels the search, otherwise it
        // opens the field.
        if (auto field = searchField())
            field->cancel();
        else
            search();
        return false;
    }
    return false;
}

// --- commands ---

bool ArticleListController::performAction(ui::Action action, ui::Responder* sender) {
    if (action == clearAction) {
        clear();
        return true;
    }
    if (action == markAllAsReadAction) {
        // No sender view is passed, so the question is not attached to a bar button as it is for a
        // press in the bar.
        if (!commandIsRepeatedKeyDown())
            markAllAsRead(confirmsReadAll(), nullptr);
        return true;
    }
    // The "filter:" action opens the search field; it does not touch the all, unread or starred
    // filter.
    if (action == filterAction) {
        search();
        return true;
    }
    if (action == toggleArticleAction) {
        toggleArticle();
        return true;
    }
    return TableColumn::performAction(action, sender);
}

bool ArticleListController::validateShortcut(corekit::CoreShortcut& shortcut) {
    const auto action = shortcut.action();
    if (action == markAllAsReadAction) {
        // A list that is off screen leaves the command disabled and its title as it was.
        if (!isVisibleInNavigation(*this))
            return false;
        // The ellipsis tells that a question will follow, so the title is set anew at each
        // validation and follows the stored setting.
        shortcut.setTitle(confirmsReadAll() ? platform::localizedString("Mark All as Read\u2026")
                                            : platform::localizedString("Mark All as Read"));
        return canReadAll();
    }
    if (action == toggleArticleAction) {
        // The title names what the command will do, not the present state, so this test must stay
        // the same as the one in toggleArticle().
        const auto* root = app::RootAccess::current();
        shortcut.setTitle(root && root->isListPinned() ? platform::localizedString("Show Article")
                                                       : platform::localizedString("Show Items List"));
        return m_source != nullptr;
    }
    return m_source != nullptr;
}

// With confirm set this just asks; the answer comes back through a second call with confirm false,
// which does the marking. Cancelling leaves everything unread.
void ArticleListController::markAllAsRead(bool confirm, std::shared_ptr<ui::View> sender) {
    if (!m_source)
        return;
    if (!confirm) {
        performMarkAllAsRead();
        return;
    }
    // Brings the list's column forward first when it is off screen, so that the question is not
    // asked about a list the user cannot see.
    if (!isVisibleInNavigation(*this))
        pinListTarget(*this);
    const auto image = [](bool fullForm) -> ui::ImageRef {
        const double scale = corekit::currentBackingScale();
        if (fullForm) {
            // The full form is five times the body font's point size: 65 points a side for a 13
            // point font.
            const double side = 5 * corekit::fonts::preferredFont("body")->pointSize();
            return corekit::makeImage({side, side}, scale, [&](ui::GraphicsContext& context) {
                corekit::icons::drawMarkAllReadIcon(context, ui::Rect(0, 0, side, side));
            });
        }
        // The small form is rounded down to whole points: 2.5 times 13 is 32.5, giving 32. The
        // negative inset below draws the icon into a 42 point square starting at -5, so its outer
        // 5 points on each side fall outside the image.
        const double side = std::floor(2.5 * corekit::fonts::preferredFont("body")->pointSize());
        return corekit::makeImage({side, side}, scale, [&](ui::GraphicsContext& context) {
            context.setFillColor(ui::Color::black());
            corekit::icons::drawMarkAllReadIcon(context, ui::Rect(0, 0, side, side).insetBy(-5, -5));
        });
    };
    // The question names what is marked and how much, so a press in the wrong list is caught before it costs.
    std::optional<std::string> message;
    // An untitled list gives no message rather than a question with empty quotes.
    if (const auto title = listTitle(); !title.empty())
        message = filled(platform::localizedString("Mark All in \u201c%@\u201d as Read?"), title);
    std::optional<std::string> info;
    // A count that is unknown or zero leaves the line out. The number chooses the plural form and
    // is then formatted for the locale: 1 gives "1 unread article will be marked as read."
    if (const auto count = m_source->unreadCount(); count && *count > 0)
        info = filled(platform::localizedPlural("%@ unread article will be marked as read.",
                                                "%@ unread articles will be marked as read.",
                                                static_cast<std::uint64_t>(*count)),
                      platform::localizedDecimal(*count));
    // Held weakly, so an open question does not keep the controller alive. If it is gone by the
    // time of the answer, nothing is marked.
    std::weak_ptr<ArticleListController> weak = self();
    forms::CoreAlert::confirm(std::move(message), std::move(info), image, *this, sender,
                              platform::localizedString("Mark All as Read"), platform::localizedString("Cancel"),
                              [weak, sender](bool confirmed) {
                                  // Going back through markAllAsRead repeats the test for a
                                  // source, which may have been dropped while the question stood
                                  // open.
                                  if (auto controller = weak.lock(); controller && confirmed)
                                      controller->markAllAsRead(false, sender);
                              });
}

// Needs a source, which markAllAsRead has tested. The marking is handed over before the sidebar is
// told, because moving to the next row replaces m_source.
void ArticleListController::performMarkAllAsRead() {
    auto* root = app::RootAccess::current();
    // Row, search text and user are copied here and captured by value, so the queued work uses
    // those of the moment of the command even if the selection or the account has changed when it
    // runs.
    const auto stream = m_source->streamObject();
    // Moving on takes the setting, a root and a row other than the all-articles one.
    const bool next = nextFeedAfterReadAll() && root && !stream.isAll;
    const std::string search = m_currentFilter;
    const std::string userId = app::AppState::shared().userId().value_or(std::string());
    // The row's stored count is cleared as a whole only without a search. With one, just the
    // matching articles are marked, and a count of 40 with 3 matches must not drop to 0.
    if (search.empty())
        Store::IO::reader()->perform(
            true, [stream](platform::Database& database) { Source::clearUnreadCounts("", stream, database); });
    // The source is held until its articles are marked: under Unread the stream's cleared count takes its row from
    // the sidebar, which replaces this list's source before the marking runs.
    m_source->io()->perform(true, [source = m_source, search, stream, userId](platform::Database& database) {
        Source::markAllRead(Source::query(database, *source), search, stream, userId, database, [] {});
    });
    if (!root)
        return;
    if (auto* sidebar = root->streamsCtrl()) {
        // Exactly one of the two is called: either the sidebar moves on now, or it gets ready for
        // the moves that may follow.
        if (next)
            sidebar->selectNextAfterMarkAllAsRead();
        else
            sidebar->prepareMovesAfterMarkAllAsRead();
    }
}

void ArticleListController::clear() {
    // With a source the reset goes through the source's own executor, in line with its other work;
    // without one there is nothing to line up with and it runs at once.
    if (m_source)
        m_source->io()->perform(true, [](platform::Database&) { Items::resetTemporaryStates(); });
    else
        Items::resetTemporaryStates();
}

void ArticleListController::toggleArticle() {
    auto* root = app::RootAccess::current();
    if (!root)
        return;
    // A pinned list covers the article, so the pane is revealed; otherwise the list is pinned.
    if (root->isListPinned()) {
        if (auto* pane = root->articleController())
            pane->reveal();
    } else {
        pinListTarget(*this);
    }
}

// --- search ---

std::shared_ptr<corekit::tables::CoreTableView::SearchField> ArticleListController::searchField() const {
    // A field that has left the table counts as none even while the member still holds it, so
    // callers need to test just this result.
    return m_searchField && m_searchField->superview() ? m_searchField : nullptr;
}

// Has three outcomes: a field being edited is left alone, a field shown without the focus gets it,
// and otherwise a new field is built.
void ArticleListController::search() {
    auto field = searchField();
    if (field && field->isEditing())
        return;
    auto* root = app::RootAccess::current();
    auto navigation = corekit::nav::navigationViewController(*this);
    if (root && navigation) {
        const auto pinned = navigation->pinnedViewController();
        // The cast gives null when nothing is pinned or the pinned controller is not a sizeable
        // column. Both lead to pinning, as does a pinned column other than the root's target.
        auto column = std::dynamic_pointer_cast<corekit::nav::CoreSizeableViewController>(pinned);
        if (!column || column->id() != root->listPinTarget())
            pinListTarget(*this);
    }
    if (field) {
        // A disabled field, or one outside a window, is not given the focus.
        if (field->textField()->isEnabled())
            if (auto window = field->textField()->window())
                window->queueWithFirstResponder(field->textField());
        return;
    }
    auto table = tableView();
    m_searchField = corekit::tables::CoreTableView::SearchField::create(self());
    // The field keeps the height it was created with and takes the list's width; the resizing mask
    // keeps the width in step afterwards.
    ui::Rect frame = m_searchField->frame();
    frame.size.width = view()->frame().width();
    m_searchField->setFrame(frame);
    m_searchField->setAutoresizingMask(ui::View::Autoresizing::widthSizable);
    table->addSubview(m_searchField);
    // Moves the rows down by the field's height. This padding is also what hides the bar's
    // separator, so it must go back to 0 when the field does.
    table->setPaddingTop(frame.height(), true);
    layoutSearchField();
    if (auto button = barButton(kSearchItem); button && button->button())
        button->button()->setSelected(true);
    // Asked for after the field is in the table, since a view outside a window has none to take
    // the focus in.
    if (auto window = m_searchField->window())
        window->queueWithFirstResponder(m_searchField->textField());
}

// Right under what the bar and the title's spacing cover, wherever the list is scrolled: the rows start the
// field's height lower, so the first one shows in full below it.
void ArticleListController::layoutSearchField() {
    auto field = searchField();
    if (!field)
        return;
    auto table = tableView();
    ui::Rect frame = field->frame();
    // The adjusted inset includes the title's spacing, so its full value is taken out here and the
    // part now visible is added below. With an inset of 60 and a spacing of 8 the bar covers 52.
    // At rest the bounds start at -60, giving -60 + 8 + 52 = 0; scrolled to 200 with no spacing
    // left visible, the field sits at 252. As the position depends on the scroll offset, it has to
    // be computed again after each scroll.
    const double barInset = table->adjustedContentInset().top - table->spacingTop();
    frame.origin = {0, table->bounds().minY() + table->visibleSpacingTop() + barInset};
    field->setFrame(frame);
}

void ArticleListController::hideSearchField(bool animated) {
    auto field = searchField();
    if (!field)
        return;
    // Clears the text through the normal path, so a narrowed list is widened again. With no text
    // typed this returns early and causes no reload.
    setSearchText("");
    field->removeFromSuperview();
    m_searchField.reset();
    tableView()->setPaddingTop(0, animated);
    if (auto button = barButton(kSearchItem); button && button->button())
        button->button()->setSelected(false);
    // Gives the focus back to the list, as the text field that may have held it is gone from the
    // window.
    if (auto window = view()->window())
        window->queueWithFirstResponder(self());
}

std::string ArticleListController::latestSearchText() const {
    // Returns a copy made under the lock, since the source's executor reads the text while the
    // main thread may be setting it. m_currentFilter has no lock and stays with the main thread.
    std::lock_guard lock(m_latestSearchLock);
    return m_latestSearch;
}

void ArticleListController::setSearchText(std::string text) {
    if (text == m_currentFilter)
        return;
    m_currentFilter = std::move(text);
    {
        // The lock covers just this copy and is released before any work is queued.
        std::lock_guard lock(m_latestSearchLock);
        m_latestSearch = m_currentFilter;
    }
    // With no list to narrow, the shared search text is set directly.
    if (!m_source) {
        Item::setSearchText(m_currentFilter);
        return;
    }
    // Each step reads the latest text, so steps queued behind the first find nothing left to do.
    std::weak_ptr<ArticleListController> weak = self();
    // Both references are weak, so queued steps keep neither a replaced source nor the controller
    // alive. The counter is captured as its own shared pointer and can be raised after the
    // controller has gone.
    std::weak_ptr<Source> weakSource = m_source;
    m_source->io()->perform(false, [weak, weakSource, reloads = m_searchReloads](platform::Database&) {
        auto source = weakSource.lock();
        if (!source)
            return;
        const auto controller = weak.lock();
        // When the controller is gone the latest text counts as empty, which clears the shared
        // search text.
        const std::string latest = controller ? controller->latestSearchText() : std::string();
        // Typing "a", "ab", "abc" queues three steps. If the first runs after the last keystroke
        // it already reads "abc" and reloads; the other two find the shared text equal and return,
        // so the counter rises by 1, not 3.
        if (Item::searchText() == latest)
            return;
        // The new text goes in before the source is told to update, so that the update works with
        // it.
        Item::setSearchText(latest);
        ++*reloads;
        source->setNeedsUpdate();
        source->applySearchIfNeeded();
    });
}

// --- the row's menu and swipe actions ---

void ArticleListController::markRead(const std::string& relativeToItemId, bool below) {
    if (!m_source)
        return;
    // Held weakly, unlike in performMarkAllAsRead: if the list is replaced before this runs, above
    // and below no longer refer to what is shown, and nothing is marked.
    std::weak_ptr<Source> weakSource = m_source;
    m_source->io()->perform(true, [weakSource, relativeToItemId, below](platform::Database& database) {
        auto source = weakSource.lock();
        if (!source || source->isInvalidated())
            return;
        if (below)
            source->markReadBelow(relativeToItemId, database);
        else
            source->markReadAbove(relativeToItemId, database);
    });
}

std::optional<std::shared_ptr<ui::Menu>>
ArticleListController::contextMenuForCell(corekit::tables::CoreTableView&, corekit::tables::CoreTableViewCell& cell,
                                          IndexPath indexPath, const ui::Event& event) {
    // Guards every use of m_source and its data below; a row that is no longer listed gets no
    // menu.
    if (!contains(indexPath))
        return std::nullopt;
    const auto data = m_source->data();
    const auto section = indexPathSection(indexPath), row = indexPathRow(indexPath);
    app::ArticleRowPlace place;
    place.isFirst = section == 0 && row == 0;
    // True when a row follows in the same section or another section follows. With sections of 3
    // and 2 rows, row 2 of section 0 has later ones because section 1 exists, while row 1 of
    // section 1 has none.
    place.hasLater =
        row + 1 < static_cast<std::int64_t>(data->sections[static_cast<std::size_t>(section)].items.size()) ||
        section + 1 < static_cast<std::int64_t>(data->sections.size());
    // The picker shows itself at the row; the table has no menu of its own to show.
    app::articleRows::showRowMenu(data->object(indexPath)->id,
                                  std::static_pointer_cast<ui::View>(cell.shared_from_this()), event, place,
                                  std::static_pointer_cast<app::ArticleRowHost>(self()));
    return std::nullopt;
}

std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
ArticleListController::swipeAction(Settings::Key side, IndexPath indexPath) {
    if (!contains(indexPath))
        return std::nullopt;
    // The article is looked up in the store by the row's id, so the action is chosen from its
    // stored state. An article no longer stored, or a side without an action, gives no swipe.
    const auto item = Store::realm()->object<Item>(m_source->data()->object(indexPath)->id);
    if (!item)
        return std::nullopt;
    auto action = app::articleRows::swipeConfiguration(side, *item, app::AppState::shared().userId());
    if (!action)
        return std::nullopt;
    auto handler = action->handler;
    return std::make_shared<corekit::tables::CoreTableViewCellSwipeAction>(
        action->imageId, action->selected, action->text,
        [handler](corekit::tables::CoreTableViewCellSwipeAction&, corekit::tables::CoreTableViewCell&,
                  corekit::tables::CoreTableViewCellSwipeAction::Completion completion) {
            // Completion is reported on both paths: after the handler has finished, whatever its
            // result, or at once when there is no handler. Dropping either call would leave the
            // table waiting for the end of the swipe.
            if (handler)
                handler([completion](bool) {
                    if (completion)
                        completion();
                });
            else if (completion)
                completion();
        });
}

std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
ArticleListController::leadingSwipeActionConfigurationForRowAt(corekit::tables::CoreTableView&,
                                                               corekit::tables::CoreTableViewCell&,
                                                               IndexPath indexPath) {
    return swipeAction(Settings::Key::itemsSwipeLeading, indexPath);
}

std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
ArticleListController::trailingSwipeActionConfigurationForRowAt(corekit::tables::CoreTableView&,
                                                                corekit::tables::CoreTableViewCell&,
                                                                IndexPath indexPath) {
    return swipeAction(Settings::Key::itemsSwipeTrailing, indexPath);
}

} // namespace tarvel::lists
