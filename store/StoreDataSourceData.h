#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/IndexPath.h"

namespace tarvel {

// A section-name type: ordered, hashable, with the name of the one section of a source that has no sections.
// Strings order by bytes (std::string's <), so a query that sorts the key that names the sections must sort it the
// same way (SQLite's BINARY collation does) for the rows to come out grouped in section order.
template <typename S> struct StoreDataSourceSectionName;
template <> struct StoreDataSourceSectionName<std::string> {
    static std::string unsectionedName() { return {}; }
};
template <> struct StoreDataSourceSectionName<std::int64_t> {
    static std::int64_t unsectionedName() { return std::numeric_limits<std::int64_t>::max(); }
};

template <typename S>
concept StoreDataSourceSectionNameType = std::totally_ordered<S> && requires(const S& name) {
    { std::hash<S>{}(name) } -> std::convertible_to<std::size_t>;
    { StoreDataSourceSectionName<S>::unsectionedName() } -> std::convertible_to<S>;
};

// A row type: a value (or a shared reference) compared and hashed by the identity of what it shows, with an empty
// placeholder from its default constructor.
template <typename I>
concept StoreDataSourceItem = std::default_initializable<I> && std::equality_comparable<I> && requires(const I& row) {
    { std::hash<I>{}(row) } -> std::convertible_to<std::size_t>;
};

enum class StoreDataSourceSectionOrder { ascending, descending };

// A forward cursor over positions, as the change computation walks the insertions.
struct StoreDataSourceIndexIterator {
    explicit StoreDataSourceIndexIterator(const std::vector<std::int64_t>& positions)
        : array(positions), count(static_cast<std::int64_t>(positions.size())) {}
    std::optional<std::int64_t> next() {
        ++position;
        current = position < count ? std::optional<std::int64_t>(array[position]) : std::nullopt;
        return current;
    }

    std::int64_t position = -1;
    std::optional<std::int64_t> current;
    const std::vector<std::int64_t>& array;
    std::int64_t count;
};

// Store::DataSource<T, S, I>::Data: one immutable snapshot of a list's rows in named sections, with the maps between
// a row's flat position and its index path. Built once on a store thread, then only read (on main), so it needs no
// lock. The flat rows are always the sections' rows one after the other. Thread: any once built.
template <StoreDataSourceSectionNameType S, StoreDataSourceItem I> class StoreDataSourceData final {
public:
    struct Section {
        S name; // unique within the snapshot
        std::vector<I> items;
    };

    std::vector<I> items;
    std::vector<Section> sections;
    std::vector<IndexPath> indexPathForIndex;
    std::vector<std::int64_t> sectionStarts; // the flat position of each section's first row

    // Recomputes the positions from the sections, section by section and row by row.
    void buildIndex() {
        indexPathForIndex.clear();
        sectionStarts.clear();
        indexPathForIndex.reserve(items.size());
        sectionStarts.reserve(sections.size());
        for (std::size_t s = 0; s < sections.size(); ++s) {
            sectionStarts.push_back(static_cast<std::int64_t>(indexPathForIndex.size()));
            for (std::size_t r = 0; r < sections[s].items.size(); ++r)
                indexPathForIndex.push_back(makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r)));
        }
    }

    // The flat position of a row, -1 outside the snapshot.
    std::int64_t index(IndexPath indexPath) const {
        const std::int64_t section = indexPathSection(indexPath), row = indexPathRow(indexPath);
        if (section < 0 || section >= static_cast<std::int64_t>(sectionStarts.size()) || row < 0 ||
            row >= static_cast<std::int64_t>(sections[section].items.size()))
            return -1;
        const std::int64_t position = sectionStarts[section] + row;
        return position < static_cast<std::int64_t>(items.size()) ? position : -1;
    }

    std::int64_t numberOfItems(std::int64_t section) const {
        assert(section >= 0 && section < static_cast<std::int64_t>(sections.size()));
        if (section < 0 || section >= static_cast<std::int64_t>(sections.size()))
            return 0;
        return static_cast<std::int64_t>(sections[section].items.size());
    }
    IndexPath indexPath(std::int64_t index) const {
        assert(index >= 0 && index < static_cast<std::int64_t>(indexPathForIndex.size()));
        if (index < 0 || index >= static_cast<std::int64_t>(indexPathForIndex.size()))
            return kNoIndexPath;
        return indexPathForIndex[index];
    }

    // The lookups take positions from a table built on this same snapshot; outside it, a debug build stops and a
    // release build answers the placeholder row or name.
    I object(IndexPath indexPath) const {
        const std::int64_t section = indexPathSection(indexPath), row = indexPathRow(indexPath);
        const bool inside = section >= 0 && section < static_cast<std::int64_t>(sections.size()) && row >= 0 &&
                            row < static_cast<std::int64_t>(sections[section].items.size());
        assert(inside);
        return inside ? sections[section].items[row] : I();
    }
    S sectionName(std::int64_t section) const {
        const bool inside = section >= 0 && section < static_cast<std::int64_t>(sections.size());
        assert(inside);
        return inside ? sections[section].name : StoreDataSourceSectionName<S>::unsectionedName();
    }
};

} // namespace tarvel
