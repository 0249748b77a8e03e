#include "lists/SnapshotCache.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/ListGlobals.h"
#include "appcore/RootAccess.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "lists/MeasuredSizes.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/ui/MainThread.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/User.h"

namespace tarvel::lists {
namespace {

// The pane shows the new text only after the list has drawn the new heights.
constexpr double kReshowDelay = 0.5;

std::vector<ArticleListSourceObject::TextSize> toolkitSizes(std::string_view text, const ui::Font& font,
                                                            double padding) {
    std::vector<ArticleListSourceObject::TextSize> sizes;
    for (const auto& size : corekit::String::candidateSizes(text, font, padding))
        sizes.push_back({size.width, size.height});
    return sizes;
}

// What the sizes measured in a font depend on: its family, size and weight, and what it makes of a sample of the
// scripts the system font covers at the resolution of the day, and the measuring's own revision: sizes a run measured
// before a change to how lines are counted are measured again. Any thread: measured once per font, on the first
// row's measuring thread rather than at the start on main.
std::string fontKey(const ui::Font& font) {
    static std::mutex lock;
    static std::map<std::string, std::string> keys; // lock
    auto name = font.familyName() + " " + std::to_string(font.pointSize()) + " " + std::to_string(font.weight()) + " " +
                std::to_string(static_cast<int>(font.design()));
    std::lock_guard guard(lock);
    auto found = keys.find(name);
    if (found == keys.end()) {
        // 2: a line's hanging white space is one space at a wrap, none before a line feed.
        std::string key = "2 " + name;
        constexpr std::string_view kSample = "Tarvel reads 0123456789 fifi WAVE — Grüße, ça, Привет, Γειά σου";
        for (const auto& size : corekit::String::candidateSizes(kSample, font, 0))
            key += " " + std::to_string(size.width) + "x" + std::to_string(size.height);
        found = keys.emplace(std::move(name), std::move(key)).first;
    }
    return found->second;
}

} // namespace

SnapshotCache::SnapshotCache(Options options)
    : m_capacity(options.capacity > 0 ? options.capacity : 1),
      m_measuring(options.measuring ? std::move(options.measuring) : toolkitMeasuring),
      m_rows(0, KeyHash{options.hasher ? std::move(options.hasher) : Hasher([](std::string_view id) {
                 return std::hash<std::string_view>{}(id);
             })}) {
    readMeasuringIfOnMain();
}

void SnapshotCache::readMeasuringIfOnMain() {
    if (!ui::isMainThread())
        return;
    auto measuring = m_measuring();
    std::lock_guard lock(m_lock);
    m_current = std::move(measuring);
}

const std::shared_ptr<SnapshotCache>& SnapshotCache::shared() {
    static const auto* cache = new std::shared_ptr<SnapshotCache>(std::make_shared<SnapshotCache>());
    return *cache;
}

void SnapshotCache::install() {
    shared()->readMeasuringIfOnMain();
    ArticleListSource::installRowCache(shared());
}

double SnapshotCache::rowTextPadding() {
    return corekit::fonts::caption1Regular()->lineHeight() + 10 + corekit::fonts::bodyRegular()->lineHeight() + 10;
}

double SnapshotCache::bodyLineHeight() {
    return corekit::fonts::bodyRegular()->lineHeight();
}

SnapshotCache::Measuring SnapshotCache::toolkitMeasuring() {
    Measuring measuring;
    // The rows a start shows were mostly measured in the run before: their sizes are read back.
    const auto font = corekit::fonts::cellTitle();
    measuring.measure = [font](std::string_view text, double padding) {
        return MeasuredSizes::shared()->sizes(text, padding, fontKey(*font),
                                              [&] { return toolkitSizes(text, *font, padding); });
    };
    measuring.padding = rowTextPadding();
    measuring.lineHeight = bodyLineHeight();
    measuring.hideTextPreviews = platform::UserDefaults::standard()->boolValue("app.item-hide-text-previews");
    return measuring;
}

void SnapshotCache::linkNewestLocked(const Entry& entry) {
    entry.older = m_newest;
    entry.newer = nullptr;
    if (m_newest)
        m_newest->newer = &entry;
    m_newest = &entry;
    if (!m_oldest)
        m_oldest = &entry;
}

void SnapshotCache::unlinkLocked(const Entry& entry) {
    (entry.newer ? entry.newer->older : m_newest) = entry.older;
    (entry.older ? entry.older->newer : m_oldest) = entry.newer;
    entry.newer = entry.older = nullptr;
}

const SnapshotCache::Row* SnapshotCache::findLocked(std::string_view id) {
    const auto found = m_rows.find(id);
    if (found == m_rows.end())
        return nullptr;
    if (m_newest != &*found) {
        unlinkLocked(*found);
        linkNewestLocked(*found);
    }
    return &found->row;
}

void SnapshotCache::insertLocked(const Row& row) {
    const auto [added, inserted] = m_rows.insert(Entry{row});
    if (!inserted)
        return;
    linkNewestLocked(*added);
    while (m_rows.size() > m_capacity) {
        const Entry& oldest = *m_oldest;
        unlinkLocked(oldest);
        m_rows.erase(m_rows.find(std::string_view(oldest.row->id)));
    }
}

SnapshotCache::Row SnapshotCache::snapshotLocked(const Item& item, bool groupedByFeed) {
    const std::string id = item.id();
    if (const Row* cached = findLocked(id)) {
        if (groupedByFeed)
            (*cached)->fillFeedId(item);
        return *cached;
    }
    Row row(ArticleListSourceObject::make(item, groupedByFeed));
    insertLocked(row);
    return row;
}

SnapshotCache::Row SnapshotCache::snapshot(const Item& item, bool groupedByFeed) {
    std::lock_guard lock(m_lock);
    return snapshotLocked(item, groupedByFeed);
}

std::optional<SnapshotCache::Row> SnapshotCache::cachedRow(std::string_view id) {
    std::lock_guard lock(m_lock);
    if (const Row* cached = findLocked(id))
        return *cached;
    return std::nullopt;
}

std::size_t SnapshotCache::size() const {
    std::lock_guard lock(m_lock);
    return m_rows.size();
}

void SnapshotCache::clear() {
    readMeasuringIfOnMain();
    std::lock_guard lock(m_lock);
    m_rows.clear();
    m_newest = m_oldest = nullptr;
}

void SnapshotCache::removeRows(std::string_view userId) {
    // An article id is its account's id, "/" and the external id.
    const std::string prefix = std::string(userId) + "/";
    std::lock_guard lock(m_lock);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->row->id.starts_with(prefix)) {
            unlinkLocked(*it);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
}

void SnapshotCache::sourceCreated(bool groupedByFeed) {
    ListGlobals::setItemsGroupedByFeed(groupedByFeed);
    readMeasuringIfOnMain(); // the setting of the previews as the list is made
}

std::vector<SnapshotCache::Row> SnapshotCache::rows(const std::vector<std::shared_ptr<Item>>& items, bool groupedByFeed,
                                                    const std::function<bool()>& invalidated) {
    std::vector<Row> rows;
    rows.reserve(items.size());
    auto* database = items.empty() ? nullptr : items.front()->database();
    if (!database) {
        std::lock_guard lock(m_lock);
        for (const auto& item : items) {
            if (invalidated())
                return {};
            rows.push_back(snapshotLocked(*item, groupedByFeed));
        }
        return rows;
    }
    // Read a batch at a time, in a few statements: read one by one, each article's columns cost a statement each,
    // and a refresh brings thousands of articles a second.
    constexpr std::size_t kPreloadBatch = 250;
    std::vector<platform::PropertyName> columns{Item::Properties::title, Item::Properties::summary,
                                                Item::Properties::thumbnail, Item::Properties::publishedDate};
    if (groupedByFeed)
        columns.push_back(Item::Properties::feed);
    database->read([&] {
        for (std::size_t first = 0; first < items.size(); first += kPreloadBatch) {
            const auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), first + kPreloadBatch));
            const std::vector<std::shared_ptr<Item>> batch(items.begin() + static_cast<std::ptrdiff_t>(first), end);
            database->preload(batch, {Item::Properties::id});
            std::vector<std::shared_ptr<Item>> missing;
            {
                std::lock_guard lock(m_lock);
                for (const auto& item : batch)
                    if (!findLocked(item->id()))
                        missing.push_back(item);
            }
            database->preload(missing, columns);
            std::lock_guard lock(m_lock);
            for (const auto& item : batch) {
                if (invalidated()) {
                    rows.clear();
                    return;
                }
                rows.push_back(snapshotLocked(*item, groupedByFeed));
            }
        }
    });
    return rows;
}

