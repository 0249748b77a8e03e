/*
 * Fetches the full text of an account's articles one by one and stores it on their items. A pass
 * over the user's items fills a queue guarded by m_lock, then each answer's handler starts the
 * fetch of the next entry, so requests follow one another instead of running side by side. The run
 * number goes with every step: a chain whose run was replaced or has ended stops without calling
 * its completion. The completion is moved along the chain and posted to the main queue once the
 * queue is empty.
 */
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/text/TextScanner.h"
#include "services/common/ArticleTextObserver.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocket_UserInfo.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel::services::pocket {

namespace {

using platform::Database;

// One item's page that is gone or a server that failed on it: that item waits for the next sync, the rest go on.
bool skipsItem(int status) {
    // 404 and 503 give true, for example; 403 gives false, and the caller then ends the whole sync
    // with it.
    return status == 404 || status >= 500;
}

} // namespace

std::size_t ServicePocket::queuedTextCount() const {
    std::lock_guard guard(m_lock);
    return m_itemsToFetch.size();
}

// Starts the text step of a run: picks the items that lack a text, replaces the queue with them
// and ends the sync as a success once the chain has drained it.
void ServicePocket::collectItemsToFetch(std::uint64_t run, Database& database) {
    if (!syncer()->isRunning(run))
        return;
    auto user = database.object<User>(userid());
    if (!user) {
        failSync(userCancelledError());
        return;
    }
    std::deque<QueuedText> queue;
    // An item qualifies with a summary and no content. Storing a text sets the content, which is
    // what keeps a finished item out of the next collection.
    for (const auto& item : user->sortedItems())
        if (!item->summary().empty() && item->content().empty())
            queue.push_back({item->extId(), item->id(), item->link()});
    {
        // Queue and run number change under one lock, so a chain left from an earlier run finds a
        // different m_textRun and cannot take entries meant for this one.
        std::lock_guard guard(m_lock);
        m_itemsToFetch = std::move(queue);
        m_textRun = run;
    }
    // The completion holds the connector weakly, so a chain that is still waiting does not keep it
    // alive.
    auto weak = weakPocket();
    fetchNextText(run, [weak] {
        if (auto self = weak.lock())
            self->syncDidFinish(true, std::nullopt);
    });
}

// Takes entries until one has a link to fetch. The lock covers only the queue access and is
// released before the syncer, the main queue or the network is used.
void ServicePocket::fetchNextText(std::uint64_t run, std::function<void()> completion) {
    while (true) {
        std::optional<QueuedText> next;
        {
            std::lock_guard guard(m_lock);
            // A newer collection owns the queue now; this chain ends and its completion is
            // dropped.
            if (m_textRun != run)
                return;
            if (!m_itemsToFetch.empty()) {
                next = std::move(m_itemsToFetch.front());
                m_itemsToFetch.pop_front();
            }
        }
        if (!next) {
            platform::MainQueue::async(std::move(completion));
            return;
        }
        // The entry taken above is gone from the queue, but its item is unchanged and can be
        // collected again by a later sync.
        if (!syncer()->isRunning(run))
            return;
        if (!next->link)
            continue; // it keeps waiting
        fetchText(run, std::move(*next), std::move(completion));
        return;
    }
}

// Requires queued.link to be set, which fetchNextText checks. A missing consumer key fails the
// sync before anything is sent.
void ServicePocket::fetchText(std::uint64_t run, QueuedText queued, std::function<void()> completion) {
    auto key = consumerKey();
    if (!key) {
        failSync(key.error());
        return;
    }
    // The text service takes no access token.
    const Write::Parameters form{
        {"url", *queued.link}, {"images", "1"}, {"videos", "1"}, {"output", "json"}, {"consumer_key", *key}};
    auto weak = weakPocket();
    Write::send(textAddress(), "POST", form, std::nullopt,
                [weak, run, itemId = std::move(queued.itemId), completion = std::move(completion)](
                    std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                    std::optional<Error> error) mutable {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    // A text that came back is stored even when its run is over; only that run goes on from here.
                    const bool going = self->syncer()->isRunning(run);
                    // Status 0 means that no HTTP response came; it is not skipped as an item's
                    // own failure but fails the sync.
                    const int status = response ? response->statusCode : 0;
                    if (auto valid = validateResponse(response, error); !valid) {
                        // A failure that arrives after its run ended is ignored, so it cannot fail
                        // a run started since.
                        if (!going)
                            return;
                        if (response && skipsItem(status)) {
                            logLine("Pocket: the text of one item was skipped: status " + std::to_string(status));
                            self->fetchNextText(run, std::move(completion));
                            return;
                        }
                        logLine("Pocket: the text download failed with status " + std::to_string(status));
                        self->failSync(reportedError(valid.error()));
                        return;
                    }
                    // A missing or undecodable body does not fail the sync: nothing is stored and
                    // the chain goes on to the next item.
                    auto answer = data ? decodeBody(*data, &FullContent::from_json) : fail(silentFailure());
                    if (answer && answer->article) {
                        const auto& article = *answer->article;
                        // A blank article is stored as "-", so that the item is not asked for again.
                        auto content = HTMLContent::create(
                            platform::TextScanner::trimmingWhitespace(article).empty() ? "-" : article);
                        Store::IO::writer()->perform(
                            true, [content, itemId](Database& database) { storeText(*content, itemId, database); });
                    }
                    // Without an article the item waits for the next sync.
                    if (going)
                        self->fetchNextText(run, std::move(completion));
                });
}

// Runs inside a write. The item is looked up again by id because it may have been removed or
// marked deleted while its text was being downloaded.
void ServicePocket::storeText(const HTMLContent& content, const std::string& itemId, Database& database) {
    auto item = database.object<Item>(itemId);
    if (!item || item->deleted())
        return;
    const auto& text = content.text();
    item->setContent(text);
    item->setHtmlContent(content.html());
    // The summary is rebuilt from the full text, replacing the one that came with the item.
    item->setSummary(itemSummary(text, std::nullopt));
    const auto thumbnail = item->thumbnail();
    // An existing thumbnail stays. Only the first image is considered; when its main address is
    // empty, the later images are not tried.
    if ((!thumbnail || thumbnail->empty()) && !content.images().empty() && !content.images().front().main.empty())
        item->setThumbnail(content.images().front().main);
    articleTextStored(*item);
}

} // namespace tarvel::services::pocket
