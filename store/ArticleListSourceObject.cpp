/*
 * Turns an article into a list row whose texts live only until they are measured. A row starts
 * with title and summary packed in one pooled block. prepareTextSizes() measures them, stores the
 * sizes and lets the block go, while update() brings fresh texts and drops the sizes, so the row
 * can be measured again. Texts, thumbnail and sizes are guarded by a mutex shared among rows, and
 * reading the article and measuring both happen outside it.
 */
#include "store/ArticleListSourceObject.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/support/PooledBlocks.h"
#include "store/Feed.h"
#include "store/Item.h"

namespace tarvel {

// What read() takes from an article before the row's lock is held, for take() to move in under it.
struct ArticleListSourceObject::Read {
    Texts texts;
    std::unique_ptr<char[]> thumbnail;
    int day = 0;
};

namespace {

// Lengths are stored in 32 bits, so a text beyond 4294967295 bytes is cut there.
std::uint32_t clampedLength(std::string_view text) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::uint32_t>::max()));
}

// A text as its length and bytes in one block; none for an empty one.
std::unique_ptr<char[]> packedText(std::string_view text) {
    if (text.empty())
        return nullptr;
    const auto length = clampedLength(text);
    // "abc" takes 7 bytes: 4 for the length, then 3 for the text, with no terminator.
    auto block = std::make_unique_for_overwrite<char[]>(sizeof length + length);
    std::memcpy(block.get(), &length, sizeof length);
    std::memcpy(block.get() + sizeof length, text.data(), length);
    return block;
}

// No block gives an empty string, so a missing text and an empty one read the same.
std::string unpackedText(const char* block) {
    if (!block)
        return {};
    std::uint32_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return std::string(block + sizeof length, length);
}

PooledBlocks& textPool() {
    static auto* pool = new PooledBlocks; // rows may outlive main's end
    return *pool;
}

// Whether the value survives a round trip through float: 0.5 does, 0.1 does not.
bool isFloat(double value) {
    return static_cast<double>(static_cast<float>(value)) == value;
}

} // namespace

void ArticleListSourceObject::TextsRelease::operator()(char* block) const {
    PooledBlocks::release(block);
}

// Two lengths, then both texts end to end: "Hi" and "News" take 8 + 2 + 4 = 14 bytes, the title at
// offset 8 and the summary at 10. Two empty texts still get a block, because a null m_texts means
// that the texts were let go.
ArticleListSourceObject::Texts ArticleListSourceObject::packedTexts(std::string_view title, std::string_view summary) {
    const std::uint32_t lengths[2] = {clampedLength(title), clampedLength(summary)};
    auto* block = static_cast<char*>(textPool().allocate(sizeof lengths + lengths[0] + lengths[1]));
    std::memcpy(block, lengths, sizeof lengths);
    std::memcpy(block + sizeof lengths, title.data(), lengths[0]);
    std::memcpy(block + sizeof lengths + lengths[0], summary.data(), lengths[1]);
    return Texts(block);
}

// The view points into the block and is good only while the block lives; the block must not be
// null.
std::string_view ArticleListSourceObject::titleOf(const char* texts) {
    std::uint32_t lengths[2];
    std::memcpy(lengths, texts, sizeof lengths);
    return {texts + sizeof lengths, lengths[0]};
}

std::string_view ArticleListSourceObject::summaryOf(const char* texts) {
    std::uint32_t lengths[2];
    std::memcpy(lengths, texts, sizeof lengths);
    return {texts + sizeof lengths + lengths[0], lengths[1]};
}

std::int64_t ArticleListSourceObject::textPages() {
    return textPool().pages();
}

// m_sizes is a raw pointer, so its array has to be freed here.
ArticleListSourceObject::~ArticleListSourceObject() {
    clearSizes();
}

std::mutex& ArticleListSourceObject::lock() const {
    // A lock per row would weigh more than the row's texts once measured. No code holds two rows' locks at once and
    // nothing is called under one, so rows that share a stripe only ever wait for each other briefly.
    static std::array<std::mutex, 64> stripes;
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    // The shift by 58 leaves the top 6 of 64 bits, an index from 0 to 63. It has to change
    // together with the number of stripes.
    return stripes[((address >> 4) * 0x9E3779B97F4A7C15ULL) >> 58];
}

std::shared_ptr<ArticleListSourceObject> ArticleListSourceObject::make(const Item& item, bool groupedByFeed) {
    auto row = std::make_shared<ArticleListSourceObject>();
    row->id = item.id();
    auto fields = read(item);
    {
        std::lock_guard lock(row->lock());
        row->take(std::move(fields));
    }
    if (groupedByFeed)
        row->fillFeedId(item);
    return row;
}

ArticleListSourceObject::Read ArticleListSourceObject::read(const Item& item) {
    Read fields;
    fields.texts = packedTexts(item.title(), item.summary());
    if (auto thumbnail = item.thumbnail())
        fields.thumbnail = packedText(*thumbnail);
    fields.day = item.publishedDay();
    return fields;
}

