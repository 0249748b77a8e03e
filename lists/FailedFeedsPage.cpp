/*
 * Lists an account's feeds that carry a request error, each row with buttons to unsubscribe or to
 * try again. A live query feeds the table: its changes arrive in collectionDidChange and become
 * row insertions and deletions. A button's action goes from the cell through the table's data
 * source to the page, which asks the connector of the feed's own account. The answer comes back to
 * the cell by weak pointer and counts only if the cell still shows the same feed.
 */
#include "lists/FailedFeedsPage.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/FaceLookup.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/windows/Presentation.h"
#include "lists/BarDecoration.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Predicate.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"
#include "store/Feed.h"
#include "store/ObjectData.h"
#include "store/Store.h"
#include "store/Store_Changes.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::lists {

using corekit::nav::CoreBarItem;
using corekit::tables::CoreTableView;
using corekit::tables::CoreTableViewCell;

namespace {

constexpr double kButtonHeight = 22;
constexpr unsigned kNormal = 0;

// A feed is in the result while it is listed and has a "request-error" entry with a value, so
// clearing the error is enough to take its row away. Both conditions on the entry sit inside one
// any(), as they must hold for the same entry. Positions in this result are the table's row
// numbers.
platform::Results<Stream> failedStreams(const User& user) {
    using platform::Field;
    return Store::realm()
        ->query<Stream>()
        .filter(Field(Stream::Properties::user) == user && Field(Stream::Properties::listed) == true &&
                Field(Stream::Properties::representedObjectType) == "Feed")
        .filter(Field(Stream::Properties::data)
                    .any(Field(ObjectData::Properties::key) == "request-error" &&
                         Field(ObjectData::Properties::value) != nullptr))
        .sorted(Stream::Properties::title);
}

corekit::fonts::FontRef buttonFont() {
    return ui::Font::system(11, ui::FontWeight::bold);
}

// The pills' wash: a near-white plate on a light page, a faint lightening of a dark one, so that the titles drawn in
// the page's own text colours keep their contrast in both appearances.
ui::Color pillWash(const ui::Color& background) {
    const auto rgba = background.rgba();
    // The weights follow the eye's sensitivity to red, green and blue and add up to 1: white gives
    // 1 and takes the light plate, a grey of 0.2 gives 0.2 and takes the dark one.
    const double luminance = 0.2126 * rgba.red + 0.7152 * rgba.green + 0.0722 * rgba.blue;
    return luminance < 0.5 ? ui::Color::white().withAlpha(0.14) : ui::Color::white().withAlpha(0.85);
}

} // namespace

// Observation starts here because the constructor has no shared pointer to take a weak one from. A
// page made without create() would never hear of changes. The token is kept in the page, and the
// weak pointer keeps the observer from owning it.
std::shared_ptr<FailedFeedsPage> FailedFeedsPage::create(const User& user) {
    auto page = std::make_shared<FailedFeedsPage>(user);
    std::weak_ptr<FailedFeedsPage> weak = page;
    page->m_token =
        page->m_collection.observe([weak](const platform::Results<Stream>&, const platform::CollectionChange& change) {
            if (auto self = weak.lock())
                self->collectionDidChange(change);
        });
    return page;
}

FailedFeedsPage::FailedFeedsPage(const User& user)
    : TablePageColumn(std::string(kTitleIdentifier)), m_userId(user.id()), m_collection(failedStreams(user)) {
}

std::string FailedFeedsPage::caption(std::size_t count) {
    return count ? platform::localizedString("Feeds with errors during the last sync.")
                 : platform::localizedString("There were no errors during the last sync.");
}

// The text block, at least 60 points, plus the 40 that contentRect leaves free for the buttons.
// With a title of 13 points and a body line of 16, (31.2 + 16) / 2 rounds up to 24, doubled to 48,
// so 60 applies and the row is 100 tall.
double FailedFeedsPage::rowHeight() {
    const double t = corekit::fonts::cellTitle()->pointSize();
    const double b = corekit::fonts::bodyRegular()->lineHeight();
    return std::max(2 * std::ceil((t * 2.4 + b) * 0.5), 60.0) + 40;
}

