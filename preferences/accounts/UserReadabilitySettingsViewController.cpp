/*
 * Lists a user's feeds as tick rows that say whether a feed's articles open in Reader View.
 * buildRows() runs once, when the view loads, and reads the feeds and their settings from the
 * store. A click changes the ticks on screen and sends the matching change to the store's writer,
 * which finds the objects again by id in its own database. The rows are also kept weakly in
 * m_feedRows, through which Select All and Deselect All reach them.
 */
#include "preferences/accounts/UserReadabilitySettingsViewController.h"

#include <algorithm>

#include "corekit/controls/CoreMultiButton.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "preferences/accounts/SettingsRows.h"
#include "store/Feed.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel::accounts {
namespace {

constexpr const char* kReaderTitleIdentifier = "title.reader";

// Leaves a button alone when it already has the wanted state, so Select All touches only the rows
// not yet ticked.
void setTicked(forms::FormView::MultiButtonCell& row, bool ticked) {
    if (row.button()->isSelected() != ticked)
        row.button()->setSelected(ticked);
}

} // namespace

UserReadabilitySettingsViewController::UserReadabilitySettingsViewController(std::shared_ptr<User> user)
    : m_user(std::move(user)) {
}

std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>> UserReadabilitySettingsViewController::feedRows() const {
    std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>> rows;
    // Rows that no longer exist are left out, so the result can be shorter than the list.
    for (const auto& weak : *m_feedRows)
        if (auto row = weak.lock())
            rows.push_back(std::move(row));
    return rows;
}

std::string UserReadabilitySettingsViewController::title() {
    return platform::localizedString("Reader View");
}

void UserReadabilitySettingsViewController::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    buildRows();
}

void UserReadabilitySettingsViewController::buildRows() {
    auto streams = Store::listedStreamsOfType(*m_user, "Feed", *Store::realm()).sorted(Stream::Properties::title);
    std::vector<std::shared_ptr<Stream>> ordered = streams.objects();
    if (stickyStreamId) {
        // Moves the sticky stream to the front and keeps the others in title order: with C sticky,
        // A B C D becomes C A B D. An id that is not in the list changes nothing.
        const auto sticky = std::find_if(ordered.begin(), ordered.end(),
                                         [&](const auto& stream) { return stream->id() == *stickyStreamId; });
        if (sticky != ordered.end())
            std::rotate(ordered.begin(), sticky, sticky + 1);
    }

    addHelpRow(
        *this, "info",
        platform::localizedString("Select all feeds whose articles you want to be opened in Reader View by default."));
    const std::string userId = m_user->id();
    for (const bool reader : {true, false}) {
        // The handler shares the list itself rather than a copy of its contents. That matters
        // because the feed rows are added only after both buttons are made.
        auto rows = m_feedRows;
        auto button = forms::FormView::Cell::make<forms::FormView::ButtonCell>(
            forms::FormView::Cell::Size::regular, reader ? "all" : "none",
            reader ? platform::localizedString("Select All") : platform::localizedString("Deselect All"), nullptr,
            std::nullopt, [rows, userId, reader](forms::FormView::ButtonCell&) {
                // Carries the user's id into the writer's block instead of m_user, and the user is
                // looked up there in the database passed in.
                Store::IO::writer()->perform(true, [userId, reader](platform::Database& database) {
                    setReaderForAllFeeds(userId, reader, database);
                });
                for (const auto& weak : *rows)
                    if (auto row = weak.lock())
                        setTicked(*row, reader);
            });
        formView()->addCell(button);
    }
    addHeaderRow(*this, "feeds", platform::localizedString("Feeds"));

    for (const auto& stream : ordered) {
        const auto feed = std::dynamic_pointer_cast<Feed>(stream->representedObject());
        // Streams that stand for no feed get no row, and no space either if one of them is the
        // sticky stream.
        if (!feed)
            continue;
        addFeedRow(feed->id(), stream->title(), feed->reader());
        if (stickyStreamId && stream->id() == *stickyStreamId)
            addSpace("after-sticky-space", 8);
    }
}

void UserReadabilitySettingsViewController::addFeedRow(const std::string& feedId, const std::string& title,
                                                       bool reader) {
    auto row = forms::FormView::Cell::make<forms::FormView::MultiButtonCell>(
        forms::FormView::Cell::Size::regular, feedId, title, std::nullopt, std::nullopt,
        [feedId](forms::FormView::MultiButtonCell& cell) {
            // Read before the button is flipped, since the write below stores the opposite of this
            // value. Taking it afterwards would save the old setting again.
            const bool wasOn = cell.button()->isSelected();
            cell.button()->setSelected(!wasOn);
            Store::IO::writer()->perform(true, [feedId, wasOn](platform::Database& database) {
                // A feed deleted since the row was built is not found, and the click then stores
                // nothing.
                if (auto feed = database.object<Feed>(feedId))
                    feed->setReader(!wasOn);
            });
        });
    // Shows the stored setting before the row joins the form.
    setTicked(*row, reader);
    formView()->addCell(row);
    m_feedRows->push_back(row);
}

void UserReadabilitySettingsViewController::setReaderForAllFeeds(const std::string& userId, bool reader,
                                                                 platform::Database& database) {
    const auto user = database.object<User>(userId);
    if (!user)
        return;
    // Goes through the feeds the database lists now, not the rows on screen, so a feed added after
    // the page was built is changed as well.
    for (const auto& stream : Store::listedStreamsOfType(*user, "Feed", database).objects())
        if (auto feed = std::dynamic_pointer_cast<Feed>(stream->representedObject()))
            feed->setReader(reader);
}

std::vector<std::string> UserReadabilitySettingsViewController::navigationBarItemIdentifiers() const {
    return {leadingCloseOrBackItem(*this), kReaderTitleIdentifier, "dummy.reader"};
}

std::shared_ptr<corekit::nav::CoreBarItem>
UserReadabilitySettingsViewController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kReaderTitleIdentifier)
        return nullptr;
    // Uses the same title() text as the page itself, with no caption.
    return makeTitleItem(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regular, title(), std::nullopt);
}

bool UserReadabilitySettingsViewController::performActionForItem(corekit::nav::CoreBarItem& item,
                                                                 const std::any& /*sender*/) {
    // Answers false for items other than close and back, and for those two while the page is not
    // pinned.
    return performCloseOrBack(*this, id(), item.identifier());
}

} // namespace tarvel::accounts