// Call with the row's lock held. The old text block, if there is one, is released by the
// assignment.
void ArticleListSourceObject::take(Read&& fields) {
    m_texts = std::move(fields.texts);
    m_thumbnail = std::move(fields.thumbnail);
    // The list's thread groups by the day without the lock.
    m_day.store(fields.day, std::memory_order_relaxed);
}

void ArticleListSourceObject::update(const Item& item) {
    auto fields = read(item);
    // `this->` is needed: the new variable is already in scope here and hides the method of the
    // same name.
    std::lock_guard lock(this->lock());
    take(std::move(fields));
    clearSizes();
    // Tells a measuring now under way that its text is out of date.
    ++m_revision;
    height.reset();
    width = 0;
}

// The first id found stays: later calls return at once, and update() does not touch it.
void ArticleListSourceObject::fillFeedId(const Item& item) {
    if (m_feedId)
        return;
    if (const auto feed = item.feed())
        m_feedId = packedText(feed->id());
}

std::string ArticleListSourceObject::feedId() const {
    return unpackedText(m_feedId.get());
}

// Call with the lock held. m_sizeCount tells where the sizes are: 1 means m_size, 2 with the
// kPackedSizes flag means m_packed, and a larger count without the flag, or 2 without it, means
// the array at m_sizes. Two sizes of 320.5 × 40 and 300 × 60 are packed as floats; with a width of
// 0.1 among them they go to the array, so no precision is lost.
void ArticleListSourceObject::setSizes(std::vector<TextSize>&& sizes) {
    clearSizes();
    // More candidates than widths a row can take never come; the widest ones would be the last.
    const std::size_t count = std::min<std::size_t>(sizes.size(), kPackedSizes - 1);
    if (count == 1) {
        m_size = sizes.front();
    } else if (count == 2 && std::all_of(sizes.begin(), sizes.begin() + 2,
                                         [](const TextSize& size) { return isFloat(size.w) && isFloat(size.h); })) {
        for (std::size_t i = 0; i < 2; ++i) {
            m_packed[2 * i] = static_cast<float>(sizes[i].w);
            m_packed[2 * i + 1] = static_cast<float>(sizes[i].h);
        }
        m_sizeCount = static_cast<std::uint16_t>(2 | kPackedSizes);
        return;
    } else if (count > 1) {
        m_sizes = new TextSize[count];
        std::copy_n(sizes.begin(), count, m_sizes);
    }
    m_sizeCount = static_cast<std::uint16_t>(count);
}

void ArticleListSourceObject::clearSizes() {
    // Only the array form owns memory; the flag keeps packed floats from being deleted as a
    // pointer.
    if (m_sizeCount > 1 && !(m_sizeCount & kPackedSizes))
        delete[] m_sizes;
    m_sizeCount = 0;
    m_size = {};
}

// True only when this call stored the sizes; false if the row was already measured, has no texts,
// or changed meanwhile.
bool ArticleListSourceObject::prepareTextSizes(const Measure& measure, double padding, double lineHeight,
                                               bool hideTextPreviews) {
    std::string text;
    std::uint16_t revision = 0;
    {
        std::lock_guard lock(this->lock());
        if (m_sizeCount > 0 || !m_texts)
            return false;
        const auto title = titleOf(m_texts.get());
        const auto summary = summaryOf(m_texts.get());
        // With only one text to show, the padding is one line height smaller.
        if (title.empty() || summary.empty() || hideTextPreviews)
            padding -= lineHeight;
        // Copied, since the views would dangle if update() replaced the block once the lock is
        // released.
        text = title.empty() ? summary : title;
        revision = m_revision;
    }
    auto sizes = measure(text, padding);
    std::lock_guard lock(this->lock());
    // Between the two locks update() may have brought new texts, or another thread may have stored
    // its sizes first; either way this result is dropped.
    if (revision != m_revision || m_sizeCount > 0)
        return false;
    setSizes(std::move(sizes));
    m_texts.reset();
    return true;
}

std::string ArticleListSourceObject::thumbnail() const {
    std::lock_guard lock(this->lock());
    return unpackedText(m_thumbnail.get());
}

// No value once the row is measured and its texts are gone; an empty string means the article has
// no title.
std::optional<std::string> ArticleListSourceObject::title() const {
    std::lock_guard lock(this->lock());
    return m_texts ? std::optional<std::string>(titleOf(m_texts.get())) : std::nullopt;
}

std::optional<std::string> ArticleListSourceObject::summary() const {
    std::lock_guard lock(this->lock());
    return m_texts ? std::optional<std::string>(summaryOf(m_texts.get())) : std::nullopt;
}

std::vector<ArticleListSourceObject::TextSize> ArticleListSourceObject::cachedSizes() const {
    std::lock_guard lock(this->lock());
    if (m_sizeCount == 1)
        return {m_size};
    // Has to come before the test below: a packed count is also above 1, and would be read as an
    // array length.
    if (m_sizeCount & kPackedSizes)
        return {{m_packed[0], m_packed[1]}, {m_packed[2], m_packed[3]}};
    if (m_sizeCount > 1)
        return {m_sizes, m_sizes + m_sizeCount};
    return {};
}

bool ArticleListSourceObject::isMeasured() const {
    std::lock_guard lock(this->lock());
    return m_sizeCount > 0;
}

} // namespace tarvel
