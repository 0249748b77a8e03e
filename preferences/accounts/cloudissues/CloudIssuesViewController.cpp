/*
 * Keeps a newest-first copy of one cloud engine's error log and shows it as table rows, a count in
 * the title's caption and text for the clipboard. The constructor takes the log once; create()
 * adds an observer that takes it again and reloads the table. The table callbacks and logText()
 * read this copy and not the engine, so they agree with one another between two notifications. The
 * row objects run the other way, oldest first, and are looked up from the end. lastErrorText()
 * stands apart: it asks the engine directly and needs no column.
 */
#include "preferences/accounts/cloudissues/CloudIssuesViewController.h"

#include <cmath>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Monitor.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/gtk/Pasteboard.h"
#include "preferences/accounts/SettingsRows.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::services {
namespace {

using corekit::nav::CoreBarItem;
using corekit::tables::CoreTableView;
using corekit::tables::CoreTableViewCell;

constexpr std::string_view kCopyTitle = platform::localizable("Copy as Text");
// Brings its own line breaks, so the dashes stand on a line of their own whatever text comes
// before and after.
constexpr std::string_view kSeparator = "\n---\n";

// Only the lookup runs under the connector lock; the casts work on the shared pointer it returned.
// Null when the account's connector is neither of the two cloud services.
std::shared_ptr<CoreCloud> engineOf(const User& user) {
    const auto connector = synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
    if (const auto cloud = std::dynamic_pointer_cast<ServiceCloud>(connector))
        return cloud->cloud();
    if (const auto later = std::dynamic_pointer_cast<ServiceReadLater>(connector))
        return later->cloud();
    return nullptr;
}

// Used both to draw the title and to measure the button's width; the two must stay the same font
// or the text no longer fits its button.
corekit::fonts::FontRef copyFont() {
    return ui::Font::system(15, ui::FontWeight::medium, ui::Font::Design::rounded);
}

// The title centred on one line in the accent colour under a rounded wash that deepens while pressed.
void drawCopyButton(corekit::CoreButton& button, ui::GraphicsContext& context, ui::Rect rect) {
    const auto font = copyFont();
    const ui::Color accent = corekit::CoreButton::accentColor();
    const ui::Rect line = corekit::stackedTextRect({font}, std::nullopt, rect);
    corekit::String::draw(platform::localizedString(kCopyTitle), line, *font, accent, 1, std::nullopt,
                          corekit::TextAlignment::center);
    ui::Path wash;
    wash.addRoundedRect(rect.insetBy(8, 4), 8, 8);
    // The wash is filled after the text and so lies over it; its alpha of 0.1 or 0.2 keeps the
    // title readable.
    context.save();
    context.setFillColor(accent.withAlpha(button.isHighlighted() ? 0.2 : 0.1));
    context.fillPath(wash);
    context.restore();
}

} // namespace

// The observer needs a weak pointer to the finished shared object, which a constructor cannot get,
// so the observation starts here. Naming the engine as the notification's object keeps other
// engines' errors out. The weak capture lets the column go away while its handler is still
// registered.
std::shared_ptr<CloudIssuesViewController> CloudIssuesViewController::create(const User& user) {
    auto controller = std::make_shared<CloudIssuesViewController>(user);
    if (const auto engine = controller->m_engine.lock()) {
        std::weak_ptr<CloudIssuesViewController> weak = controller;
        controller->m_observation = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kCoreCloudDidAddErrorNotification), engine, [weak](const platform::Notification& notice) {
                if (auto self = weak.lock())
                    self->refreshForNewErrors(notice);
            });
    }
    return controller;
}

CloudIssuesViewController::CloudIssuesViewController(const User& user)
    : TablePageColumn(std::string(kTitleIdentifier)), m_userId(user.id()) {
    setHasToolbar(false);
    const auto engine = engineOf(user);
    // Held weakly, so an open column does not keep the engine alive.
    m_engine = engine;
    if (engine)
        take(engine->errors());
}

