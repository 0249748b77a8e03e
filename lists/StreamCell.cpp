/*
 * Keeps one sidebar row in step with its stream, its site's icon and the current filter, and draws
 * it. setItem raises the generation, then itemDidChange subscribes to the stream, shows the item's
 * own values and asks for the icon; later values arrive through streamDidChange and the static
 * icon callbacks. The stream and icon callbacks capture the generation, so it must be raised
 * before they are made. Drawing works from the stored values, and drawContent measures the
 * trailing text first because contentRect takes that width off the title's space. finishInit must
 * follow construction, as the callbacks need the row's shared owner.
 */
#include "lists/StreamCell.h"

#include <cmath>
#include <functional>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreControl.h"
#include "lists/SidebarIcons.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/Stream.h"

namespace tarvel::lists {

using corekit::Shape;

namespace {

bool setting(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

// 0 is the layout in which folders open in place; the disclosure button and the indentation depend
// on it.
std::int64_t folderLayout() {
    return platform::UserDefaults::standard()->integer(Settings::rawValue(Settings::Key::folderLayout));
}

bool endsWith(const std::string& text, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned: for the 6 characters of
    // "videos" against the 7 of "/videos" it would wrap to a huge position, and compare would
    // throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A shape's path, filled (by the rule its named shape uses: the symbols with holes are even-odd) or stroked.
void drawShape(const ui::Path& path, const ui::Color& color, bool fill, double lineWidth = 1,
               ui::GraphicsContext::FillRule rule = ui::GraphicsContext::FillRule::winding) {
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    // Colours and line width are put back afterwards, so shapes drawn one after another, such as a
    // feed's box and star, do not inherit each other's settings.
    context->save();
    if (fill) {
        context->setFillColor(color);
        context->fillPath(path, rule);
    } else {
        context->setStrokeColor(color);
        context->setLineWidth(lineWidth);
        context->strokePath(path);
    }
    context->restore();
}

} // namespace

void applyListSpring(corekit::CoreShapeButton& button) {
    const auto spring = corekit::anim::Animator::Configuration::preset().interface;
    button.stiffness = spring.stiffness;
    // The damping is given as a share of critical damping for a unit mass, 2·√stiffness: stiffness
    // 100 with dampiness 10 gives 10 / 20 = 0.5. A stiffness of 1 or less takes 1 instead, which
    // also keeps zero out of the division.
    button.dampingAdjustment = spring.stiffness > 1 ? spring.dampiness / (2 * std::sqrt(spring.stiffness)) : 1;
}

StreamCell::StreamCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : StreamBaseCell(style, std::move(reuseIdentifier)), m_button(corekit::CoreShapeButton::create()) {
    m_button->shapeLayer()->rotate = M_PI / 2; // the triangle turns down when its folder opens
    applyListSpring(*m_button);
    // Hidden until updateButton finds a folder to open; drawImagePlaceholder takes hidden to mean
    // that the row draws a symbol of its own.
    m_button->setHidden(true);
}

void StreamCell::finishInit() {
    StreamBaseCell::finishInit();
    contentView()->addSubview(m_button);
    // Done here and not in the constructor, because shared_from_this works only once a shared_ptr
    // owns the row.
    m_button->addTarget(shared_from_this(), buttonAction, corekit::CoreControl::Event::touchUpInside);
    observeNotifications();
}

std::weak_ptr<StreamCell> StreamCell::weakSelf() {
    return std::static_pointer_cast<StreamCell>(shared_from_this());
}

bool StreamCell::performAction(ui::Action action, ui::Responder* sender) {
    if (action == buttonAction) {
        if (auto* button = dynamic_cast<corekit::CoreButton*>(sender))
            cellButtonAction(*button);
        // Counts as handled even when the sender is no CoreButton, so this action never goes on to
        // the base.
        return true;
    }
    return StreamBaseCell::performAction(action, sender);
}

// Both registrations last as long as their members: prepareForReuse drops them and calls this
// again. The closures hold the row weakly, since a strong pointer could keep it alive through its
// own registrations.
void StreamCell::observeNotifications() {
    auto weak = weakSelf();
    m_imageObservation = platform::NotificationCenter::defaultCenter().addObserver(
        "CoreWebImage.didBecomeAvailable", [weak](const platform::Notification& notification) {
            const auto url = notification.object.as<std::string>();
            if (!url)
                return;
            if (auto self = weak.lock())
                self->imageDidBecomeAvailable(*url);
        });
    m_filterObserverToken = app::AppState::shared().addFilterObserver([weak](std::int64_t, int) {
        if (auto self = weak.lock())
            self->filterDidChange();
    });
}

void StreamCell::prepareForReuse() {
    StreamBaseCell::prepareForReuse();
    m_imageObservation.reset();
    m_filterObserverToken.reset();
    // On a row that had no item this returns early, hence the extra step below. With an item the
    // generation moves by two, say from 7 to 9, which does no harm because generations are only
    // compared for equality.
    setItem(std::nullopt);
    ++m_generation; // even a row without item drops the answers it still waits for
    observeNotifications();
}

// --- the item ---

void StreamCell::setItem(std::optional<Stream::Object> item) {
    if (m_item == item)
        return;
    auto old = std::move(m_item);
    m_item = std::move(item);
    // Raised before itemDidChange, because the observer and the icon request made there capture
    // the new number. Raised afterwards, it would make their own answers look old and be dropped.
    ++m_generation;
    itemDidChange(old);
}

void StreamCell::itemDidChange(const std::optional<Stream::Object>&) {
    m_stream.reset();
    if (m_item && m_item->id.stream) {
        m_stream = Stream::Observer::create(*m_item->id.stream, true);
        auto weak = weakSelf();
        const auto generation = m_generation;
        // Within one generation m_stream is the observer made here, so the closure can pass the
        // row's own member on.
        m_stream->observe([weak, generation](StoreObject<Stream>&) {
            auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->streamDidChange(self->m_stream);
        });
    }
    // These values stand until the observer reports. Without an item each setter gets none, which
    // empties the row.
    setTitle(m_item ? std::optional<std::string>(m_item->title) : std::nullopt);
    setLink(m_item ? m_item->link : std::nullopt);
    setCounts(m_item ? m_item->initialCounts : std::nullopt);
    m_fetchFailed = false; // until the stream's observer says otherwise
    updateButton();
}

void StreamCell::streamDidChange(const std::shared_ptr<Stream::Observer>& observer) {
    if (!observer || observer->isInvalidated())
        return;
    // Compared as optionals, so an item without a stream id matches no observer.
    if (!m_item || m_item->id.stream != std::optional<std::string>(observer->id()))
        return;
    const auto data = observer->data();
    setTitle(data.title);
    setLink(data.link);
    setCounts(data.counts);
    // The mark needs its own redraw: setCounts compares the count text alone, and the mark is not
    // part of it.
    if (data.fetchFailed != m_fetchFailed) {
        m_fetchFailed = data.fetchFailed;
        setNeedsDisplay();
    }
}

void StreamCell::setTitle(std::optional<std::string> value) {
    if (value == title())
        return;
    StreamBaseCell::setTitle(std::move(value));
    setNeedsDisplay();
}

void StreamCell::setCounts(std::optional<Counter::Counts> counts) {
    // The texts are compared, not the counts: under filter 2 a starred count going from 3 to 4
    // leaves the text as it was and costs no redraw, nor does going from no counts to 0.
    const std::string before = cstring();
    m_counts = counts;
    if (cstring() != before)
        setNeedsDisplay();
}

void StreamCell::updateButton() {
    const bool shown = m_item && m_item->id.stream && m_item->isFolder && folderLayout() == 0;
    m_button->setHidden(!shown);
    if (!shown)
        return;
    // Animations are off while the button takes the folder's stored state, so a reused row does
    // not swing its triangle over from the previous folder's position.
    m_button->animationsDisabled = true;
    const bool expanded = Folder::isExpanded(*m_item->id.stream);
    m_button->setAccessibilityName(expanded ? platform::localizedString("Collapse Folder")
                                            : platform::localizedString("Expand Folder"));
    if (m_button->isSelected() == expanded) {
        if (m_button->shapeLayer()->alpha() == -1)
            m_button->setNeedsDisplay();
    } else {
        m_button->setSelected(expanded);
    }
    m_button->animationsDisabled = false;
}

void StreamCell::filterDidChange() {
    setNeedsDisplay();
}

// --- the icon ---

void StreamCell::setLink(std::optional<std::string> link) {
    if (link && link == m_link)
        return;
    if (!link && !m_link)
        return;
    m_link = std::move(link);
    // Cleared before the request: an answer that came during the call would otherwise be wiped,
    // and the old site's icon must not stand beside a new title while the next one is awaited.
    setImage(nullptr);
    if (m_link)
        requestFavicon(*m_link, false);
    setNeedsDisplay();
}

void StreamCell::requestFavicon(const std::string& urlString, bool byKey) {
    const auto icons = SidebarIcons::installed();
    const auto face = sidebarFace();
    if (!icons || !face)
        return;
    auto weak = weakSelf();
    // The captured generation and the face and address in the answer let the handlers tell a late
    // answer from a current one; byKey picks how strictly the address is compared.
    const auto generation = m_generation;
    icons->favicon(urlString, face,
                   [weak, generation, byKey](const std::shared_ptr<corekit::CoreFace>& drawnFor, const std::string& url,
                                             const ui::ImageRef& image) {
                       if (byKey)
                           iconDidLoad(weak, generation, drawnFor, url, image);
                       else
                           imageDidLoad(weak, generation, drawnFor, url, image);
                   });
}

namespace {

// The answer is for the sidebar's current face and for the row as it still is.
std::shared_ptr<StreamCell> answeredCell(const std::weak_ptr<StreamCell>& weak, std::uint64_t generation,
                                         const std::shared_ptr<corekit::CoreFace>& face) {
    // Faces are compared by name, so the same face held in another object still counts. After a
    // switch the answer for the old face is dropped, and the request made by faceDidChange brings
    // the new icon.
    const auto current = sidebarFace();
    if (!face || !current || face->name != current->name)
        return nullptr;
    auto cell = weak.lock();
    if (!cell || cell->generation() != generation || !cell->link())
        return nullptr;
    return cell;
}

} // namespace

void StreamCell::imageDidLoad(const std::weak_ptr<StreamCell>& weak, std::uint64_t generation,
                              const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                              const ui::ImageRef& image) {
    auto cell = answeredCell(weak, generation, face);
    // answeredCell returns a cell only if it has a link, which is what makes this dereference
    // valid.
    if (!cell || *cell->link() != urlString)
        return;
    cell->setImage(image);
    cell->setNeedsDisplay();
}

void StreamCell::iconDidLoad(const std::weak_ptr<StreamCell>& weak, std::uint64_t generation,
                             const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                             const ui::ImageRef& image) {
    auto cell = answeredCell(weak, generation, face);
    if (!cell)
        return;
    // The address may be another one of the same site, so keys are compared. A missing key is
    // turned away first, because two missing keys would compare equal.
    const auto key = iconKey(urlString);
    if (!key || key != iconKey(*cell->link()))
        return;
    cell->setImage(image);
    cell->setNeedsDisplay();
}

void StreamCell::imageDidBecomeAvailable(const std::string& urlString) {
    if (!m_link)
        return;
    // The request goes out with the announced address rather than the row's link, so its answer is
    // matched by key; the exact comparison in imageDidLoad would reject it wherever the two
    // differ.
    const auto key = iconKey(urlString);
    if (key && key == iconKey(*m_link))
        requestFavicon(urlString, true);
}

void StreamCell::faceDidChange() {
    StreamBaseCell::faceDidChange();
    // The image was drawn for the previous face, so it goes and is asked for again. The generation
    // stays, as the item is the same.
    setImage(nullptr);
    if (m_link)
        requestFavicon(*m_link, false);
}

void StreamCell::invalidateDisplay() {
    StreamBaseCell::invalidateDisplay();
    // Neither face nor generation changes here, so an answer still under way from an earlier
    // request passes the checks too, and the one that arrives last stays.
    setImage(nullptr);
    if (m_link)
        requestFavicon(*m_link, false);
}

void StreamCell::setNeedsDisplay() {
    StreamBaseCell::setNeedsDisplay();
    // The disclosure button is a view of its own and is marked along with the row.
    if (!m_button->isHidden())
        m_button->setNeedsDisplay();
}

// --- counts and geometry ---

std::string StreamCell::cstring() const {
    // Filter 1 counts starred articles; the others show the unread count, and 1, 2 and 3 each have
    // a hide setting. With 5 starred and 541 unread, filter 3 gives 541.
    const auto filter = app::AppState::shared().filter();
    if ((filter == 1 && setting(Settings::Key::subscriptionsHideStarredCount)) ||
        (filter == 2 && setting(Settings::Key::subscriptionsHideUnreadCount)) ||
        (filter == 3 && setting(Settings::Key::subscriptionsHideAllItemsCount)))
        return {};
    if (!m_counts)
        return {};
    const auto value = filter == 1 ? m_counts->starred : m_counts->unread;
    return value < 1 ? std::string() : platform::localizedDecimal(value);
}

void StreamCell::refreshFetchFailed() {
    if (!m_item || !m_item->id.stream)
        return;
    // Main's own connection: a read for the row on screen, of the newest committed state.
    const auto stream = Store::realm()->object<Stream>(*m_item->id.stream);
    // The presence of the value is what counts, whatever it holds. A stream no longer in the store
    // reads as not failed, which takes the mark away.
    const bool failed = stream && stream->dataValue("request-error").has_value();
    if (failed == m_fetchFailed)
        return;
    m_fetchFailed = failed;
    setNeedsDisplay();
}

std::string StreamCell::trailingText() const {
    const std::string count = cstring();
    if (!m_fetchFailed)
        return count;
    // With 12 unread this gives the mark, a space and 12. With an empty count the mark stands
    // alone, so a failed feed shows it even while counts are hidden.
    return count.empty() ? std::string("\u26a0") : "\u26a0 " + count;
}

std::string StreamCell::accessibilityName() const {
    // Built from the inside out, each step wrapping the last: "Tech News", then "Tech News, 12
    // unread", then the same with ", the last update failed". The count comes from cstring, so one
    // hidden by a setting is not read out either.
    std::string name = title().value_or(std::string());
    const std::string count = cstring();
    if (!count.empty()) {
        const bool starred = app::AppState::shared().filter() == 1;
        // TRANSLATORS: a list row read out: its title, then its count ("Tech News, 12 unread").
        name = platform::fillingPlaceholders(starred ? platform::localizedString("%@, %@ starred")
                                                     : platform::localizedString("%@, %@ unread"),
                                             name, count);
    }
    if (m_fetchFailed)
        // TRANSLATORS: a sidebar row read out whose feed did not load at the last sync ("Tech News, 12 unread, …").
        name = platform::fillingPlaceholder(platform::localizedString("%@, the last update failed"), name);
    return name;
}

unsigned StreamCell::accessibilityStates() const {
    unsigned states = StreamBaseCell::accessibilityStates();
    // updateButton keeps the selected state equal to the folder being expanded; a row with a
    // hidden button reports neither state.
    if (!m_button->isHidden())
        states |= m_button->isSelected() ? ui::AccessibilityState::expanded : ui::AccessibilityState::collapsed;
    return states;
}

ui::Color StreamCell::countColor() const {
    const auto& text = face()->cell.text;
    if (!isSelected() && !isHighlighted())
        return text.normal;
    return isEmphasized() ? text.selected : text.unemphasizedSelected;
}

bool StreamCell::isBlankText(const std::string& text) {
    return platform::TextScanner::trimmingWhitespace(text).empty();
}

double StreamCell::indentation() const {
    if (folderLayout() != 0 || !m_item || !m_item->id.parent)
        return 0;
    // One icon step: an icon 16 points wide gives 16 + 5 = 21.
    return imageSize().width + kImageSpacing;
}

ui::Size StreamCell::imageSize() const {
    return sidebarFaviconSize();
}

ui::Rect StreamCell::contentRect(ui::Rect bounds) const {
    // With a base width of 200, a count width of 24 and an indent of 21, the origin moves right by
    // 21 and 155 remain for the title. m_countWidth is left from the last measuring, so it is
    // taken off only while there is text to show.
    ui::Rect rect = StreamBaseCell::contentRect(bounds);
    if (!isBlankText(trailingText()))
        rect.size.width -= m_countWidth;
    const double indent = indentation();
    rect.origin.x += indent;
    rect.size.width -= indent;
    return rect;
}

void StreamCell::drawContent(ui::Rect dirtyRect) {
    const std::string count = trailingText();
    // Measured before the base draws, because contentRect reads m_countWidth; measured later, the
    // title would be laid out for the previous count. A blank text leaves the old width standing,
    // which contentRect then ignores.
    if (!isBlankText(count))
        m_countWidth = ui::TextLayout(count, *corekit::fonts::bodyRegular()).widestLineWidth() + 4;
    StreamBaseCell::drawContent(dirtyRect);
    drawCount(bounds());
}

void StreamCell::drawCount(ui::Rect bounds) {
    const std::string count = trailingText();
    if (isBlankText(count))
        return;
    // Indented like the title, yet still ending at the row's trailing edge.
    ui::Rect base = StreamBaseCell::contentRect(bounds);
    const double indent = indentation();
    // Worked from the base's rect, since this class's contentRect has already taken the count off.
    // With x 10, width 200, count width 24 and indent 21, base becomes x 31 and width 155; a line
    // of that full width plus 24 ends at 210, where the base's rect ended.
    base.size.width -= m_countWidth + indent;
    base.origin.x += indent;
    const auto font = corekit::fonts::bodyRegular();
    const ui::Rect line = corekit::stackedTextRect({font}, std::nullopt, base);
    const ui::Rect rect(line.minX(), line.minY(), line.width() + m_countWidth, line.height());
    drawString(count, rect, *font, countColor(), 2);
}

std::optional<std::int64_t> StreamCell::displayHash() const {
    std::size_t hash = 0;
    // Each step folds in the hash so far, so order matters: a text that moves from the title to
    // the count changes the result.
    auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    // Whether there is a title is mixed in apart from its text, so that none and an empty one
    // differ.
    mix(title() ? 1 : 0);
    if (title())
        mix(std::hash<std::string>()(*title()));
    mix(std::hash<std::string>()(trailingText()));
    // The image counts by its address: a new image object changes the hash even if it looks the
    // same.
    mix(image() ? std::hash<const void*>()(image().get()) : 0);
    mix(isSelected() ? 2 : 0);
    mix(isHighlighted() ? 4 : 0);
    return static_cast<std::int64_t>(hash);
}

// --- drawing ---

void StreamCell::drawImage(const ui::Image& image, std::optional<ui::Color>, ui::Rect rect) {
    // The icon keeps its own colours: the cache drew it for the face already.
    corekit::drawImage(image, corekit::aspectFitRect(image.size(), rect), corekit::ImageAlignment::center,
                       corekit::ImageAlignment::center, std::nullopt, std::nullopt, std::nullopt, true);
}

ui::Path StreamCell::disclosurePath(double h) const {
    // A square of 0.4·h centred in the h × h box, narrowed to 0.2·h: a right-pointing triangle.
    const double side = 0.4 * h, width = 0.2 * h;
    // For h = 20 the side is 8, the width 4, x = 6 + 2 = 8 and y = 6, so the corners are (8, 6),
    // (12, 10) and (8, 14), centred on 10 both ways.
    const double x = 0.3 * h + (side - width) / 2, y = 0.3 * h;
    ui::Path path;
    path.moveTo({x, y});
    path.lineTo({x + width, y + side / 2});
    path.lineTo({x, y + side});
    return path;
}

void StreamCell::drawImagePlaceholder(ui::Rect rect) {
    const double h = rect.height();
    // A visible button stands in for any symbol: it gets the triangle and the icon's place. The
    // path is laid out from the box's own corner and not from rect's origin, because the frame
    // puts it in position.
    if (!m_button->isHidden()) {
        m_button->shapeSize = rect.size;
        const auto path = disclosurePath(h);
        m_button->path = path;
        m_button->shapeLayer()->basePath = path;
        m_button->shapeLayer()->setAlpha(m_button->shapeLayer()->alpha());
        m_button->setFrame(rect);
        return;
    }
    if (!m_item)
        return;
    const ui::Color color = imageColor();
    if (m_item->isFeed) {
        auto* context = ui::GraphicsContext::current();
        if (!context)
            return;
        // Rounded up to an even number: a 13-point body font gives 2·⌈19 / 2⌉ = 20 and so a corner
        // radius of 2. This side sizes the corners alone; the box fills rect.
        const double side = 2 * std::ceil((corekit::fonts::preferredFont("body")->pointSize() + 6) / 2);
        ui::Path box;
        box.addRoundedRect(rect, side / 10, side / 10);
        drawShape(box, color.withAlpha(0.1), true);
        drawShape(Shape::starPath(rect, 1.5 * h), color, true);
    } else if (m_item->isSavedSearch) {
        drawSavedSearchIcon(rect);
    } else if (m_item->isTag) {
        drawTagIcon(rect);
    }
}

void StreamCell::drawSavedSearchIcon(ui::Rect rect) {
    const double h = rect.height();
    const ui::Color color = imageColor();
    const auto& userId = app::AppState::shared().userId();
    // For these accounts the end of the stream id picks the symbol; an id with none of the three
    // endings gets no symbol, not the search shape below.
    if (userId && userId->starts_with("Pocket/")) {
        if (!m_stream)
            return;
        const std::string& id = m_stream->id();
        if (endsWith(id, "/videos"))
            drawShape(Shape::videosPath(rect, h), color, true, 1, Shape::videos(h).fillRule());
        else if (endsWith(id, "/images"))
            drawShape(Shape::imagesPath(rect, h), color, true, 1, Shape::images(h).fillRule());
        else if (endsWith(id, "/articles"))
            drawShape(Shape::articlesPath(rect, h), color, true, 1, Shape::articles(h).fillRule());
        return;
    }
    // Made just to read its line width, 2 if it has none; size and flag must match those of the
    // path stroked below.
    const Shape search = Shape::search(1.5 * h, false);
    drawShape(Shape::searchPath(rect, 1.5 * h, false), color, false, search.stroke().value_or(2));
}

void StreamCell::drawTagIcon(ui::Rect rect) {
    drawShape(Shape::tagPath(rect, 2 * rect.height(), 2), imageColor(), true);
}

} // namespace tarvel::lists
