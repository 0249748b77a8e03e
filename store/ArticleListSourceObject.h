#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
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
// a changed title keeps the row. A long list holds hundreds of thousands of these, so it is kept small: the texts
// sit in one block let go once measured, one size or two that single precision holds exactly are kept in place, the
// thumbnail's address and the feed's id are a block each, and the lock is one of a shared few.
// Thread: made under the row cache's lock; the texts, the thumbnail and the sizes are read and written under the
// row's lock, since a list's measuring, its drawing and a refresh after the article's text changed may reach
// the same row at once. The day is read without it. The height memo belongs to the list on main.
struct ArticleListSourceObject {
    // The thumbnail style a height was computed for.
    enum class Thumbnail : std::uint8_t { none, large, small, medium };
    struct TextSize {
        double w = 0;
        double h = 0;
        friend bool operator==(const TextSize&, const TextSize&) = default;
    };
    // The candidate sizes of a text set with the given padding, as the toolkit's text measuring gives them.
    using Measure = std::function<std::vector<TextSize>(std::string_view text, double padding)>;

    ArticleListSourceObject() = default;
    ~ArticleListSourceObject();
    ArticleListSourceObject(const ArticleListSourceObject&) = delete;
    ArticleListSourceObject& operator=(const ArticleListSourceObject&) = delete;

    // The article's fields as the list shows them; feedId only when the list is grouped by feed.
    static std::shared_ptr<ArticleListSourceObject> make(const Item& item, bool groupedByFeed);

    // Reads the article's texts, thumbnail and day again and forgets the measured sizes and the height memo; the
    // feed and the memo's settings stay.
    void update(const Item& item);
    // Fills feedId from the article when it is empty (a row first made for a list grouped by day).
    void fillFeedId(const Item& item);
    // Measures once: nothing while sizes are kept or the texts were already let go. An untitled or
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

    // The pages every row's texts hold now, each page freed once its rows are measured or gone. Any thread.
    static std::int64_t textPages();

    // The decimal day key (year * 10000 + month * 100 + day), 0 for an article without a date; its decimal text
    // names the section of a list grouped by day. Any thread.
    int publishedDay() const { return m_day.load(std::memory_order_relaxed); }

    // Names the section of a list grouped by feed; empty until a list so grouped asks. Any thread once filled.
    std::string feedId() const;

    std::string id;
    // A kept height in 8 bytes, where std::optional<double> takes 16: none kept is NaN, which no computed height is.
    class Height {
    public:
        Height& operator=(double value) {
            m_value = value;
            return *this;
        }
        explicit operator bool() const { return !std::isnan(m_value); }
        double operator*() const { return m_value; }
        void reset() { m_value = std::numeric_limits<double>::quiet_NaN(); }

    private:
        double m_value = std::numeric_limits<double>::quiet_NaN();
    };

    // The list's memo of its last row-height computation and the settings it was made for.
    Height height;
    double width = 0;
    Thumbnail thumbnailStyle = Thumbnail::none;
    bool hideTextPreview = false;
    bool classicStyle = false;

private:
    // The title's and the summary's lengths, then their bytes, in one block of the rows' own pool: let go once
    // measured, blocks taken from the allocator left as many holes between the rows as the list has rows.
    struct TextsRelease {
        void operator()(char* block) const;
    };
    using Texts = std::unique_ptr<char, TextsRelease>;
    static Texts packedTexts(std::string_view title, std::string_view summary);
    static std::string_view titleOf(const char* texts);
    static std::string_view summaryOf(const char* texts);
    struct Read; // what read() takes from the article, outside the lock

    static Read read(const Item& item);
    void take(Read&& read); // under lock()
    std::mutex& lock() const;
    void setSizes(std::vector<TextSize>&& sizes); // under lock(); replaces any kept
    void clearSizes();                            // under lock()

    // Let go once measured: the sizes are all a row needs of its texts then.
    Texts m_texts;
    std::unique_ptr<char[]> m_feedId; // as m_thumbnail; filled under the row cache's lock
    // The thumbnail's address as its length (a std::uint32_t) and its bytes; none when the article has none.
    std::unique_ptr<char[]> m_thumbnail;
    // The candidate text sizes, none until measured: a lone one in place, two in place as floats when each of their
    // numbers is one exactly (the toolkit's sizes are whole 1/1024ths of a point), any others on the heap.
    union {
        TextSize m_size = {};
        float m_packed[4];
        TextSize* m_sizes;
    };
    std::atomic<std::int32_t> m_day = 0;
    // Counts the refreshes, so a measuring begun before one is not kept; a measuring never spans 65,536 of them.
    std::uint16_t m_revision = 0;
    // The number of sizes, with kPackedSizes set when two sit in m_packed.
    std::uint16_t m_sizeCount = 0;
    static constexpr std::uint16_t kPackedSizes = 0x8000;
};

using ArticleListSourceRow = SharedRow<ArticleListSourceObject>;

} // namespace tarvel