// A log of codes 23, 4, 999 gives the rows 999, 4, 23 and the objects 0, 1, 2. A fourth error puts
// a new row on top and adds only object 3; the three older objects stay as they are.
void CloudIssuesViewController::take(const std::vector<CoreCloud::EngineError>& errors) {
    m_collection.assign(errors.rbegin(), errors.rend());
    if (m_rowObjects.size() > errors.size())
        m_rowObjects.clear(); // not the log this list knew
    while (m_rowObjects.size() < errors.size())
        m_rowObjects.push_back(std::make_shared<std::size_t>(m_rowObjects.size()));
}

void CloudIssuesViewController::refreshForNewErrors(const platform::Notification& notification) {
    if (const auto engine = notification.object.as<CoreCloud>())
        take(engine->errors());
    // Before the view is loaded there is nothing to reload; viewDidLoad() then fills the table
    // from the collection taken here.
    if (isViewLoaded())
        tableView()->reloadData(false, 0);
}

std::string CloudIssuesViewController::logText() const {
    std::string text = platform::localizedString("Cloud Sync Error Log:") + std::string(kSeparator);
    for (std::size_t i = 0; i < m_collection.size(); ++i) {
        // The heading already ends in a separator, so the first entry gets none. With an empty log
        // the heading's separator and the closing one follow each other directly.
        if (i)
            text += kSeparator;
        text += m_collection[i].logText();
    }
    return text + std::string(kSeparator);
}

void CloudIssuesViewController::copyLog() {
    auto& board = ui::Pasteboard::general();
    board.clearContents();
    board.setString(logText());
}

std::optional<std::string> CloudIssuesViewController::lastErrorText(const User& user) {
    const auto engine = engineOf(user);
    const auto errors = engine ? engine->errors() : std::vector<CoreCloud::EngineError>{};
    if (errors.empty())
        return std::nullopt;
    // The engine appends, so its newest entry is at the back. The vector here is a local copy,
    // which keeps this reference valid to the end.
    const auto& last = errors.back();
    // The log text's first line is the entry's date and a colon.
    const std::string logged = last.logText();
    // Keeps the colon but not the line break, so the result stays on one line: a first line "D:"
    // and the description "failed 4" give "Last sync error, D: failed 4".
    const std::string dated = logged.substr(0, logged.find('\n'));
    const std::string what =
        last.error.description.empty() ? "CKError (" + std::to_string(last.error.code) + ")" : last.error.description;
    return platform::localizedString("Last sync error, ") + dated + " " + what;
}

std::string CloudIssuesViewController::caption(std::size_t count) {
    if (count == 0)
        return platform::localizedString("No errors");
    if (count == 1)
        return platform::localizedString("1 error");
    // Plain digits, without the locale's grouping.
    return platform::fillingPlaceholder(platform::localizedPlural("%@ error", "%@ errors", count),
                                        std::to_string(count));
}

// --- bars ---

std::shared_ptr<CoreBarItem> CloudIssuesViewController::itemWithIdentifier(const std::string& identifier) {
    if (identifier == kTitleIdentifier) {
        // The caption is the count at this moment; later counts reach the label through
        // numberOfRowsInSection().
        auto item = accounts::makeTitleItem(identifier, CoreBarItem::Title::SizeMode::regularWithCaption,
                                            platform::localizedString("Cloud Sync Log"), caption(m_collection.size()));
        // The labels place the large title from the rows' scroll position, so they need the table.
        item->setAssociatedScrollView(tableView());
        return item;
    }
    if (identifier != kCopyIdentifier)
        return nullptr;
    auto item = CoreBarItem::Button::create(identifier);
    const auto& button = item->button();
    button->setShowsHoverState(false);
    button->setDrawingHandler(drawCopyButton);
    // The 32 are 8 outside the wash and 8 between wash and text, on both sides. A text 90.3 wide
    // gives 91 + 32 = 123, and the wash is 107 wide.
    const double width =
        std::ceil(ui::TextLayout(platform::localizedString(kCopyTitle), *copyFont()).widestLineWidth()) + 32;
    ui::Rect frame = button->frame();
    frame.size.width = width;
    button->setFrame(frame);
    item->setWidth(width);
    item->widthDidChange();
    return item;
}

