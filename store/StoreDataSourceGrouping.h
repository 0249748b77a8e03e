#pragma once

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/StoreDataSourceData.h"

namespace tarvel {

// Sections for rows in result order: one per distinct key, named by it, holding that key's rows in row order, the
// sections sorted by key (ascending, or descending). The lists that group by a field of their rows share it.
// Thread: any.
template <typename S, typename I, typename Key>
std::vector<typename StoreDataSourceData<S, I>::Section> groupedSections(const std::vector<I>& rows, Key key,
                                                                         StoreDataSourceSectionOrder ordering) {
    using Section = typename StoreDataSourceData<S, I>::Section;
    std::vector<Section> sections;
    std::unordered_map<S, std::size_t> sectionOfKey;
    // Rows mostly come grouped already: a row with its predecessor's key needs no lookup.
    std::size_t current = 0;
    for (const auto& row : rows) {
        S name = key(row);
        if (sections.empty() || !(sections[current].name == name)) {
            auto [found, added] = sectionOfKey.try_emplace(name, sections.size());
            if (added)
                sections.push_back(Section{std::move(name), {}});
            current = found->second;
        }
        sections[current].items.push_back(row);
    }
    // Names are unique, so an unstable sort cannot reorder anything that matters.
    std::sort(sections.begin(), sections.end(), [ordering](const Section& a, const Section& b) {
        return ordering == StoreDataSourceSectionOrder::ascending ? a.name < b.name : b.name < a.name;
    });
    return sections;
}

} // namespace tarvel