// --- bars ---

std::shared_ptr<CoreBarItem> FailedFeedsPage::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kTitleIdentifier)
        return nullptr;
    // The caption is right for the moment of creation; numberOfRowsInSection keeps it up to date
    // afterwards.
    auto item = CoreBarItem::Title::create(identifier, CoreBarItem::Title::SizeMode::regularWithCaption);
    item->labels()->setTitle(platform::localizedString("Feed Issues"));
    item->labels()->setCaption(caption(m_collection.count()));
    item->setAssociatedScrollView(tableView());
    return item;
}

namespace {
// Only the opacity is animated, so the inset function answers with its fixed base for this bar.
BarDecoration::Bar fadingSeparator() {
    BarDecoration::Bar bar;
    bar.animatesSeparatorOpacity = true;
    return bar;
}
} // namespace

double FailedFeedsPage::navigationBarSeparatorVisiblity() const {
    // The table accessor is not const, hence the cast. The bar may ask before the view is loaded;
    // it then gets a fixed answer and the table is left untouched.
    auto& self = const_cast<FailedFeedsPage&>(*this);
    return isViewLoaded() ? lists::navigationBarSeparatorVisibility(*self.tableView(), fadingSeparator()) : 1;
}

double FailedFeedsPage::navigationBarSeparatorInset() const {
    auto& self = const_cast<FailedFeedsPage&>(*this);
    return isViewLoaded() ? lists::navigationBarSeparatorInset(*self.tableView(), fadingSeparator()) : 0;
}

// --- table ---

void FailedFeedsPage::viewDidLoad() {
    TableColumn::viewDidLoad();
    auto table = tableView();
    // The cell class has to be registered before the reload, since cellForRowAt dequeues by this
    // identifier.
    table->registerCell<Cell>(std::string(kCellIdentifier));
    table->setRowHeight(rowHeight());
    table->setPullToCloseEnabled(true);
    table->setInitialReload(true);
    table->reloadData(false, 0);
    table->setSpacingTop(CoreBarItem::Title::regularHeaderHeight());
}

void FailedFeedsPage::collectionDidChange(const platform::CollectionChange& change) {
    // Nothing is lost by returning: viewDidLoad reloads from the same collection.
    if (!isViewLoaded())
        return;
    auto table = tableView();
    switch (change.kind) {
    case platform::CollectionChange::Kind::initial:
        table->setInitialReload(true);
        table->deselectAll();
        table->reloadData(false, 0);
        return;
    case platform::CollectionChange::Kind::update: {
        // A changed title or message alone leaves the row as drawn.
        Store::Changes changes;
        for (const auto index : change.deletions)
            changes.deleteRows.push_back(makeIndexPath(0, static_cast<std::int64_t>(index)));
        for (const auto index : change.insertions)
            changes.insertRows.push_back(makeIndexPath(0, static_cast<std::int64_t>(index)));
        // An update with modifications only leaves this empty, and the table is not touched.
        if (!changes.isEmpty())
            changes.apply(*table);
        return;
    }
    // The rows stay as they are.
    case platform::CollectionChange::Kind::error:
        return;
    }
}

// Besides counting, this renews the caption, so the title bar follows the rows whenever the table
// asks for their number.
std::int64_t FailedFeedsPage::numberOfRowsInSection(CoreTableView&, std::int64_t) {
    const auto count = m_collection.count();
    if (auto title = titleItem())
        title->labels()->setCaption(caption(count));
    return static_cast<std::int64_t>(count);
}