std::function<void(ArticleListSourceObject&)> SnapshotCache::measurer() {
    readMeasuringIfOnMain();
    const auto measuring = [&] {
        std::lock_guard lock(m_lock);
        return m_current;
    }();
    if (!measuring) {
        static std::once_flag logged;
        std::call_once(logged, [] { logLine("article rows: no fonts read on main yet; rows stay unmeasured"); });
        return [](ArticleListSourceObject&) {};
    }
    return [measuring = *measuring](ArticleListSourceObject& row) {
        row.prepareTextSizes(measuring.measure, measuring.padding, measuring.lineHeight, measuring.hideTextPreviews);
    };
}

void SnapshotCache::refreshObject(const Item& item) {
    const auto measure = measurer();
    {
        std::lock_guard lock(m_lock);
        Row row = snapshotLocked(item, ListGlobals::itemsGroupedByFeed());
        row->update(item);
        measure(*row);
    }
    std::optional<std::string> userId;
    if (const auto user = item.user())
        userId = user->id();
    platform::MainQueue::async([userId = std::move(userId), id = item.id()] {
        // The current account is main's; a refresh for another account changes its row and redraws nothing.
        if (app::AppState::shared().userId() != userId)
            return;
        if (auto* root = app::RootAccess::current())
            if (auto* list = root->itemsCtrl())
                list->refreshRowHeights();
        platform::MainQueue::asyncAfter(kReshowDelay, [id] {
            auto* root = app::RootAccess::current();
            auto* pane = root ? root->articleController() : nullptr;
            const auto shown = pane ? pane->item() : nullptr;
            if (!shown || shown->id() != id)
                return;
            // Outside a transaction main's connection reads the file, so it sees the writer's newest commit.
            pane->itemDidChangeTo(Store::realm()->object<Item>(id), 1, false);
        });
    });
}

} // namespace tarvel::lists
