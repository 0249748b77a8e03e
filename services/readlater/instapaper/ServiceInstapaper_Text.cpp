/*
 * Fetches article texts one at a time during a sync run and writes them to the store.
 * selectTextFetches collects the waiting articles, fetchNextText takes the first and asks for its
 * text, and handleText sorts the answer and calls fetchNextText again, until the empty queue leads
 * to syncDidFinish. m_fetchLock guards the queue and m_fetchRun, and a step whose run number no
 * longer matches stops there. Callbacks hold the connector weakly, so one that is already gone is
 * left alone.
 */
#include <utility>

#include <glib.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "services/common/ArticleTextObserver.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/ServiceInstapaper_Records.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel::services::instapaper {

namespace {

using platform::Database;

// Instapaper's own words for why it stops serving texts; a code without a message still says which limit it is.
Error stoppingTextError(const ServiceInstapaper::Err& error) {
    // A missing code becomes 0, and a missing or empty message becomes the localized sentence, so
    // the error has words to show either way.
    return Error{.domain = std::string(ServiceInstapaper::kErrorDomain),
                 .code = static_cast<int>(error.error_code.value_or(0)),
                 .message = error.message && !error.message->empty()
                                ? *error.message
                                : platform::localizedString("Instapaper stopped sending article texts.")};
}

} // namespace

// selectTextFetches does not look for this text, only for a summary without content, so another
// wording or language loses no waiting article.
std::string ServiceInstapaper::notDownloadedSummary() {
    return "\u2193 " + platform::localizedString("Not yet downloaded");
}

// Clears the fetch state before the base class ends the run. The inner block gives up m_fetchLock
// first, so the base call runs without it held.
void ServiceInstapaper::syncDidFinish(bool success, std::optional<Error> error) {
    {
        // The articles left keep their mark in the store and wait for the next run.
        std::lock_guard guard(m_fetchLock);
        m_fetchRun = 0;
        m_folderIds.clear();
        m_itemsToFetch.clear();
    }
    ServiceConnectorOAuth1::syncDidFinish(success, std::move(error));
}

// Builds the queue from the store and starts the chain. It does nothing when the run has ended or
// the account is gone.
void ServiceInstapaper::selectTextFetches(std::uint64_t run, Database& database) {
    if (!syncer()->isRunning(run))
        return;
    auto user = runningAccount(database);
    if (!user)
        return;
    // Each pair is the service's id, sent as "bookmark_id", then the store's id, used to find the
    // item again in storeText.
    std::vector<std::pair<std::string, std::string>> waiting;
    for (const auto& item : user->sortedItems())
        if (!item->summary().empty() && item->content().empty())
            waiting.emplace_back(item->extId(), item->id());
    {
        std::lock_guard guard(m_fetchLock);
        // Checked under the lock because the run may have ended while the items were read; its
        // queue must not be filled again after that.
        if (m_fetchRun != run)
            return;
        m_itemsToFetch = std::move(waiting);
    }
    fetchNextText(run);
}

// Takes one article off the queue and requests it. handleText calls back here, so one request of a
// run is under way at a time.
void ServiceInstapaper::fetchNextText(std::uint64_t run) {
    auto weak = weakSelf();
    std::optional<std::pair<std::string, std::string>> next;
    {
        std::lock_guard guard(m_fetchLock);
        if (m_fetchRun != run)
            return;
        if (!m_itemsToFetch.empty()) {
            // Taking and erasing happen under one lock, so no article is handed out twice.
            next = std::move(m_itemsToFetch.front());
            m_itemsToFetch.erase(m_itemsToFetch.begin());
        }
    }
    if (!next) {
        // The successful end is posted to the main queue and not called from inside this step,
        // which may be running in a network callback.
        platform::MainQueue::async([weak] {
            if (auto self = weak.lock())
                self->syncDidFinish(true, std::nullopt);
        });
        return;
    }
    // The article just taken is not put back. It still has no content in the store, so a later run
    // selects it again.
    if (!syncer()->isRunning(run))
        return;
    get("bookmarks/get_text", {{"bookmark_id", std::move(next->first)}},
        [weak, run, itemId = std::move(next->second)](bool ok, std::optional<std::string> data,
                                                      std::optional<platform::HTTPURLResponse> response,
                                                      std::optional<Error>) {
            if (auto self = weak.lock())
                self->handleText(run, itemId, ok, std::move(data), std::move(response));
        });
}

// Turns one answer into a text to store, a stop of the whole run, or nothing. With nothing, as
// after a 503, the article stays without content and the next one is requested.
void ServiceInstapaper::handleText(std::uint64_t run, std::string itemId, bool ok, std::optional<std::string> data,
                                   std::optional<platform::HTTPURLResponse> response) {
    const bool going = syncer()->isRunning(run);
    std::optional<std::string> text;
    const int status = response ? response->statusCode : 0;
    // A body that is not valid UTF-8 is not stored, even with status 200.
    if (ok && status == 200 && data && g_utf8_validate(data->data(), static_cast<gssize>(data->size()), nullptr)) {
        text = std::string(trimmedText(*data));
        // A body of blanks alone becomes "-", because an article with empty content would be
        // selected again in each run.
        if (text->empty())
            text = "-";
    } else if (!ok && status == 400 && data) {
        if (auto error = Err::first(*data); error && error->error_code) {
            if (*error->error_code == 1550) {
                // Instapaper could not extract this article: its reason becomes the text, so it is not asked again.
                text = error->message ? "\u26A1\uFE0E " + *error->message : "-";
            } else if (isStoppingTextError(*error->error_code)) {
                // A run that has already ended must not be failed a second time.
                if (!going)
                    return;
                // Through the writer, behind the texts already on their way there: they were fetched, and stay.
                {
                    std::lock_guard guard(m_fetchLock);
                    // With the run number at zero, a fetchNextText still on its way for this run
                    // returns at its first check.
                    m_fetchRun = 0;
                    m_itemsToFetch.clear();
                }
                Store::IO::writer()->perform(false,
                                             [weak = weakSelf(), failure = stoppingTextError(*error)](Database&) {
                                                 if (auto self = weak.lock())
                                                     self->failSync(failure);
                                             });
                return;
            }
        }
    }
    // Does not depend on going: a text that arrived after the run ended is still kept. Only the
    // next request needs a live run.
    if (text) {
        auto weak = weakSelf();
        Store::IO::writer()->perform(true, [weak, itemId, text = std::move(*text)](Database& database) {
            if (auto self = weak.lock())
                self->storeText(itemId, text, database);
        });
    }
    if (going)
        fetchNextText(run);
}

// Runs inside the writer's block and looks the item up afresh, since it may have been deleted
// while its text was on the way.
void ServiceInstapaper::storeText(const std::string& itemId, const std::string& text, Database& database) {
    auto item = database.object<Item>(itemId);
    if (!item || item->deleted())
        return;
    const auto content = HTMLContent::create(text);
    // Plain text, HTML and summary come from the same parsed content. The new summary replaces the
    // one that marked the article as waiting.
    item->setContent(content->text());
    item->setHtmlContent(content->html());
    item->setSummary(itemSummary(content->text(), std::nullopt));
    // An existing thumbnail wins; otherwise the first image of the text is used, if it has a main
    // address.
    const auto thumbnail = item->thumbnail();
    if ((!thumbnail || thumbnail->empty()) && !content->images().empty() && !content->images().front().main.empty())
        item->setThumbnail(content->images().front().main);
    // Comes last, so the call receives the item with all its new fields set.
    articleTextStored(*item);
}

} // namespace tarvel::services::instapaper