bool CloudIssuesViewController::performActionForItem(CoreBarItem& item, const std::any& sender) {
    if (item.identifier() != kCopyIdentifier)
        return TablePageColumn::performActionForItem(item, sender);
    copyLog();
    return true;
}

// --- table ---

void CloudIssuesViewController::viewDidLoad() {
    TableColumn::viewDidLoad();
    auto table = tableView();
    // Must come before the first reload, because cellForRowAt() dequeues by this identifier.
    table->registerCell<Cell>(std::string(kCellIdentifier));
    table->setPullToCloseEnabled(true);
    table->reloadData(false, 0);
    table->setSpacingTop(CoreBarItem::Title::regularHeaderHeight());
}

// Row count and caption come from the same number, so a reload brings the caption up to date
// without a call of its own.
std::int64_t CloudIssuesViewController::numberOfRowsInSection(CoreTableView&, std::int64_t) {
    const auto count = m_collection.size();
    if (auto title = titleItem())
        title->labels()->setCaption(caption(count));
    return static_cast<std::int64_t>(count);
}

// With three entries, rows 0 to 2 give an entry, and -1 or 3 give null. The pointer goes into
// m_collection and holds only until the next take().
const CoreCloud::EngineError* CloudIssuesViewController::entry(IndexPath indexPath) const {
    const auto row = indexPathRow(indexPath);
    return row >= 0 && static_cast<std::size_t>(row) < m_collection.size()
               ? &m_collection[static_cast<std::size_t>(row)]
               : nullptr;
}

std::shared_ptr<CoreTableViewCell> CloudIssuesViewController::cellForRowAt(CoreTableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(std::string(kCellIdentifier));
    if (auto issue = std::dynamic_pointer_cast<Cell>(cell); issue && entry(indexPath))
        issue->setError(*entry(indexPath));
    return cell;
}

std::optional<double> CloudIssuesViewController::heightForRowAt(CoreTableView& table, IndexPath indexPath) {
    const auto* shown = entry(indexPath);
    if (!shown)
        return 0;
    const auto& layout = table.tableLayout();
    const auto insets = CoreTableViewCell::defaultContentInsets();
    // The text wraps at the width left inside the table's and the cell's insets: 600 with cell
    // insets of 16 on both sides and no table insets leaves 568.
    const double width =
        layout.bounds.width() - layout.contentInset.left - layout.contentInset.right - insets.left - insets.right;
    return corekit::String::height(shown->logText(), *corekit::fonts::bodyRegular(), width) + insets.top +
           insets.bottom;
}

std::optional<corekit::tables::RepresentedObject>
CloudIssuesViewController::representedObjectForRowAt(CoreTableView&, IndexPath indexPath) {
    if (!entry(indexPath))
        return std::nullopt;
    // Turns the newest-first row into the oldest-first index. Of three entries row 0 has object 2;
    // after a fourth arrives the same entry is row 1 and 4 - 1 - 1 is again 2. This relies on
    // take() keeping both vectors equally long.
    return m_rowObjects[m_rowObjects.size() - 1 - static_cast<std::size_t>(indexPathRow(indexPath))];
}

// --- cell ---

void CloudIssuesViewController::Cell::setError(std::optional<CoreCloud::EngineError> error) {
    m_error = std::move(error);
    setNeedsDisplay(true);
}

std::string CloudIssuesViewController::Cell::shownText() const {
    return m_error ? m_error->logText() : "-";
}

void CloudIssuesViewController::Cell::prepareForReuse() {
    CoreTableViewCell::prepareForReuse();
    // Without this a recycled cell would go on showing its former entry until a new one is set.
    m_error.reset();
}

void CloudIssuesViewController::Cell::drawContent(ui::Rect /*dirtyRect*/) {
    corekit::String::draw(shownText(), contentRect(bounds()), *corekit::fonts::cellTitle(), titleColor(),
                          *corekit::fonts::bodyRegular(), textColor());
}

} // namespace tarvel::services
