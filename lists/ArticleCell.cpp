/*
 * Shows one article as a list row: two headers, title, text preview, favicon, thumbnail and the
 * starred and tagged marks. setItemData takes a snapshot of the row, loadItem opens an observer on
 * the article, and the texts are computed from that observer's data, so the content is not drawn
 * until it is ready. The thumbnail is a layer of its own, placed and given its address by
 * refreshThumbnail. Answers that arrive later, such as favicons and notifications, check that the
 * cell still shows what they were meant for. Heights are computed by static methods without a
 * cell, and their widths and spacings have to agree with contentRect and thumbnailFrame.
 */
#include "lists/ArticleCell.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "appcore/ListGlobals.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/Shape.h"
#include "corekit/base/String.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreTableView.h"
#include "feeds/DateFormatter.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/URLString.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "store/Item_Observer.h"
#include "store/Item_State.h"
#include "store/Settings.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "web/CoreImageViewer.h"
#include "web/ImageLoader.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconRenderer.h"
#include "web/ThumbnailView.h"

namespace tarvel::lists {

using corekit::tables::CoreTableView;
using corekit::tables::CoreTableViewCell;

namespace {

// One value for all cells. Empty means that the setting has to be read again, which is how
// reloadThumbnailMode works.
std::optional<ArticleCell::ThumbnailMode>& currentMode() {
    static std::optional<ArticleCell::ThumbnailMode> mode;
    return mode;
}

bool boolSetting(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

// The descender is usually negative, hence the absolute value: 11.6 and -3.1 make 14.7, rounded up
// to a line of 15.
double lineOf(const ui::Font& font) {
    return std::ceil(font.ascender() + std::abs(font.descender()));
}

// Text of nothing but white space comes back empty, which the thumbnail methods take as no
// picture.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The key of a favicon compared loosely: no scheme, no "www.", nothing from the query on.
std::string looseKey(std::string_view url) {
    std::string key = removingSchemeAndWWW(url);
    if (const auto query = key.find('?'); query != std::string::npos)
        key.resize(query);
    return key;
}

// A link of the form https://host/…/@name/status: a post shown under its author's handle.
bool isProfileStatusLink(std::string_view link) {
    constexpr std::string_view kPrefix = "https://";
    if (!link.starts_with(kPrefix))
        return false;
    std::vector<std::string_view> parts;
    std::string_view rest = link.substr(kPrefix.size());
    for (std::size_t start = 0;;) {
        const auto slash = rest.find('/', start);
        parts.push_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // "host/@ann/12" splits into three parts, and the last but one carries the "@". Asking for
    // three keeps the host itself from being tested as the handle: "host/12" has two parts and
    // fails.
    return parts.size() >= 3 && parts[parts.size() - 2].starts_with('@');
}

// The seed is shifted into the result, so the order of the values matters: the same values mixed
// in another order generally give another hash.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Whether there is a text goes in as the seed, to tell a missing text from an empty one.
std::size_t hashText(const std::optional<std::string>& text) {
    return combine(text ? 1 : 0, text ? std::hash<std::string>{}(*text) : 0);
}

} // namespace

// The range is checked before the cast, so that a stray number in the settings can't become a mode
// without a name. It has to follow the enum if a mode is added.
std::optional<ArticleCell::ThumbnailMode> ArticleCell::thumbnailModeFromRawValue(std::int64_t raw) {
    if (raw < -1 || raw > 2)
        return std::nullopt;
    return static_cast<ThumbnailMode>(raw);
}

// Reads the setting once and keeps the answer, so a changed setting takes effect after
// reloadThumbnailMode. A missing key is asked for separately because 0 is itself a valid raw
// value; both a missing and an out-of-range value end as Medium.
ArticleCell::ThumbnailMode ArticleCell::thumbnailMode() {
    auto& mode = currentMode();
    if (!mode) {
        const auto key = Settings::rawValue(Settings::Key::itemThumbnails);
        const auto& settings = *platform::UserDefaults::standard();
        mode = settings.hasValue(key) ? thumbnailModeFromRawValue(settings.integer(key)).value_or(ThumbnailMode::Medium)
                                      : ThumbnailMode::Medium;
    }
    return *mode;
}

void ArticleCell::reloadThumbnailMode() {
    currentMode().reset();
}

// In Small mode the site's icon can stand in the thumbnail's place, so it is wanted there whatever
// the hide setting says. faviconSize is empty in that mode, because the icon then takes no room
// beside the thumbnail.
bool ArticleCell::showsFavicons() {
    return thumbnailMode() == ThumbnailMode::Small || !boolSetting(Settings::Key::itemHideFavicons);
}

ui::Size ArticleCell::faviconSize() {
    if (thumbnailMode() == ThumbnailMode::Small || boolSetting(Settings::Key::itemHideFavicons))
        return {};
    return web::SiteIconRenderer::shared().faviconSize(*corekit::Appearance::current()->items);
}

// The width left for text, shared by the height computation and the Large layout. The limit of 45
// times the title's point size (585 at 13 points) is applied before the favicon and the Small
// thumbnail are taken off, so in a wide table the text gets less than the limit. The Medium
// thumbnail is not taken off here, as it narrows just the rows that have a picture; rowHeight and
// contentRect do that.
double ArticleCell::textWidth(CoreTableView& table) {
    const auto& layout = table.tableLayout();
    const auto insets = CoreTableViewCell::defaultContentInsets();
    double width =
        layout.bounds.width() - layout.trackInset.left - layout.trackInset.right - insets.left - insets.right;
    width = std::min(width, std::floor(corekit::fonts::cellTitle()->pointSize() * 45));
    if (const auto favicon = faviconSize(); favicon.width > 0 || favicon.height > 0)
        width -= favicon.width + kThumbnailSpacing;
    if (thumbnailMode() == ThumbnailMode::Small)
        width -= kSmallThumbnailSide + kThumbnailSpacing;
    return width;
}

// Gathers what is the same for all rows of a table, so that rowHeight needn't ask the table for
// each row. The factor 0.5625 is 9/16: a text width of 400 gives a picture 225 high, plus the
// spacing.
ArticleCell::Layout ArticleCell::layoutFor(CoreTableView& table) {
    Layout layout;
    layout.textWidth = textWidth(table);
    layout.largeThumbnailHeight = std::floor(layout.textWidth * 0.5625) + kThumbnailSpacing;
    layout.mediumThumbnailWidth = kMediumThumbnailSide + kThumbnailSpacing;
    layout.isLarge = thumbnailMode() == ThumbnailMode::Large;
    layout.isMedium = thumbnailMode() == ThumbnailMode::Medium;
    layout.unmeasuredTextHeight = table.rowHeight();
    return layout;
}

// Computes a row's height without a cell. A Large picture adds height below the text, a Medium one
// narrows the text and sets a minimum, and Small mode sets a minimum for each row.
double ArticleCell::rowHeight(ArticleListSourceObject& row, const Layout& layout, bool hideTextPreviews, bool classic) {
    using Style = ArticleListSourceObject::Thumbnail;
    const auto mode = thumbnailMode();
    const Style style = mode == ThumbnailMode::Large    ? Style::large
                        : mode == ThumbnailMode::Small  ? Style::small
                        : mode == ThumbnailMode::Medium ? Style::medium
                                                        : Style::none;
    // The height kept on the row holds as long as these four values are unchanged. A further input
    // to the height would have to be stored and compared here as well, or rows would keep a stale
    // height.
    if (row.height && row.width == layout.textWidth && row.thumbnailStyle == style &&
        row.hideTextPreview == hideTextPreviews && row.classicStyle == classic)
        return *row.height;

    const bool thumbnail = !row.thumbnail().empty();
    const double extra = layout.isLarge && thumbnail ? layout.largeThumbnailHeight : 0;
    const double side = layout.isMedium && thumbnail ? layout.mediumThumbnailWidth : 0;
    // The least height at which the thumbnail fits. In Small mode that is its side and both
    // insets; in Medium mode the header line comes on top, since the picture begins below it.
    double minimum = mode == ThumbnailMode::Small ? kSmallThumbnailSide + 2 * kVerticalInset : 0;
    if (side > 0)
        minimum = std::max(minimum, std::floor(lineOf(*corekit::fonts::caption1Regular())) + kVerticalInset +
                                        kThumbnailSpacing + kMediumThumbnailSide + kVerticalInset);
    const auto sizes = row.cachedSizes();
    if (sizes.empty()) // not measured (no row cache): the table's row height until it is, kept nowhere
        return std::max(extra + layout.unmeasuredTextHeight, minimum);
    double text = 0;
    // The first size narrow enough is taken, so the order of cachedSizes decides. With a text
    // width of 400 and 90 for the thumbnail, a size 310 wide fits and one 320 wide does not. If
    // none fits, the text counts as 0 high and the picture or the minimum decides.
    for (const auto& size : sizes)
        if (size.w <= layout.textWidth - side) {
            text = size.h;
            break;
        }
    const double height = std::max(extra + text, minimum);
    row.height = height;
    row.width = layout.textWidth;
    row.thumbnailStyle = style;
    row.hideTextPreview = hideTextPreviews;
    row.classicStyle = classic;
    return height;
}

ArticleCell::ArticleCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : CoreTableViewCell(style, std::move(reuseIdentifier)), m_thumbnailView(web::ThumbnailView::create()) {
}

// Letting go of the pointer may not end the observer, as a store job from the rename handler can
// hold it for a moment; so it is invalidated outright.
ArticleCell::~ArticleCell() {
    if (m_item)
        m_item->invalidate();
}

// The set-up that needs shared_from_this, which can't be used in the constructor because no shared
// pointer owns the cell yet.
void ArticleCell::finishInit() {
    CoreTableViewCell::finishInit();
    contentView()->setBackgroundColor(ui::Color::clear());
    if (const auto& layer = contentView()->layer())
        layer->addSublayer(m_thumbnailView);
    m_thumbnailView->setHidden(true);
    std::weak_ptr<ArticleCell> weak = std::static_pointer_cast<ArticleCell>(shared_from_this());
    m_dimObservation = Settings::addObserver(Settings::Key::itemDimArchived, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self || !self->data())
            return;
        const auto shown = *self->data();
        // Unread, starred and tagged articles are not dimmed whatever the setting says, so its
        // change leaves their look alone and they need no redraw.
        if (self->m_item->isUnread() == 1 || self->m_item->isStarred() || shown.tagged)
            return;
        self->invalidateDisplay();
    });
}

// --- the row's article ---

std::optional<Item::Observer::Data> ArticleCell::data() const {
    // Empty both without an observer and before the observer is ready. A value therefore also
    // proves that m_item is set, and isDimmed and the dimming observer rely on that when they use
    // m_item unchecked.
    if (!m_item || !m_item->isReady())
        return std::nullopt;
    return m_item->data();
}

// Moves the cell to another article, or to none. The same id keeps the observer, the favicon and
// the thumbnail, so a refreshed list doesn't make its rows load again. For another id everything
// of the old article goes before the new snapshot is stored.
void ArticleCell::setItemData(std::optional<Row> row) {
    const bool same = (row && m_itemData && (*row)->id == (*m_itemData)->id) || (!row && !m_itemData);
    if (same) {
        m_itemData = std::move(row); // the newer snapshot of the same article
        noteAccessibilityChange();
        return;
    }
    if (m_item) {
        m_item->invalidate();
        m_item.reset();
    }
    if (m_thumbnailView->imageUrl())
        m_thumbnailView->setImageUrl(std::nullopt);
    setImage(nullptr);
    m_itemData = std::move(row);
    noteAccessibilityChange();
    // The observer is gone, so data() is empty and this wipes the old article's texts; otherwise
    // they would stay until the new data came.
    refreshTexts();
    if (!m_itemData)
        return;
    auto table = tableView();
    auto controller = table ? corekit::viewController(*table) : nullptr;
    if (controller && corekit::tables::isColumnHiddenBeforePinned(*controller))
        return; // didBecomeVisible loads it
    loadItem();
}

// Opens the observer and shows at once whatever is ready; the rest arrives through the callback.
// The caller must have let go of an earlier observer, as setItemData does, because m_item is
// simply replaced.
void ArticleCell::loadItem() {
    if (!m_itemData)
        return;
    const auto event = ui::Window::currentEvent();
    const bool scrolling = event && event->type == ui::EventType::scrollWheel;
    m_item = Item::Observer::create((*m_itemData)->id, scrolling);
    // A favicon can't be requested before the feed's link is known, and that may come with later
    // data. The flag leaves the request to the first delivery that has a link and keeps later ones
    // from repeating it.
    m_needsFavicon = showsFavicons();
    if (m_item->isReady()) {
        const auto shown = m_item->data();
        if (m_needsFavicon && shown.feedLink && !shown.feedLink->empty()) {
            requestFavicon(false);
            m_needsFavicon = false;
        }
        refreshTexts();
        setNeedsDisplay();
    }
    std::weak_ptr<ArticleCell> weak = std::static_pointer_cast<ArticleCell>(shared_from_this());
    const std::string id = (*m_itemData)->id;
    m_item->observe([weak, id](StoreObject<Item>& observer) {
        // The cell may have moved to another article since. Both the observer that calls and the
        // one now held must bear the id captured here, or the delivery is dropped.
        auto self = weak.lock();
        if (!self || !self->m_item || observer.id() != id || self->m_item->id() != id)
            return;
        const auto shown = self->m_item->data();
        if (self->m_needsFavicon && shown.feedLink && !shown.feedLink->empty()) {
            self->m_needsFavicon = false;
            self->requestFavicon(false);
        }
        self->refreshTexts();
        self->setNeedsDisplay();
    });
    // Doesn't wait for the observer, because the picture's address can come from the snapshot
    // alone.
    if (hasThumbnail() && thumbnailMode() != ThumbnailMode::None)
        refreshThumbnail();
}

// Hands the computed texts to the base cell. Without ready data all four are empty, so the same
// call also clears the row.
void ArticleCell::refreshTexts() {
    CoreTableViewCell::setHeaderLeading(computedHeaderLeading());
    CoreTableViewCell::setHeaderTrailing(computedHeaderTrailing());
    CoreTableViewCell::setTitle(computedTitle());
    CoreTableViewCell::setText(computedText());
}

// Puts the title first, though the headers are drawn around it, then the headers and the states.
// Empty parts are left out together with their comma, as in "Rain, City News, 10:15, unread".
std::string ArticleCell::accessibilityName() const {
    std::string name;
    const auto add = [&](const std::optional<std::string>& part) {
        if (part && !part->empty())
            name += (name.empty() ? "" : ", ") + *part;
    };
    add(computedTitle());
    add(computedHeaderLeading());
    add(computedHeaderTrailing());
    if (m_item && m_item->isReady()) {
        if (m_item->isUnread() == 1)
            add(platform::localizedString("unread"));
        if (m_item->isStarred())
            add(platform::localizedString("starred"));
    }
    return name;
}

// In a list grouped by feed the full date stands where the feed's title would be. Elsewhere an
// article without a title is headed by its author, if it has one. A published date of 0 means that
// there is none.
std::optional<std::string> ArticleCell::computedHeaderLeading() const {
    const auto shown = data();
    if (!shown)
        return std::nullopt;
    if (ListGlobals::itemsGroupedByFeed()) {
        if (shown->publishedDate == 0)
            return std::nullopt;
        return DateFormatter::fullDate().string(shown->publishedDate);
    }
    if (shown->title.empty() && !shown->author.empty())
        return shown->author;
    return shown->feedTitle;
}

std::optional<std::string> ArticleCell::computedHeaderTrailing() const {
    const auto shown = data();
    if (!shown || shown->publishedDate == 0)
        return std::nullopt;
    return DateFormatter::time().string(shown->publishedDate);
}

// An article without a title shows its summary here, and computedText then gives an empty string
// so that the summary doesn't appear twice: no title and the summary "Rain today" make the title
// "Rain today" and no preview.
std::optional<std::string> ArticleCell::computedTitle() const {
    const auto shown = data();
    if (!shown)
        return std::nullopt;
    return shown->title.empty() ? shown->summary : shown->title;
}

std::optional<std::string> ArticleCell::computedText() const {
    const auto shown = data();
    if (!shown)
        return std::nullopt;
    // An empty string, not nullopt: the article is loaded and has no preview, while nullopt stands
    // for data not there yet.
    if (shown->title.empty() || boolSetting(Settings::Key::itemHideTextPreview))
        return std::string();
    return shown->summary;
}

// Handles and authors' names keep their own spelling. The host is tested first and so counts for
// articles with a title too; the form of the link is looked at just for those without one.
bool ArticleCell::uppercasesHeaderLeading() const {
    const auto shown = data();
    if (!shown)
        return true;
    if (shown->feedLink && urlHost(*shown->feedLink) == kTwitterWebHost)
        return false;
    if (!shown->title.empty())
        return true;
    return !(shown->link && isProfileStatusLink(*shown->link));
}

// Dimming is on unless false has been stored outright, so a missing setting counts as on. A row
// without data counts as dimmed too.
bool ArticleCell::isDimmed() const {
    const auto key = Settings::rawValue(Settings::Key::itemDimArchived);
    const auto& settings = *platform::UserDefaults::standard();
    if (settings.hasValue(key) && !settings.boolValue(key))
        return false;
    const auto shown = data();
    if (!shown)
        return true;
    // Unread is 1 alone: an article read this session holds the session's generation until the list is left.
    return !(m_item->isUnread() == 1 || m_item->isStarred() || shown->tagged);
}

// --- thumbnails and favicons ---

bool ArticleCell::hasThumbnail() const {
    // In Small mode this holds without a picture of the article's own, because thumbnailURL falls
    // back to an icon or the placeholder.
    const auto url = thumbnailURL();
    return url && !trimmed(*url).empty();
}

// The article's own picture comes first in each mode. Small mode goes on to the site's icon file
// and, without a feed link or an icon folder, to the placeholder. Other methods tell a local file
// from a web address by the leading "/".
std::optional<std::string> ArticleCell::thumbnailURL() const {
    if (m_itemData) {
        const std::string thumbnail = trimmed((*m_itemData)->thumbnail());
        if (!thumbnail.empty())
            return thumbnail;
    }
    if (thumbnailMode() != ThumbnailMode::Small)
        return std::nullopt;
    const auto shown = data();
    if (!shown || !shown->feedLink)
        return std::string(web::SiteIconRenderer::kPlaceholderPath);
    const auto folder = web::SiteIconCache::shared().iconFolder(*shown->feedLink);
    if (!folder)
        return std::string(web::SiteIconRenderer::kPlaceholderPath);
    return (*folder / "icon.tiff").string();
}

// Brings the thumbnail layer in line with the mode, the geometry and the address. It can be called
// at any time, also from setFrame and setNeedsDisplay, because it touches the frame and the
// address just where they differ.
void ArticleCell::refreshThumbnail() {
    const bool shows = thumbnailMode() != ThumbnailMode::None && hasThumbnail();
    if (!shows) {
        if (!m_thumbnailView->isHidden() && m_thumbnailView->imageUrl())
            m_thumbnailView->setImageUrl(std::nullopt);
        m_thumbnailView->setHidden(true);
        return;
    }
    m_thumbnailView->setHidden(false);
    if (const auto frame = thumbnailFrame(); frame && *frame != m_thumbnailView->frame()) {
        ui::Transaction::begin();
        // A layer animates a new frame by itself; without this the picture would glide to its
        // place whenever a row is laid out or reused.
        ui::Transaction::setDisableActions(true);
        m_thumbnailView->setFrame(*frame);
        ui::Transaction::commit();
    }
    auto table = tableView();
    auto controller = table ? corekit::viewController(*table) : nullptr;
    if (controller && !corekit::nav::isAmongVisibleViewControllers(*controller))
        return; // the address is set once the column shows
    const auto url = thumbnailURL();
    if (m_thumbnailView->imageUrl() != url) {
        const auto shown = data();
        m_thumbnailView->setImageUrl(url, shown ? shown->link : std::nullopt);
    }
}

// The flag travels with the request to acceptFavicon and says how exactly the returned key has to
// match the feed's link.
void ArticleCell::requestFavicon(bool loose) {
    const auto shown = data();
    if (!shown || !shown->feedLink || shown->feedLink->empty())
        return;
    auto face = corekit::Appearance::current()->items;
    std::weak_ptr<ArticleCell> weak = std::static_pointer_cast<ArticleCell>(shared_from_this());
    web::SiteIconRenderer::shared().favicon(*shown->feedLink, face,
                                            [weak, loose](const std::shared_ptr<corekit::CoreFace>& madeFor,
                                                          const std::string& key, const ui::ImageRef& image) {
                                                if (auto self = weak.lock())
                                                    self->acceptFavicon(madeFor, key, image, loose);
                                            });
}

void ArticleCell::acceptFavicon(const std::shared_ptr<corekit::CoreFace>& face, const std::string& key,
                                const ui::ImageRef& image, bool loose) {
    const auto current = corekit::Appearance::current()->items;
    // The image was made for one colour face. If the face has changed meanwhile it is dropped, and
    // the request made by faceDidChange brings the right one.
    if (!face || !current || face->name != current->name)
        return;
    const auto shown = data();
    if (!shown || !shown->feedLink)
        return;
    if (loose ? looseKey(key) != looseKey(*shown->feedLink) : key != *shown->feedLink)
        return;
    setImage(image);
    invalidateDisplay();
}

void ArticleCell::imageDidBecomeAvailable(const std::string& key) {
    if (!showsFavicons())
        return;
    const auto shown = data();
    const std::optional<std::string> feedKey =
        shown && shown->feedLink ? std::optional(looseKey(*shown->feedLink)) : std::nullopt;
    // An empty feedKey equals no string, so a row without a feed link stops here as well.
    if (feedKey != looseKey(key))
        return;
    requestFavicon(true);
    // The icon file's path is the same as before, so refreshThumbnail would see no change of
    // address; the file has to be loaded again directly.
    if (const auto url = thumbnailURL(); url && url->starts_with('/') && m_thumbnailView->imageUrl())
        m_thumbnailView->loadImage();
}

// --- geometry ---

ui::EdgeInsets ArticleCell::contentInsets() const {
    // Just the vertical insets are replaced. textWidth subtracts the default left and right ones,
    // so changing those here would make the measured and the drawn text widths differ.
    auto insets = CoreTableViewCell::defaultContentInsets();
    insets.top = kVerticalInset;
    insets.bottom = kVerticalInset;
    return insets;
}

// The room for headers and texts once the thumbnail has its share: Large takes it from the bottom,
// Small from the left, Medium from the right. The amounts mirror those in layoutFor, textWidth and
// rowHeight and have to change together with them.
ui::Rect ArticleCell::contentRect(ui::Rect bounds) const {
    if (!hasThumbnail())
        return CoreTableViewCell::contentRect(bounds);
    switch (thumbnailMode()) {
    case ThumbnailMode::Large: {
        auto table = tableView();
        const double width = table ? textWidth(*table) : bounds.width();
        bounds.size.height -= std::floor(width * 0.5625) + kThumbnailSpacing;
        return CoreTableViewCell::contentRect(bounds);
    }
    case ThumbnailMode::Small: {
        auto rect = CoreTableViewCell::contentRect(bounds);
        rect.origin.x += kSmallThumbnailSide + kThumbnailSpacing;
        rect.size.width -= kSmallThumbnailSide + kThumbnailSpacing;
        return rect;
    }
    case ThumbnailMode::Medium: {
        auto rect = CoreTableViewCell::contentRect(bounds);
        rect.size.width -= kMediumThumbnailSide + kThumbnailSpacing;
        return rect;
    }
    case ThumbnailMode::None:
        break;
    }
    return CoreTableViewCell::contentRect(bounds);
}

// Places the thumbnail in the room that contentRect leaves free. Nothing comes back for a row
// without a picture or in mode None.
std::optional<ui::Rect> ArticleCell::thumbnailFrame() const {
    if (!hasThumbnail())
        return std::nullopt;
    const ui::Rect b = bounds();
    const ui::Rect content = contentRect(b);
    const double trailingLine = std::floor(corekit::fonts::caption1Regular()->ascender() +
                                           std::abs(corekit::fonts::caption1Regular()->descender()));
    switch (thumbnailMode()) {
    case ThumbnailMode::Large: {
        // Starts from the full bounds, since contentRect has already cut the picture's share away.
        // The favicon's column is left out so that the picture lines up with the text; a remaining
        // width of 320 makes it 180 high, resting on the bottom inset.
        ui::Rect r = CoreTableViewCell::contentRect(b);
        r.size.height = content.height();
        if (const auto favicon = faviconSize(); favicon.width > 0) {
            r.origin.x += favicon.width + kThumbnailSpacing;
            r.size.width -= favicon.width + kThumbnailSpacing;
        }
        const double h = std::floor(r.width() * 0.5625);
        return ui::Rect(r.minX(), b.maxY() - kVerticalInset - h, r.width(), h);
    }
    case ThumbnailMode::Medium:
        // Starts below the header line, which drawHeaderLeading and drawHeaderTrailing let run on
        // above the picture.
        return ui::Rect(content.maxX() + kThumbnailSpacing, trailingLine + 15, kMediumThumbnailSide,
                        kMediumThumbnailSide);
    case ThumbnailMode::Small: {
        // Centred on the content, but at most one caption line down, so that in a tall row it
        // stays beside the title. The minimum in rowHeight leaves room for its full side.
        const double dy = std::min(std::floor((content.height() - kSmallThumbnailSide) * 0.5), trailingLine);
        ui::Rect frame(content.minX() - (kSmallThumbnailSide + kThumbnailSpacing), content.minY() + dy,
                       kSmallThumbnailSide, kSmallThumbnailSide);
        // A site's icon from a file is drawn smaller, 8 points in from each edge: a side of 48
        // would leave 32.
        if (const auto url = thumbnailURL(); url && url->starts_with('/'))
            frame = ui::Rect(frame.minX() + 8, frame.minY() + 8, frame.width() - 16, frame.height() - 16);
        return frame;
    }
    case ThumbnailMode::None:
        break;
    }
    return std::nullopt;
}

// The thumbnail is a bare layer with a computed frame, so it has to be placed again whenever the
// row's size changes.
void ArticleCell::setFrame(ui::Rect frame) {
    CoreTableViewCell::setFrame(frame);
    if (m_itemData)
        refreshThumbnail();
}

// --- drawing ---

corekit::fonts::FontRef ArticleCell::headerTrailingFont() const {
    if (m_item && m_item->isReady() && m_item->isUnread() == 1)
        return corekit::fonts::systemFont(corekit::fonts::preferredFont("caption1")->pointSize(),
                                          ui::FontWeight::medium, false);
    return corekit::fonts::caption1Regular();
}

ui::Color ArticleCell::titleColor() const {
    return isDimmed() ? CoreTableViewCell::textColor() : CoreTableViewCell::titleColor();
}

// An unread article is not dimmed, so titleColor gives the full title colour here and the time
// stands out along with the title.
ui::Color ArticleCell::headerTrailingColor() const {
    if (m_item && m_item->isReady() && m_item->isUnread() == 1)
        return titleColor();
    return CoreTableViewCell::headerTrailingColor();
}

// The Medium picture begins below the header line, so the header gets back the width that
// contentRect took off.
ui::Rect ArticleCell::drawHeaderLeading(const std::string& header, ui::Rect rect) {
    if (thumbnailMode() == ThumbnailMode::Medium && hasThumbnail())
        rect.size.width += kMediumThumbnailSide + kThumbnailSpacing;
    return CoreTableViewCell::drawHeaderLeading(header, rect);
}

// Draws the time and, to its left, the star and the tag. Each mark moves x left by one line
// height: with the time starting at 300 and a line of 15, the star lies at 285, the tag at 270,
// and the returned rectangle starts at 270 so that it covers the marks too.
ui::Rect ArticleCell::drawHeaderTrailing(const std::string& header, corekit::fonts::FontRef font,
                                         std::optional<ui::Color> color, ui::Rect rect) {
    if (thumbnailMode() == ThumbnailMode::Medium && hasThumbnail())
        rect.origin.x += kMediumThumbnailSide + kThumbnailSpacing;
    if (!font)
        font = headerTrailingFont();
    const bool unread = m_item && m_item->isReady() && m_item->isUnread() == 1;
    const ui::Color shownColor = color.value_or(unread ? titleColor() : CoreTableViewCell::headerTrailingColor());
    const ui::Rect used = CoreTableViewCell::drawHeaderTrailing(header, font, shownColor, rect);
    double x = used.minX();

    const double s = lineOf(*font);
    const double scale = corekit::currentBackingScale();
    // Centres the mark on the capital letters rather than on the line, then rounds to whole device
    // pixels to keep its edges sharp: at scale 2, 10.3 becomes 10.5.
    const double y =
        std::round((rect.minY() + font->ascender() - font->capHeight() + (font->capHeight() - s) * 0.5) * scale) /
        scale;
    auto* context = ui::GraphicsContext::current();
    const auto shown = data();
    const ui::Color markColor = CoreTableViewCell::textColor();
    if (context && m_item && m_item->isReady() && m_item->isStarred()) {
        x -= s;
        context->save();
        context->setFillColor(markColor);
        context->fillPath(corekit::Shape::starPath(ui::Rect(x, y, s, s), s * 1.8));
        context->restore();
    }
    if (context && shown && shown->tagged) {
        x -= s;
        context->save();
        context->setFillColor(markColor);
        // The tag's builder scales its box's origin with the box, so it is built at the origin and moved.
        context->translate(x, y);
        context->fillPath(corekit::Shape::tagPath(ui::Rect(0, 0, s, s), s * 2.1),
                          ui::GraphicsContext::FillRule::evenOdd);
        context->restore();
    }
    return ui::Rect(x, rect.minY(), rect.maxX() - x, rect.height());
}

ui::Rect ArticleCell::drawTitle(const std::string& title, ui::Rect rect) {
    // Set for each title, because a reused cell would otherwise keep the alignment of the title
    // before.
    setTextAlignment(corekit::String::languageDirection(title) == corekit::TextAlignment::right ? 2 : 4);
    return drawString(title, rect, *titleFont(), titleColor(), textAlignment()).rect;
}

// The colour passed in is ignored and none is handed on, so the favicon is drawn without a tint.
void ArticleCell::drawImage(const ui::Image& image, std::optional<ui::Color>, ui::Rect rect) {
    corekit::drawImage(image, rect, corekit::ImageAlignment::center, corekit::ImageAlignment::center, std::nullopt);
}

void ArticleCell::drawImagePlaceholder(ui::Rect rect) {
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    const ui::Color color = imageColor();
    ui::Path background;
    background.addRoundedRect(rect, 3, 3);
    context->save();
    context->setFillColor(color.withAlpha(0.1));
    context->fillPath(background);
    context->setFillColor(color);
    // The star takes 0.6 of the shorter side, rounded down: 9 in a box of 16 by 16.
    const double side = std::floor(std::min(rect.width(), rect.height()) * 0.6);
    context->fillPath(corekit::Shape::starPath(rect, side));
    context->restore();
}

void ArticleCell::drawContent(ui::Rect dirtyRect) {
    if (!m_item || !m_item->isReady())
        return;
    CoreTableViewCell::drawContent(dirtyRect);
}

// Folds the texts, the marks, the thumbnail mode, the favicon and the selection into one number.
// The favicon counts by its pointer, so another image object changes the hash even if it looks the
// same.
std::optional<std::int64_t> ArticleCell::displayHash() const {
    std::size_t hash = 0;
    hash = combine(hash, hashText(computedTitle()));
    hash = combine(hash, hashText(computedText()));
    hash = combine(hash, hashText(computedHeaderLeading()));
    hash = combine(hash, hashText(computedHeaderTrailing()));
    const bool ready = m_item && m_item->isReady();
    hash = combine(hash, static_cast<std::size_t>(ready && m_item->isUnread() == 1));
    hash = combine(hash, static_cast<std::size_t>(ready ? m_item->isStarred() : 0));
    const auto shown = data();
    hash = combine(hash, shown && shown->tagged ? 1 : 0);
    const auto mode = static_cast<std::int64_t>(thumbnailMode());
    hash = combine(hash, static_cast<std::size_t>(hasThumbnail() ? mode : -1));
    hash = combine(hash, static_cast<std::size_t>(mode));
    hash = combine(hash, std::hash<double>{}(kSmallThumbnailSide));
    hash = combine(hash, std::hash<const void*>{}(image().get()));
    // One bit for each state, so the four combinations stay distinct: selected and highlighted
    // together give 3.
    hash = combine(hash, (isSelected() ? 1 : 0) | (isHighlighted() ? 2 : 0)); // the state colours are drawn too
    return static_cast<std::int64_t>(hash);
}

// --- visibility and reuse ---

void ArticleCell::didBecomeVisible(ui::ViewController& controller) {
    CoreTableViewCell::didBecomeVisible(controller);
    // Makes up for the load that setItemData put off while the column was hidden.
    if (m_itemData && !m_item)
        loadItem();
    if (m_item && m_item->isReady())
        if (const auto& layer = contentView()->layer(); layer && layer->opacity() == 0)
            layer->setOpacity(1);
    // Makes up for the address that refreshThumbnail held back while the column wasn't showing.
    if (!m_thumbnailView->imageUrl() && thumbnailMode() != ThumbnailMode::None && m_itemData)
        refreshThumbnail();
}

// The way a changed article reaches the screen: the texts are computed again before the base is
// asked to draw, then the thumbnail follows. While the data isn't ready nothing happens, because
// the observer's callback calls this again. Without a row, just a leftover picture is removed.
void ArticleCell::setNeedsDisplay() {
    noteAccessibilityChange(); // the name is composed from the article, as the texts drawn are
    if (!m_itemData) {
        if (m_thumbnailView->imageUrl())
            m_thumbnailView->setImageUrl(std::nullopt);
        return;
    }
    if (!m_item || !m_item->isReady())
        return;
    refreshTexts();
    CoreTableViewCell::setNeedsDisplay();
    refreshThumbnail();
}

void ArticleCell::faceDidChange() {
    CoreTableViewCell::faceDidChange();
    m_thumbnailView->faceDidChange();
    if (const auto url = m_thumbnailView->imageUrl()) {
        // Cleared first, so that setting the same address again counts as a change.
        m_thumbnailView->setImageUrl(std::nullopt);
        const auto shown = data();
        m_thumbnailView->setImageUrl(url, shown ? shown->link : std::nullopt);
        m_thumbnailView->updateOpacity();
    }
    // The old favicon was made for the former face, so it goes at once and a new one is requested.
    setImage(nullptr);
    if (showsFavicons())
        requestFavicon(false);
}

// Subscribes the cell for its time in use: prepareForReuse calls this and resetForReuse lets the
// subscriptions go. The handlers hold the cell weakly, so a subscription doesn't keep it alive.
void ArticleCell::observeNotifications() {
    std::weak_ptr<ArticleCell> weak = std::static_pointer_cast<ArticleCell>(shared_from_this());
    auto& center = platform::NotificationCenter::defaultCenter();
    m_iconObservation = center.addObserver(std::string(web::kSiteIconDidBecomeAvailable),
                                           [weak](const platform::Notification& notification) {
                                               auto self = weak.lock();
                                               auto key = notification.object.as<const std::string>();
                                               if (self && key)
                                                   self->imageDidBecomeAvailable(*key);
                                           });
    m_stateObservation = center.addObserver(
        std::string(kItemStateDidChangeNotification), [weak](const platform::Notification& notification) {
            auto ids = notification.object.as<const std::vector<std::string>>();
            if (!ids)
                return;
            // The ids are copied because the block runs after the notification has been delivered.
            // The cell itself is looked at on the main queue alone, with the article it shows by
            // then.
            auto list = *ids;
            platform::MainQueue::async([weak, list] {
                auto self = weak.lock();
                if (!self || !self->m_itemData)
                    return;
                const std::string id = (*self->m_itemData)->id;
                if (std::find(list.begin(), list.end(), id) == list.end())
                    return;
                if (Item::State::pendingUnread(id) || Item::State::pendingStarred(id))
                    self->setNeedsDisplay();
            });
        });
    m_renameObservation = center.addObserver(
        std::string(kStreamDidRenameNotification), [weak](const platform::Notification& notification) {
            auto self = weak.lock();
            auto stream = notification.object.as<Stream>();
            if (!self || !stream || !self->m_item)
                return;
            const auto shown = self->data();
            // A rename concerns just the rows of that feed; the others go without a store job.
            if (!shown || shown->feedId != stream->id())
                return;
            std::weak_ptr<Item::Observer> observer = self->m_item;
            // The observer is refreshed in a store job first and the redraw is queued from its
            // end, so the row doesn't draw ahead of the new name. The job holds both weakly, as
            // the row may have gone on to another article.
            StoreObject<Item>::io()->perform(false, [observer, weak](platform::Database&) {
                if (auto held = observer.lock())
                    held->notifyObservers(true, {});
                platform::MainQueue::async([weak] {
                    if (auto row = weak.lock(); row && row->data())
                        row->invalidateDisplay();
                });
            });
        });
}

void ArticleCell::prepareForReuse() {
    CoreTableViewCell::prepareForReuse();
    observeNotifications();
    setItemData(std::nullopt);
}

// Emptying the subscriptions keeps a cell out of use from answering notifications, and clearing
// the article invalidates its observer. The opacity is put back so that a faded cell doesn't start
// its next use unseen.
void ArticleCell::resetForReuse() {
    CoreTableViewCell::resetForReuse();
    m_iconObservation = {};
    m_stateObservation = {};
    m_renameObservation = {};
    setItemData(std::nullopt);
    if (const auto& layer = contentView()->layer())
        layer->setOpacity(1);
}

void ArticleCell::didScrollOut(double delta) {
    // Written as a negation so that a NaN is turned away along with zero and negative distances.
    if (!(delta > 0) || !m_itemData)
        return;
    auto table = tableView();
    auto scrollView = table ? table->delegate() : nullptr;
    // Without a table or a delegate the pointer is null and the cast gives null too; a delegate
    // that isn't an ArticleScrollOutHandler is passed over.
    if (auto* handler = dynamic_cast<ArticleScrollOutHandler*>(scrollView.get()))
        handler->readOnScroll((*m_itemData)->id);
}

// The thumbnail's frame is in the content view's coordinates, because its layer hangs there.
// Without a table the result is an empty rectangle.
ui::Rect ArticleCell::thumbnailInTable() const {
    const auto table = tableView();
    return table ? table->convertRectFromView(m_thumbnailView->frame(), contentView().get()) : ui::Rect();
}

// Opens the picture in a viewer that flies out of the row and back into it. The two handlers set
// on the panel look the cell up again when they run, since the list may have scrolled or been
// reused meanwhile.
void ArticleCell::smartMagnify(const ui::Event& /*event*/) {
    const auto& thumbnail = *m_thumbnailView;
    const auto picture = thumbnail.imageLayer();
    const auto table = tableView();
    const auto& address = thumbnail.imageUrl();
    // A picture from the web, its address with or without the image scheme's "tarvel-"; never a file's icon.
    std::string_view web = address ? std::string_view(*address) : std::string_view();
    if (web.starts_with("tarvel-"))
        web.remove_prefix(7);
    const bool remote = web.starts_with("https://") || web.starts_with("http://");
    // An opacity of 0.11 or less means that a viewer already has the picture, because opening one
    // lowers it to 0.1; a second gesture is therefore ignored.
    if (!remote || thumbnail.isFavicon() || !thumbnail.image() || !picture || picture->opacity() <= 0.11f || !table)
        return;
    auto viewer = web::CoreImageViewer::create(*address, thumbnail.image(), table, thumbnailInTable(),
                                               &web::ImageLoader::shared());
    if (!viewer)
        return;
    std::weak_ptr<corekit::CoreLayer> weakPicture = picture;
    viewer->show([weakPicture](web::CoreImageViewer::StartAction start) {
        if (const auto layer = weakPicture.lock()) {
            // A fade still running could write over the value set next, so it is cancelled first.
            corekit::anim::AnimatableViewAnimator(layer).setAlpha(corekit::anim::cancelAnimationValue<double>());
            layer->setOpacity(0.1f);
        }
        // Called even if the layer is gone, as the viewer hands its start over to this block.
        start();
    });
    const auto panel = viewer->panel();
    if (!panel)
        return;
    // The row may show another article by the time the viewer closes: then it flies nowhere and leaves at once.
    std::weak_ptr<ArticleCell> weak = std::static_pointer_cast<ArticleCell>(shared_from_this());
    const auto stillShown = [weak, shown = *address]() -> std::shared_ptr<ArticleCell> {
        auto cell = weak.lock();
        return cell && cell->m_thumbnailView->imageUrl() == shown ? cell : nullptr;
    };
    panel->shouldCloseHandler = [stillShown](web::CoreImageViewer::Panel& closing) {
        // The place is worked out at closing time, so the picture flies to where the row is now,
        // not to where it was when the viewer opened.
        const auto cell = stillShown();
        const auto source = cell ? cell->tableView() : nullptr;
        closing.dismissToRect(source ? std::optional(cell->thumbnailInTable()) : std::nullopt, source);
    };
    panel->shouldRemoveHandler = [stillShown](web::CoreImageViewer::Panel& arrived) {
        const auto cell = stillShown();
        if (!cell) {
            arrived.dismiss(false);
            return;
        }
        // The row's own picture comes back before the panel leaves, so that no gap shows between
        // the two.
        if (const auto layer = cell->m_thumbnailView->imageLayer())
            layer->setOpacity(1);
        arrived.dismiss(true);
    };
}

} // namespace tarvel::lists