std::shared_ptr<CoreTableViewCell> FailedFeedsPage::cellForRowAt(CoreTableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(std::string(kCellIdentifier));
    const auto row = indexPathRow(indexPath);
    // A row beyond the collection gets the cell without a feed instead of a read past the end.
    if (auto failed = std::dynamic_pointer_cast<Cell>(cell);
        failed && row >= 0 && static_cast<std::size_t>(row) < m_collection.count())
        if (const auto stream = m_collection.at(static_cast<std::size_t>(row)))
            failed->setStream(*stream);
    return cell;
}

std::optional<corekit::tables::RepresentedObject> FailedFeedsPage::representedObjectForRowAt(CoreTableView&,
                                                                                             IndexPath indexPath) {
    const auto row = indexPathRow(indexPath);
    if (row < 0 || static_cast<std::size_t>(row) >= m_collection.count())
        return std::nullopt;
    const auto stream = m_collection.at(static_cast<std::size_t>(row));
    // One object is kept for each feed id, so a feed is represented by the same pointer even after
    // its row has moved.
    auto& object = m_rowObjects[stream->id()];
    if (!object)
        object = std::make_shared<std::string>(stream->id());
    return object;
}

void FailedFeedsPage::unsubscribe(Cell& cell) {
    if (!cell.streamId())
        return;
    const auto feedId = *cell.streamId();
    // Disabled before anything else, so a second click cannot send a second request. If the feed
    // or its account is gone, the button is given back at once.
    cell.setUnsubscribing(true);
    // The page can list another account's feeds than the sidebar shows: the feed's own account unsubscribes it.
    const auto stream = Store::realm()->object<Stream>(feedId);
    const auto owner = stream ? stream->user() : nullptr;
    if (!owner) {
        cell.setUnsubscribing(false);
        return;
    }
    // The lock is held just for looking up the connector, not for the request.
    const auto connector = synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*owner); });
    // Weak, since the row may be gone before the answer. After a successful removal the button is
    // not given back here.
    std::weak_ptr<Cell> weak = std::static_pointer_cast<Cell>(cell.shared_from_this());
    connector->unsubscribeFeed(feedId, true, [weak, feedId](bool removed) {
        // A refusal gives the button back; a reused cell showing another feed is left alone.
        if (auto shown = weak.lock(); shown && !removed && shown->streamId() == feedId)
            shown->setUnsubscribing(false);
    });
}

void FailedFeedsPage::tryAgain(Cell& cell) {
    // A cell already waiting is left alone, so repeated clicks do not pile up requests.
    if (!cell.streamId() || cell.isTrying())
        return;
    const auto feedId = *cell.streamId();
    const auto stream = Store::realm()->object<Stream>(feedId);
    const auto owner = stream ? stream->user() : nullptr;
    if (!owner)
        return;
    const auto connector = synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*owner); });
    if (!connector)
        return;
    // Changed only after the feed, its account and the connector have been found, so none of the
    // early returns has a button to restore.
    cell.setTrying(true);
    std::weak_ptr<Cell> weak = std::static_pointer_cast<Cell>(cell.shared_from_this());
    // A refresh already running ("Already syncing.") fetches the feed too; either way the button comes back when
    // this request has its answer, and a mended feed has left the list by then.
    connector->sync([weak, feedId](Result<>) {
        // The cell is a view, so the answer is taken to the main queue. The id is compared there,
        // at the moment of use, as the cell may have been reused meanwhile.
        platform::MainQueue::async([weak, feedId] {
            if (auto shown = weak.lock(); shown && shown->streamId() == feedId)
                shown->setTrying(false);
        });
    });
}

// --- the row ---

