/*
 * Shows the feeds a discovery found and hands the chosen ones on. viewDidLoad sorts them into new
 * and already subscribed, drops repeated addresses and builds the rows. A choice is kept twice, as
 * the selected state of a row's button and as an entry in m_subscribeFeeds, and the two must
 * change together: isValid counts the buttons, while subscribe and addToFolder read the map. Both
 * of these push the next page and do no network work here.
 */
#include "setup/AddSubscriptionController_Select.h"

#include <algorithm>
#include <set>

#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/text/URLString.h"
#include "setup/AddSubscriptionController_Folders.h"
#include "setup/AddSubscriptionController_Subscribing.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {

using platform::localizedString;

using corekit::nav::CoreBarItem;
using forms::FormView;

// Empty text counts as blank too, since the search finds nothing in it. Only these six ASCII
// characters are white space here; a no-break space makes the text not blank. Subscribing uses the
// same test for the name of a new folder.
bool isBlankText(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

namespace {

void addHeader(forms::FormViewController& page, std::string key, const std::string& text) {
    page.formView()->addCell(FormView::Cell::make<FormView::TextCell>(
        FormView::Cell::Size::regular, std::move(key), text, corekit::TextAlignment::left, std::nullopt, true, false));
}

// Compares the cell objects themselves, not their keys. A row that is already gone matches
// nothing.
bool sameRow(const std::weak_ptr<FormView::MultiButtonCell>& weak, const FormView::Cell& cell) {
    auto row = weak.lock();
    return row && row.get() == &cell;
}

} // namespace

AddSubscriptionController::Select::Select(Reader::FeedSource source, std::vector<Reader::FeedLink> feeds,
                                          std::string link, std::shared_ptr<ServiceConnector> connector)
    : Page("select"), m_source(source), m_feeds(std::move(feeds)), m_link(std::move(link)),
      m_connector(std::move(connector)) {
}

void AddSubscriptionController::Select::viewDidLoad() {
    Page::viewDidLoad();
    setNavigationBarItemIdentifiers({"navback.*", "title.select", "ok.subscribe"});
    // Room for the page's large title, as on the search page before it.
    formView()->setSpacingTop(CoreBarItem::Title::regularHeaderHeightShort());

    std::vector<Reader::FeedLink> fresh;
    std::vector<Reader::FeedLink> existing;
    std::set<std::string> seen;
    // The first feed with an address wins, with its title and its existing mark; later ones are
    // skipped. Three feeds with the addresses a, b, a give two rows.
    for (const auto& feed : m_feeds) {
        // One row per address: two rows that choose the same feed could only disagree.
        if (!seen.insert(feed.href).second)
            continue;
        (feed.existing ? existing : fresh).push_back(feed);
    }
    // A section's header is added only when the section has rows. Without any new feed
    // m_subscribeCells stays empty, so isValid is false and nothing can be subscribed to.
    if (!fresh.empty()) {
        addHeader(*this, "header-new", localizedString("Feeds"));
        for (const auto& feed : fresh)
            addFeedRow(feed, false);
        // With a single new feed there is nothing to choose between, so it starts selected. The
        // button and the map are both set, as toggle would do. front() is valid because addFeedRow
        // has just stored that one row.
        if (fresh.size() == 1) {
            if (auto row = m_subscribeCells.front().lock())
                row->button()->setSelected(true);
            m_subscribeFeeds.emplace(fresh.front().href, fresh.front());
        }
    }
    if (!existing.empty()) {
        addHeader(*this, "header-existing", localizedString("Already Subscribed"));
        for (const auto& feed : existing)
            addFeedRow(feed, true);
    }
    addSpace("space-before-subscribe");
    // The handlers hold the page weakly: a strong reference in a row of the page's own form would
    // keep the page alive through itself.
    auto weak = weakSelf<Select>();
    if (m_connector->supportsFolders())
        addButton("subscribe-to-folder", localizedString("Add to Folder…"), [weak](FormView::ButtonCell&) {
            if (auto self = weak.lock())
                self->addToFolder();
        });
    addButton("subscribe", localizedString("Subscribe"), [weak](FormView::ButtonCell&) {
        if (auto self = weak.lock())
            self->subscribe();
    });
    submitButtonId = "subscribe";
}

// The address is the row's key, which is unique because viewDidLoad has dropped duplicates. A feed
// with a blank title shows the link that was searched instead, and a reddit feed shows only the
// path of its address.
void AddSubscriptionController::Select::addFeedRow(const Reader::FeedLink& feed, bool existing) {
    const std::string title = isBlankText(feed.title) ? m_link : feed.title;
    const std::string text = m_source == Reader::FeedSource::reddit ? urlPath(feed.href) : feed.href;
    FormView::MultiButtonCell::Handler handler;
    if (!existing)
        handler = [weak = weakSelf<Select>(), feed](FormView::MultiButtonCell& row) {
            if (auto self = weak.lock())
                self->toggle(row, feed);
        };
    auto row = FormView::Cell::make<FormView::MultiButtonCell>(FormView::Cell::Size::regular, feed.href, title, text,
                                                               std::nullopt, std::move(handler));
    formView()->addCell(row);
    // A feed the account already has looks selected but gets no handler and a disabled button. Its
    // row goes into m_existingCells, so isValid does not count it as a choice and isCellEnabled
    // refuses it.
    if (existing) {
        row->button()->setSelected(true);
        row->button()->setEnabled(false);
        m_existingCells.push_back(row);
    } else {
        m_subscribeCells.push_back(row);
    }
}

// Flips the row's button and brings the map in line with it. The feed is the copy held by the
// row's handler, so it does not depend on m_feeds.
void AddSubscriptionController::Select::toggle(FormView::MultiButtonCell& row, const Reader::FeedLink& feed) {
    const bool selected = !row.button()->isSelected();
    row.button()->setSelected(selected);
    if (selected)
        m_subscribeFeeds.insert_or_assign(feed.href, feed);
    else
        m_subscribeFeeds.erase(feed.href);
}

// Besides answering, this updates the controls that depend on the answer: the "ok.subscribe" bar
// item and the folder row. Rows of existing feeds are selected as well, which is why only
// m_subscribeCells is counted.
bool AddSubscriptionController::Select::isValid() {
    const auto chosen = std::count_if(m_subscribeCells.begin(), m_subscribeCells.end(), [](const auto& weak) {
        auto row = weak.lock();
        return row && row->button()->isSelected();
    });
    const bool valid = chosen > 0;
    // The item may sit in the navigation bar or in the toolbar, so both are searched, and the
    // first bar that has it as a button ends the search. A missing bar fails the cast and is
    // passed over.
    for (const auto& bar : {navigationBarController(), toolbarController()}) {
        auto barController =
            std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController::BarViewController>(bar);
        if (!barController)
            continue;
        if (auto button = std::dynamic_pointer_cast<CoreBarItem::Button>(
                CoreBarItem::item("ok.subscribe", barController, false))) {
            button->button()->setEnabled(valid);
            if (button->hiddenWhenDisabled())
                button->button()->setHidden(!valid);
            break;
        }
    }
    // The folder row exists only if the connector supports folders, so it is looked up by key and
    // its absence is no error. It also stays disabled while the page itself is disabled.
    for (const auto& cell : formView()->cells())
        if (cell->key() == "subscribe-to-folder")
            if (auto folder = std::dynamic_pointer_cast<FormView::ButtonCell>(cell))
                folder->button()->setEnabled(valid && !isDisabled());
    return valid;
}

bool AddSubscriptionController::Select::isCellEnabled(const FormView::Cell& cell) {
    return std::none_of(m_existingCells.begin(), m_existingCells.end(),
                        [&](const auto& weak) { return sameRow(weak, cell); });
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Select::itemWithIdentifier(const std::string& identifier) {
    return identifier == "title.select" ? titleItem(identifier, m_link, false) : nullptr;
}

// The base page gets the first chance at the item. The subscribe item is handled here only while
// the page is pinned in the navigation; otherwise false reports it as not handled.
bool AddSubscriptionController::Select::performActionForItem(CoreBarItem& item, const std::any& sender) {
    if (Page::performActionForItem(item, sender))
        return true;
    if (item.identifier() == "ok.subscribe" && isPinnedInNavigation()) {
        subscribe();
        return true;
    }
    return false;
}

namespace {

// The map is ordered by address, so the feeds are passed on in that order and not in the order
// they were discovered.
std::vector<Reader::FeedLink> chosenFeeds(const std::map<std::string, Reader::FeedLink>& feeds) {
    std::vector<Reader::FeedLink> result;
    for (const auto& [href, feed] : feeds)
        result.push_back(feed);
    return result;
}

} // namespace

void AddSubscriptionController::Select::subscribe() {
    if (m_subscribeFeeds.empty())
        return; // the bar item can be clicked before validation disabled it
    pushPage(std::make_shared<Subscribing>(m_connector, chosenFeeds(m_subscribeFeeds), std::vector<std::string>{},
                                           std::nullopt));
}

// The same guard as in subscribe: with no feed chosen there is nothing to file into a folder, and
// no page is pushed.
void AddSubscriptionController::Select::addToFolder() {
    if (m_subscribeFeeds.empty())
        return;
    pushPage(std::make_shared<Folders>(chosenFeeds(m_subscribeFeeds), m_connector));
}

} // namespace tarvel::setup
