#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/SharedRow.h"

namespace tarvel {

class Item;

// What one row of the article list shows of its article, taken once so that the table never draws from live
// objects. A reference type: snapshots of the list share it (as ArticleListSourceRow), and a process-wide
// cache shares it between lists, so the sizes measured into it once serve every list. Its identity is `id` alone;
// a changed title keeps the row.
// Thread: made under the row cache's lock; the texts, the thumbnail and `cached` are read and written under the
// row's own lock, since a list's measuring, its drawing and a refresh after the article's text changed may reach
// the same row at once. A refresh writes the day only when it changed. The height memo belongs to the list on main.
struct ArticleListSourceObject {
    // The thumbnail style a height was computed for.
    enum class Thumbnail { none, large, small, medium };
    struct TextSize {
        double w = 0;
        double h = 0;
        friend bool operator==(const TextSize&, const TextSize&) = default;
    };
    // The candidate sizes of a text set with the given padding, as the toolkit's text measuring gives them.
    using Measure = std::function<std::vector<TextSize>(std::string_view text, double padding)>;

    // The article's fields as the list shows them; feedId only when the list is grouped by feed.
    static std::shared_ptr<ArticleListSourceObject> make(const Item& item, bool groupedByFeed);

    // Reads the article's texts, thumbnail and day again and forgets the measured sizes and the height memo; the
    // feed and the memo's settings stay.
    void update(const Item& item);
    // Fills feedId from the article when it is empty (a row first made for a list grouped by day).
    void fillFeedId(const Item& item);
    // Measures once: nothing while `cached` is filled or the texts were already let go. An untitled or
    // summary-less row, and a titled one whose previews are hidden, sets one text line with one body line less of
    // padding. The sizes are measured outside the lock and kept only when no refresh came meanwhile; the texts are
    // then let go. Answers whether it measured.
    bool prepareTextSizes(const Measure& measure, double padding, double lineHeight, bool hideTextPreviews);

    // Under the row's lock.
    std::string thumbnail() const; // empty when the article has none
    std::optional<std::string> title() const;
    std::optional<std::string> summary() const;
    std::vector<TextSize> cachedSizes() const;
    bool isMeasured() const;

    std::string id;
    // The decimal day key (year * 10000 + month * 100 + day), "0" for an article without a date; names the section
    // of a list grouped by day.
    std::string publishedDay;
    std::string feedId; // names the section of a list grouped by feed
    // The list's memo of its last row-height computation and the settings it was made for.
    std::optional<double> height;
    double width = 0;
    Thumbnail thumbnailStyle = Thumbnail::none;
    bool hideTextPreview = false;
    bool classicStyle = false;

private:
    void read(const Item& item); // the texts, thumbnail and day; under m_lock

    mutable std::mutex m_lock;
    std::string m_thumbnail;
    // Let go once measured: the sizes are all a row needs of its texts then.
    std::optional<std::string> m_title = std::string();
    std::optional<std::string> m_summary = std::string();
    std::vector<TextSize> m_cached; // candidate text sizes, empty until measured
    std::uint64_t m_revision = 0;   // counts the refreshes, so a measuring begun before one is not kept
};

using ArticleListSourceRow = SharedRow<ArticleListSourceObject>;

} // namespace tarvel
