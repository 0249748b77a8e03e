#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/ArticleListSource.h"
#include "store/ArticleListSourceObject.h"

namespace tarvel {
class Item;
} // namespace tarvel

namespace tarvel::lists {

// The article rows of every list, kept across lists so that a list made again for another filter or after a sync
// takes the rows, and their measured sizes, it already had. Keyed by the article id itself: two ids that hash alike
// never share a row. Bounded: past its capacity the rows used longest ago go first, and an account's rows go with
// the account. Thread: any; one mutex guards the map and the rows while they are made or refreshed.
class SnapshotCache final : public ArticleListSource::RowCache {
public:
    using Row = ArticleListSourceRow;
    using Hasher = std::function<std::size_t(std::string_view)>;
    // How one measuring batch sets its rows' text: the measure with the paddings as they were when it began.
    struct Measuring {
        ArticleListSourceObject::Measure measure;
        double padding = 0;    // the row's lines around the text
        double lineHeight = 0; // one body line, left out of the padding when a row sets one text only
        bool hideTextPreviews = false;
    };

    static constexpr std::size_t kDefaultCapacity = 200000;
    struct Options {
        std::size_t capacity = kDefaultCapacity;
        Hasher hasher; // the standard hash of the id when empty
        // Read on main, where the fonts live: when the cache is made there, installed, emptied and as each list is
        // made; the measuring threads use the last reading. toolkitMeasuring when empty.
        std::function<Measuring()> measuring;
    };

    SnapshotCache() : SnapshotCache(Options{}) {}
    explicit SnapshotCache(Options options);

    // The program's one cache, made on first use.
    static const std::shared_ptr<SnapshotCache>& shared();
    // Makes shared() the cache of every article source made from now on (at launch, main).
    static void install();

    // The cached row, with a missing feed id filled while grouped by feed, else a new row, kept.
    Row snapshot(const Item& item, bool groupedByFeed);
    std::optional<Row> cachedRow(std::string_view id); // a hit counts as a use
    std::size_t size() const;
    // Empties the cache (the list does so when the fonts change, so every row is measured again; from main the
    // fonts are read again too).
    void clear();
    void removeRows(std::string_view userId); // the rows of an account that is deleted
    // After an article's text was stored anew (on the writer): its row reads the article again and is measured
    // under the lock; when the article belongs to the current account, the article list lays out its rows on main,
    // and 0.5 s later the reading pane shows the article again, read on main, when it still shows it.
    void refreshObject(const Item& item);

    // The article list's text paddings: a caption line, a body line and 10 points around each; one body line.
    static double rowTextPadding();
    static double bodyLineHeight();
    // The row title font's candidate sizes with the list's paddings and "app.item-hide-text-previews". Main.
    static Measuring toolkitMeasuring();

    void sourceCreated(bool groupedByFeed) override;
    std::vector<Row> rows(const std::vector<std::shared_ptr<Item>>& items, bool groupedByFeed,
                          const std::function<bool()>& invalidated) override;
    std::function<void(ArticleListSourceObject&)> measurer() override;

private:
    // A cached row and its place in the order of use, linked through the entries themselves: a set's elements
    // never move, and a list of 50,000 rows needs no second node per row.
    struct Entry {
        Row row;
        mutable const Entry* newer = nullptr;
        mutable const Entry* older = nullptr;
    };
    // Keyed by the row's own id, which never changes once made.
    struct KeyHash {
        using is_transparent = void;
        Hasher hasher;
        std::size_t operator()(std::string_view id) const { return hasher(id); }
        std::size_t operator()(const Entry& entry) const { return hasher(entry.row->id); }
    };
    struct KeyEqual {
        using is_transparent = void;
        static std::string_view key(std::string_view id) { return id; }
        static std::string_view key(const Entry& entry) { return entry.row->id; }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const { return key(a) == key(b); }
    };

    Row snapshotLocked(const Item& item, bool groupedByFeed);
    const Row* findLocked(std::string_view id);
    void insertLocked(const Row& row);
    void linkNewestLocked(const Entry& entry);
    void unlinkLocked(const Entry& entry);
    void readMeasuringIfOnMain();

    const std::size_t m_capacity;
    const std::function<Measuring()> m_measuring;
    mutable std::mutex m_lock;
    std::optional<Measuring> m_current;                  // m_lock; none until first read on main
    std::unordered_set<Entry, KeyHash, KeyEqual> m_rows; // m_lock
    const Entry* m_newest = nullptr;                     // m_lock; the last used
    const Entry* m_oldest = nullptr;                     // m_lock; the first to go past the capacity
};

} // namespace tarvel::lists
