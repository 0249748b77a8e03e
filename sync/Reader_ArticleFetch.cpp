#include "sync/Reader_ArticleFetch.h"

#include <mutex>
#include <utility>

namespace tarvel::Reader {
namespace {

std::mutex s_lock;
ArticleFetcher s_fetcher; // s_lock

} // namespace

void installArticleFetcher(ArticleFetcher fetcher) {
    std::lock_guard lock(s_lock);
    s_fetcher = std::move(fetcher);
}

void fetchArticle(std::string itemId, bool recordEdit, std::function<void()> done) {
    ArticleFetcher fetcher;
    {
        std::lock_guard lock(s_lock);
        fetcher = s_fetcher;
    }
    if (!fetcher) {
        if (done)
            done();
        return;
    }
    fetcher(std::move(itemId), recordEdit, std::move(done));
}

} // namespace tarvel::Reader
