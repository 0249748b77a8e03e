#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/Item.h"

namespace tarvel {

// While one lives, the count-keeping setters of its thread add their changes up per row instead of writing them,
// and it writes each row's count once when it ends: storing a feed's new articles then costs one count write per
// row rather than one per article. Nothing may read the counts it holds back while it lives; a batch made while
// another lives on the thread adds to that one. Thread: the writer, inside one write transaction.
class Item::CountBatch final {
public:
    explicit CountBatch(platform::Database& database); // the connection of the transaction it lives in
    ~CountBatch();                                     // writes the counts
    CountBatch(const CountBatch&) = delete;
    CountBatch& operator=(const CountBatch&) = delete;

    static CountBatch* current(); // the one this thread collects into, if any

    void addToStream(const std::string& streamId, std::int64_t delta, bool unread);
    void addToAccount(const std::string& userId, std::int64_t delta, bool unread);
    // The ids of the feed's folders, asked of the database once per feed while the batch lives.
    const std::vector<std::string>& folderIds(const Feed& feed);

private:
    struct Delta {
        std::int64_t unread = 0;
        std::int64_t starred = 0;
    };
    std::unordered_map<std::string, Delta> m_streams;
    std::unordered_map<std::string, Delta> m_accounts;
    std::unordered_map<std::string, std::vector<std::string>> m_folders;
    platform::Database& m_database;
    bool m_installed = false;
};

} // namespace tarvel
