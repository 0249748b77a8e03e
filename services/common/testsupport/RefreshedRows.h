#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "services/common/ArticleTextObserver.h"
#include "store/Item.h"

namespace tarvel::test {

// The ids of the articles whose rows were told that their text arrived (from the writer), while it lives.
class RefreshedRows {
public:
    RefreshedRows() {
        services::setArticleTextObserver([this](const Item& item) {
            std::lock_guard lock(m_mutex);
            m_ids.push_back(item.id());
        });
    }
    ~RefreshedRows() { services::setArticleTextObserver({}); }
    RefreshedRows(const RefreshedRows&) = delete;
    RefreshedRows& operator=(const RefreshedRows&) = delete;

    std::vector<std::string> sortedIds() {
        std::lock_guard lock(m_mutex);
        auto sorted = m_ids;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_ids;
};

} // namespace tarvel::test
