/*
 * Keeps a row's title, count and symbol in step with its item, the program-wide filter and the
 * totals in m_count. A change of item drops the old observers, takes a starting count and lets one
 * new observer send later counts to setTotals, which asks for a redraw when the text of cstring
 * changes. The title is stored in the base cell and refreshed on a filter change, while the count
 * text, fonts and sizes are worked out anew at each call.
 */
#include "lists/AllItemsCell.h"

#include <cmath>

#include "corekit/base/Shape.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "store/Settings.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel::lists {

using corekit::Shape;

namespace {

bool setting(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

// The counter's entry, else the snapshot's, else 0.
Counter::Counts startingCounts(const Counter& counter, const std::string& id, const Stream::Object& item) {
    // Each number falls back on its own: with 12 unread in the counter and no starred entry there,
    // the result is 12 and the snapshot's starred count.
    const Counter::Counts initial = item.initialCounts.value_or(Counter::Counts{});
    return {counter.unreadCount(id).value_or(initial.unread), counter.starredCount(id).value_or(initial.starred)};
}

} // namespace

corekit::fonts::FontRef AllItemsCell::headerTitleFont() {
    return corekit::fonts::cachedSystemFont(corekit::fonts::preferredFont("body")->pointSize() + 2,
                                            ui::FontWeight::bold, true);
}

// A cell without an item answers true, so a true result does not mean that the item may be
// dereferenced.
bool AllItemsCell::isAccountRow() const {
    return !item() || item()->id.type == 0;
}

void AllItemsCell::setTitle(std::optional<std::string>) {
    refreshTitle();
}

void AllItemsCell::refreshTitle() {
    std::string shown = item() && item()->id.type == 1
                            ? platform::localizedString("Archive")
                            : app::AppState::shared().filterTitle(app::AppState::shared().filter());
    if (title() == std::optional<std::string>(shown))
        return;
    // The base setter is named outright, because this class's own setTitle comes straight back
    // here and would store nothing.
    StreamBaseCell::setTitle(std::move(shown));
    setNeedsDisplay();
}

void AllItemsCell::itemDidChange(const std::optional<Stream::Object>& old) {
    StreamCell::itemDidChange(old);
    // Both go first, so that at most one observer is held afterwards. A row of a type other than 0
    // ends with neither and with zero totals.
    m_user.reset();
    m_folderStream.reset();
    const auto* row = item() ? &*item() : nullptr;
    if (!row || row->id.type != 0) {
        setTotals({});
        return;
    }
    // The observer's callback holds the cell weakly and remembers the generation it was made
    // under; once the cell has moved to another generation, a late call can't write its counts
    // here.
    auto weak = std::weak_ptr<AllItemsCell>(std::static_pointer_cast<AllItemsCell>(shared_from_this()));
    const auto generation = this->generation();
    if (!row->id.parent) {
        const auto counts = startingCounts(User::counter(), row->id.user, *row);
        m_user = User::Observer::create(row->id.user, true);
        m_user->observe([weak, generation](StoreObject<User>& observer) {
            auto self = weak.lock();
            if (self && self->generation() == generation && !observer.isInvalidated())
                self->setTotals(static_cast<User::Observer&>(observer).data().counts);
        });
        setTotals(counts);
    } else {
        const auto counts = startingCounts(Stream::counter(), *row->id.parent, *row);
        m_folderStream = Stream::Observer::create(*row->id.parent, true);
        m_folderStream->observe([weak, generation](StoreObject<Stream>& observer) {
            auto self = weak.lock();
            if (self && self->generation() == generation && !observer.isInvalidated())
                self->setTotals(static_cast<Stream::Observer&>(observer).data().counts);
        });
        setTotals(counts);
    }
}

void AllItemsCell::setTotals(Counter::Counts counts) {
    if (counts == m_count)
        return;
    // The text is compared, not just the counts: under filter 2, starred going from 4 to 5 changes
    // m_count but not what is drawn, so no redraw follows.
    const std::string before = cstring();
    m_count = counts;
    if (cstring() != before)
        setNeedsDisplay();
}

void AllItemsCell::filterDidChange() {
    refreshTitle();
    // Asked for even if the title stays the same, since the count and the symbol depend on the
    // filter too.
    setNeedsDisplay();
}

// Filters 3 and 2 both count unread articles but differ at zero: an account row then shows nothing
// under 3 and "No Items" under 2. Filter 1 counts starred ones, and another value gives no text. A
// hide setting wins over both the number and "No Items".
std::string AllItemsCell::cstring() const {
    const auto filter = app::AppState::shared().filter();
    std::int64_t total = 0;
    if (filter == 3) {
        if (setting(Settings::Key::subscriptionsHideAllItemsCount))
            return {};
        total = m_count.unread;
        return total < 1 ? std::string() : platform::localizedDecimal(total);
    }
    if (filter == 2) {
        if (setting(Settings::Key::subscriptionsHideUnreadCount))
            return {};
        total = m_count.unread;
    } else if (filter == 1) {
        if (setting(Settings::Key::subscriptionsHideStarredCount))
            return {};
        total = m_count.starred;
    } else {
        return {};
    }
    if (total < 1)
        return item() && item()->id.type == 0 ? platform::localizedString("No Items") : std::string();
    return platform::localizedDecimal(total);
}

corekit::fonts::FontRef AllItemsCell::titleFont() const {
    return isAccountRow() ? headerTitleFont() : corekit::fonts::cellTitle();
}

ui::Color AllItemsCell::titleColor() const {
    return isAccountRow() ? face()->toolbar.title : StreamCell::titleColor();
}

// Goes together with imageSpacing: an account row has neither a symbol nor the gap beside it.
ui::Size AllItemsCell::imageSize() const {
    return isAccountRow() ? ui::Size() : StreamCell::imageSize();
}

double AllItemsCell::imageSpacing() const {
    return isAccountRow() ? 0 : kImageSpacing;
}

// Follows the font size: at 13 points the limit is 585.
double AllItemsCell::maxContentWidth() const {
    return std::floor(corekit::fonts::cellTitle()->pointSize() * 45);
}

void AllItemsCell::drawImagePlaceholder(ui::Rect rect) {
    auto* context = ui::GraphicsContext::current();
    if (!context || !item())
        return;
    const double h = rect.height();
    const ui::Color color = imageColor();
    context->save();
    if (item()->id.type == 1) {
        context->setFillColor(color);
        context->fillPath(Shape::archivePath(rect, 1.5 * h), Shape::archive(1.5 * h).fillRule());
    } else if (item()->id.type != 0) {
        // The filter's symbol cut out of a rounded square.
        context->beginTransparencyLayer();
        ui::Path box;
        box.addRoundedRect(rect, 3, 3);
        context->setFillColor(color);
        context->fillPath(box);
        // Clear erases what is already in the target. Inside the transparency layer that is just
        // the square, so the row's background shows through the hole instead of being erased with
        // it.
        context->setBlendMode(ui::GraphicsContext::BlendMode::clear);
        const auto filter = app::AppState::shared().filter();
        ui::Path symbol;
        if (filter == 1) {
            symbol = Shape::starPath(rect, 1.5 * h);
        } else if (filter == 2) {
            // A circle around the middle: in a box 20 high it is 12 across and starts 6 left of
            // the centre.
            symbol.addEllipse(ui::Rect(rect.midX() - 0.3 * h, rect.midY() - 0.3 * h, 0.6 * h, 0.6 * h));
        } else {
            symbol = Shape::listPath(rect, 1.5 * h);
        }
        context->fillPath(symbol);
        context->setBlendMode(ui::GraphicsContext::BlendMode::normal);
        context->endTransparencyLayer();
    }
    context->restore();
}

} // namespace tarvel::lists