void FailedFeedsPage::Cell::finishInit() {
    // The buttons live as long as the cell; setStream fills in the feed, and drawContent gives
    // them frames and colours.
    CoreTableViewCell::finishInit();
    m_button = corekit::CoreButton::create();
    m_button->setTitle(platform::localizedString(kUnsubscribe), kNormal);
    m_button->setTitleFont(buttonFont());
    m_button->setWantsLayer(true);
    if (const auto& layer = m_button->layer())
        layer->setMasksToBounds(true);
    addSubview(m_button);
    // The cell itself is the target, and performAction passes the click on to the page.
    m_button->addTarget(shared_from_this(), unsubscribeAction, corekit::CoreControl::Event::touchUpInside);
    m_retry = corekit::CoreButton::create();
    m_retry->setTitle(platform::localizedString("TRY AGAIN"), kNormal);
    m_retry->setTitleFont(buttonFont());
    m_retry->setWantsLayer(true);
    if (const auto& layer = m_retry->layer())
        layer->setMasksToBounds(true);
    addSubview(m_retry);
    m_retry->addTarget(shared_from_this(), tryAgainAction, corekit::CoreControl::Event::touchUpInside);
}

void FailedFeedsPage::Cell::setStream(const Stream& stream) {
    setTitle(stream.title());
    setText(stream.dataValue("request-error"));
    // Anything but a Feed leaves the address empty, which is drawn as "-".
    const auto feed = std::dynamic_pointer_cast<Feed>(stream.representedObject());
    m_link = feed ? feed->url() : std::nullopt;
    // The id is what the buttons act on and what late answers are compared with. The button states
    // are not touched here; prepareForReuse resets them.
    m_streamId = stream.id();
    invalidateDisplay();
}

void FailedFeedsPage::Cell::setUnsubscribing(bool unsubscribing) {
    // The enabled state doubles as the mark of a running unsubscription, which drawContent reads.
    // The title's width changes too, so the row has to be drawn again to resize the pill.
    m_button->setEnabled(!unsubscribing);
    m_button->setTitle(platform::localizedString(unsubscribing ? kUnsubscribing : kUnsubscribe), kNormal);
    invalidateDisplay();
}

void FailedFeedsPage::Cell::setTrying(bool trying) {
    // Kept apart from the button's enabled state because tryAgain and drawContent both ask for it.
    m_trying = trying;
    m_retry->setEnabled(!trying);
    m_retry->setTitle(trying ? platform::localizedString("TRYING AGAIN…") : platform::localizedString("TRY AGAIN"),
                      kNormal);
    invalidateDisplay();
}

bool FailedFeedsPage::Cell::performAction(ui::Action action, ui::Responder* sender) {
    if (action != unsubscribeAction && action != tryAgainAction)
        return CoreTableViewCell::performAction(action, sender);
    const auto table = tableView();
    // The cell holds no pointer to the page but finds it as the table's data source. In a table
    // without such a page the click does nothing, yet still counts as handled.
    if (auto page = table ? std::dynamic_pointer_cast<FailedFeedsPage>(table->dataSource()) : nullptr) {
        if (action == unsubscribeAction)
            page->unsubscribe(*this);
        else
            page->tryAgain(*this);
    }
    return true;
}

ui::Rect FailedFeedsPage::Cell::contentRect(ui::Rect bounds) const {
    ui::Rect rect = CoreTableViewCell::contentRect(bounds);
    // Keeps the text out of the strip the buttons use, the same 40 points that rowHeight adds;
    // never below zero for a very low row.
    rect.size.height = std::max(0.0, rect.size.height - 40);
    return rect;
}

void FailedFeedsPage::Cell::prepareForReuse() {
    CoreTableViewCell::prepareForReuse();
    m_button->setTitle(platform::localizedString(kUnsubscribe), kNormal);
    m_button->setEnabled(true);
    setTrying(false);
    // With the id gone, an answer still on its way for the old feed no longer matches and cannot
    // alter the buttons of the next one.
    m_streamId.reset();
    m_link.reset();
}

