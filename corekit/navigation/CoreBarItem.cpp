#include "corekit/navigation/CoreBarItem.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::nav {
namespace {

constexpr std::string_view kFlexibleSpacePrefix = "-flexible-space-";
constexpr std::string_view kSpacePrefix = "-space-";
constexpr std::string_view kDummyPrefix = "dummy";
constexpr std::string_view kNavBackPrefix = "navback.";
constexpr std::string_view kClosePrefix = "close.";

// Hashes string_views too, so a lookup needs no string of its own. Identifiers are short ("title.items"): eight
// bytes at a time with one multiply each costs a third of the library's string hash, and every separator-drag step
// looks up every item of every segment.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const {
        const size_t n = key.size();
        std::uint64_t h = n * 0x9e3779b97f4a7c15ull;
        std::uint64_t word = 0;
        if (n < 8) {
            for (size_t i = 0; i < n; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(key[i])) << (8 * i);
        } else {
            for (size_t i = 0; i + 8 < n; i += 8) {
                std::memcpy(&word, key.data() + i, 8);
                h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
                h ^= h >> 31;
            }
            std::memcpy(&word, key.data() + n - 8, 8); // the last eight, overlapping the words before
        }
        h = (h ^ word) * 0x94d049bb133111ebull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

using ItemCache = std::unordered_map<std::string, std::shared_ptr<CoreBarItem>, KeyHash, std::equal_to<>>;

} // namespace

// The items of one navigation controller's bar segment (or of no bar), by identifier.
struct CoreBarItemShelf {
    ItemCache items;
};

namespace {

// The cache is keyed by identifier + "-" + uuid + "-" + segment identifier, held as one shelf per suffix so that a
// lookup hashes only the identifier. Shelves are never removed, so a bar view controller may keep a pointer to its
// own. Main thread; lives as long as the process.
std::unordered_map<std::string, CoreBarItemShelf>& shelves() {
    static std::unordered_map<std::string, CoreBarItemShelf> all;
    return all;
}

std::uint64_t s_cacheGeneration = 0; // main thread, as the shelves

ItemCache& itemCache(const std::shared_ptr<CoreNavigationViewController::BarViewController>& bar) {
    if (!bar)
        return shelves()[std::string()].items;
    if (bar->itemShelf)
        return bar->itemShelf->items;
    const std::string& suffix = bar->itemCacheKeySuffix();
    auto& shelf = shelves()[suffix];
    if (!suffix.empty()) // outside a navigation controller the key may still change
        bar->itemShelf = &shelf;
    return shelf.items;
}

// The icon button an unclaimed identifier gets; its clicks go to the controllers of its bar.
std::shared_ptr<CoreBarItem> makeButtonItem(std::string identifier) {
    auto item = CoreBarItem::Button::create(std::move(identifier));
    if (item->identifier().starts_with(kNavBackPrefix))
        item->setVisibleOnlyWhenPinned(true);
    return item;
}

} // namespace

std::shared_ptr<CoreBarItem> CoreBarItem::item(std::string_view identifier,
                                               const std::shared_ptr<BarViewController>& barViewController,
                                               bool create) {
    if (isSpace(identifier)) {
        auto space = std::make_shared<Space>(std::string(identifier));
        space->setWidth(identifier.starts_with(kFlexibleSpacePrefix) ? kFlexibleWidth : kDefaultWidth);
        return space;
    }

    // Asked for every item on every frame of a column move: no string is made for a hit.
    auto& cache = itemCache(barViewController);
    if (auto found = cache.find(identifier); found != cache.end()) {
        found->second->setBarViewController(barViewController);
        return found->second;
    }
    if (!create)
        return nullptr;

    std::shared_ptr<CoreBarItem> made;
    const std::string name(identifier);
    if (barViewController)
        for (const auto& controller : barViewController->viewControllers())
            if ((made = controller->itemWithIdentifier(name)))
                break;
    if (!made && identifier.starts_with(kDummyPrefix)) {
        made = std::make_shared<Dummy>(name);
        made->setWidth(kDefaultWidth);
    }
    if (!made)
        made = makeButtonItem(name);
    made->setBarViewController(barViewController);
    cache.emplace(name, made);
    ++s_cacheGeneration;
    return made;
}

void CoreBarItem::purgeDetachedItems() {
    for (auto& [suffix, shelf] : shelves())
        if (std::erase_if(shelf.items, [](const auto& entry) {
                const auto* viewItem = dynamic_cast<const View*>(entry.second.get());
                return viewItem && viewItem->view() && !viewItem->view()->window();
            }) > 0)
            ++s_cacheGeneration;
}

std::uint64_t CoreBarItem::cacheGeneration() {
    return s_cacheGeneration;
}

bool CoreBarItem::isSpace(std::string_view identifier) {
    return identifier.starts_with(kFlexibleSpacePrefix) || identifier.starts_with(kSpacePrefix);
}

void CoreBarItem::performAction(const std::any& sender) {
    auto controller = barViewController();
    if (!controller)
        return;
    const auto& name = identifier();
    const bool overBusy = name.starts_with(kClosePrefix) || name.starts_with(kNavBackPrefix);
    for (const auto& column : controller->viewControllers()) {
        if (!overBusy && !column->view()->isUserInteractionEnabled())
            continue;
        if (column->performActionForItem(*this, sender))
            return;
    }
}

CoreBarItem::View::View(std::string identifier) : CoreBarItem(std::move(identifier)) {
    CoreBarItem::setWidth(kFlexibleWidth);
    widthDidChange();
}

void CoreBarItem::View::setView(std::shared_ptr<ui::View> view) {
    m_view = std::move(view);
    View::setX(x()); // the stored x as it is: a subclass's setter may shift what it is given
    widthDidChange();
    applyAlpha();
}

void CoreBarItem::View::setHidden(bool hidden) {
    m_hidden = hidden;
    applyAlpha();
}

void CoreBarItem::View::setAlpha(double alpha) {
    CoreBarItem::setAlpha(alpha);
    applyAlpha();
}

void CoreBarItem::View::applyAlpha() {
    if (!m_view)
        return;
    const double a = alpha();
    if (a == 0 || m_hidden) {
        if (!m_view->isHidden())
            m_view->setHidden(true);
    } else if (a > 0 && m_view->isHidden()) {
        m_view->setHidden(false);
    }
    if (!m_view->wantsLayer() || !m_view->layer()) // placed on every frame: most often it has one
        if (!m_view->wantsLayer() || !m_view->layer())
            m_view->setWantsLayer(true);
    const auto& layer = m_view->layer();
    if (layer->opacity() != static_cast<float>(a))
        layer->setOpacity(static_cast<float>(a));
}

void CoreBarItem::View::setX(double x) {
    CoreBarItem::setX(x);
    if (!m_view)
        return;
    const double scale = m_view->screenScale();
    const double snapped = std::round(x * scale) / scale;
    m_view->setWantsLayer(true);
    if (m_view->layer()->frame().minX() != snapped) {
        const ui::Rect frame = m_view->frame();
        m_view->setFrame(ui::Rect(snapped, frame.minY(), frame.width(), frame.height()));
    }
}

void CoreBarItem::View::widthDidChange() {
    if (m_view && m_view->frame().width() == width())
        return;
    auto controller = barViewController();
    if (m_view && m_view->superview() && controller)
        controller->relayoutItems();
}

} // namespace tarvel::corekit::nav