void FailedFeedsPage::Cell::drawContent(ui::Rect) {
    const auto title = corekit::fonts::cellTitle();
    const auto caption = corekit::fonts::preferredFont("caption1");
    const auto body = corekit::fonts::bodyRegular();
    const auto medium = corekit::fonts::systemFont(caption->pointSize(), ui::FontWeight::medium, false);
    // The buttons are placed here as well as the text, since their position follows from the last
    // text line and their width from the current title. Hence the setters that change a title also
    // invalidate the display.
    const ui::Rect content = contentRect(bounds());
    // Measured with the body font third, as the block was laid out, though the address is drawn in caption size.
    const ui::Rect block = corekit::stackedTextRect({title, caption, body}, std::nullopt, content);
    ui::Rect line(block.minX(), block.minY(), block.width(), title->lineHeight());
    corekit::String::draw(this->title().value_or("-"), line, *title, titleColor(), 1);
    line = ui::Rect(block.minX(), line.maxY(), block.width(), caption->lineHeight());
    corekit::String::draw(text().value_or("-"), line, *medium, titleColor(), 1);
    line = ui::Rect(block.minX(), line.maxY(), block.width(), caption->lineHeight());
    corekit::String::draw(m_link.value_or("-"), line, *caption, textColor(), 1);

    const auto shownFace = corekit::face(*this);
    const bool unsubscribing = !m_button->isEnabled(); // disabled only while its unsubscription runs
    if (unsubscribing) {
        // In the page's own background colour the pill disappears and just its words remain, which
        // shows that it cannot be pressed.
        m_button->setBackgroundColor(shownFace->background.color, kNormal);
        m_button->setTitleColor(shownFace->cell.text.normal, kNormal);
    } else {
        const ui::Color wash = pillWash(shownFace->background.color);
        const ui::Color error = shownFace->errorColor();
        m_button->setBackgroundColor(wash, kNormal);
        m_button->setBackgroundColor(wash, corekit::CoreControl::State::highlighted);
        m_button->setTitleColor(error.withAlpha(0.75), kNormal);
        m_button->setTitleColor(error.withAlpha(0.95), corekit::CoreControl::State::highlighted);
    }
    m_button->setNeedsDisplay(true);
    const std::string shown = m_button->title(kNormal).value_or("");
    // Rounded up so that the title is not cut, plus 22 points of room: a title 63.4 wide makes a
    // pill of 86.
    const double width = std::ceil(ui::TextLayout(shown, *buttonFont()).widestLineWidth()) + 22;
    // In the row's coordinates: the content view may be slid by a swipe, the pill stays with the row.
    const ui::Rect pill(content.minX(), line.maxY() + 4, width, kButtonHeight);
    const ui::Rect converted = convertRectFromView(contentView()->convertRectToView(pill, nullptr), nullptr);
    m_button->setFrame(converted);
    // Half the height makes the ends full half circles.
    if (const auto& layer = m_button->layer())
        layer->setCornerRadius(kButtonHeight / 2);

    // Try Again after it, in the same pill, dimmed while it waits.
    const ui::Color wash = pillWash(shownFace->background.color);
    const ui::Color accent = shownFace->cell.title.normal;
    m_retry->setBackgroundColor(m_trying ? shownFace->background.color : wash, kNormal);
    m_retry->setBackgroundColor(wash, corekit::CoreControl::State::highlighted);
    m_retry->setTitleColor(accent.withAlpha(m_trying ? 0.5 : 0.75), kNormal);
    m_retry->setTitleColor(accent.withAlpha(0.95), corekit::CoreControl::State::highlighted);
    m_retry->setNeedsDisplay(true);
    const std::string retryTitle = m_retry->title(kNormal).value_or("");
    const double retryWidth = std::ceil(ui::TextLayout(retryTitle, *buttonFont()).widestLineWidth()) + 22;
    // Placed from the first pill's right edge, so it shifts when that title changes: a pill from
    // 16 to 102 puts this one at 110.
    const ui::Rect retryPill(pill.maxX() + 8, pill.minY(), retryWidth, kButtonHeight);
    m_retry->setFrame(convertRectFromView(contentView()->convertRectToView(retryPill, nullptr), nullptr));
    if (const auto& layer = m_retry->layer())
        layer->setCornerRadius(kButtonHeight / 2);
}

} // namespace tarvel::lists
