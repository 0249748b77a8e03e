#include "feeds/ServiceLocal.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

#include "feeds/CoreFeedParser.h"
#include "feeds/FeedEntryItem.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URLError.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "store/Feed.h"
#include "store/Item_State.h"
#include "store/SharedDefaults.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/FetchBudget.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

// Listings are ordered lists whose entries carry no dependable dates, so they are recognised by entry ids alone.
constexpr std::string_view kYouTubeHost = "youtube.com";
// Up to this many feeds left in a refresh, the syncing text names them; more than that is still an ordinary sync.
constexpr std::size_t kNamedWaitingFeeds = 3;

bool isListingURL(const std::string& url) {
    return isRedditURL(url) || (urlHost(url) == kYouTubeHost && url.find("playlist_id=") != std::string::npos);
}

// The favicon index maps a site's home page to the icon its feed names.
void recordIcon(const CoreParser::Feed& result) {
    const auto& icon = result.icon ? result.icon : result.favicon;
    if (!icon || !result.home_page_url)
        return;
    if (auto favicons = faviconsDefaults())
        favicons->set(*icon, platform::TextScanner::trimmingWhitespace(*result.home_page_url));
}

// The parsers' fetches slow down while the writer that stores their results is behind. The handler runs under the
// store's count lock and only sets the queue's width.
void followWriterLoad() {
    static std::once_flag once;
    std::call_once(once, [] { Store::IO::writer()->addLoadChangeHandler(&CoreParser::writerLoadDidChange); });
}

} // namespace

void ServiceLocal::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceLocal>(user));
    });
}

void ServiceLocal::syncContent() {
    std::uint64_t run = 0;
    synchronized(*this, [&] {
        run = ++m_lastRun;
        // The pass itself is pending until it has made its last parser, so a parser that ends at once cannot end
        // the step early.
        m_refresh = Refresh{run, 1, true};
    });
    auto weak = weakSelf();
    Store::IO::writer()->perform(true, [weak, run](Database& database) {
        if (auto self = weak.lock())
            self->refreshFeeds(run, database);
    });
}

void ServiceLocal::cancelSync() {
    // The parsers go on and their results are still stored; they no longer count for a step.
    synchronized(*this, [&] { m_refresh.active = false; });
}

void ServiceLocal::refreshFeeds(std::uint64_t run, Database& database) {
    auto user = database.object<User>(userid());
    if (!user) {
        const bool current = synchronized(*this, [&] {
            if (!m_refresh.active || m_refresh.run != run)
                return false;
            m_refresh.active = false;
            return true;
        });
        if (current)
            syncDidFinish(false, std::nullopt);
        return;
    }
    std::vector<std::shared_ptr<Feed>> feeds;
    for (const auto& row : Store::listedStreamsOfType(*user, "Feed", database)) {
        if (auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject()); feed && feed->url())
            feeds.push_back(feed);
    }
    std::stable_sort(feeds.begin(), feeds.end(), [](const auto& a, const auto& b) { return *a->url() < *b->url(); });
    for (const auto& feed : feeds) {
        if (auto stream = database.object<Stream>(feed->id()))
            makeParser(*feed, *stream);
    }
    endPending(run);
}

void ServiceLocal::makeParser(Feed& feed, Stream& stream) {
    startParser(feed, stream, std::nullopt);
}

void ServiceLocal::startParser(Feed& feed, Stream& stream, std::optional<std::uint64_t> run) {
    const auto url = feed.url();
    if (!url)
        return;
    const auto kind = CoreFeedParser::storedKind(stream.dataValue("type"));
    const auto since = stream.dataValue("since");
    std::shared_ptr<CoreFeedParser> parser;
    bool trial = false;
    if (auto proposed = stream.dataValue(kProposedURLKey)) {
        // Without the working address's validators: they mean nothing to another server.
        parser = CoreFeedParser::create(*proposed, std::nullopt, since, stream.id(), kind, feed.extId());
        trial = parser != nullptr;
        if (!parser)
            stream.setDataValue(std::nullopt, kProposedURLKey);
    }
    if (!parser)
        parser =
            CoreFeedParser::create(*url, stream.stringDictionary("caching"), since, stream.id(), kind, feed.extId());
    stream.setDataValue(std::nullopt, "request-error");
    if (!parser)
        return;
    followWriterLoad();
    parser->setDelegate(std::static_pointer_cast<ServiceLocal>(shared_from_this()));
    parser->setFetchBudget(FetchBudget::shared());
    synchronized(*this, [&] {
        std::uint64_t counted = 0;
        if (m_refresh.active && (!run || *run == m_refresh.run))
            counted = m_refresh.run;
        if (counted)
            ++m_refresh.pending;
        m_parsers[parser.get()] = Running{parser, counted, trial, stream.title()};
    });
    parser->start();
}

std::optional<std::uint64_t> ServiceLocal::trialRun(const CoreParser& parser) const {
    return synchronized(*this, [&]() -> std::optional<std::uint64_t> {
        auto found = m_parsers.find(&parser);
        if (found == m_parsers.end() || !found->second.trial)
            return std::nullopt;
        return found->second.run;
    });
}

void ServiceLocal::removeParser(const CoreParser& parser) {
    std::shared_ptr<CoreFeedParser> removed;
    const auto run = synchronized(*this, [&]() -> std::uint64_t {
        auto found = m_parsers.find(&parser);
        if (found == m_parsers.end())
            return 0;
        removed = std::move(found->second.parser);
        const auto owner = found->second.run;
        m_parsers.erase(found); // its fetch operation and the store steps hold it while they run
        return owner;
    });
    // Stored or dropped: its room in the budget goes to the next fetch, outside the lock, since the grant queues it.
    if (removed)
        removed->releaseFetchLease();
    if (run)
        endPending(run);
    postStoreIfDue(); // it may have been the last fetch the waiting steps were waiting for
}

void ServiceLocal::endPending(std::uint64_t run) {
    std::size_t left = 0;
    const bool ended = synchronized(*this, [&] {
        if (!m_refresh.active || m_refresh.run != run || m_refresh.pending == 0)
            return false;
        if ((left = --m_refresh.pending) > 0)
            return false;
        m_refresh.active = false;
        return true;
    });
    if (ended && syncer()->isSyncing())
        syncDidFinish(true, std::nullopt);
    else if (left > 0 && left <= kNamedWaitingFeeds)
        // The syncing text names the feeds still waited on: whoever shows it reads it again.
        platform::NotificationCenter::defaultCenter().post(std::string(kSyncStateDidChange), shared_from_this());
}

std::string ServiceLocal::syncingStatusText() const {
    std::vector<std::string> waiting;
    const bool few = synchronized(*this, [&] {
        if (!m_refresh.active || m_refresh.pending == 0 || m_refresh.pending > kNamedWaitingFeeds)
            return false;
        for (const auto& [key, running] : m_parsers)
            if (running.run == m_refresh.run)
                waiting.push_back(running.title);
        return true;
    });
    if (!few || waiting.empty())
        return ServiceConnectorLocal::syncingStatusText();
    std::sort(waiting.begin(), waiting.end()); // the table's order is the parsers' addresses
    std::string names;
    for (const auto& title : waiting)
        names += (names.empty() ? "" : ", ") + title;
    return platform::fillingPlaceholder(platform::localizedString("Waiting for %@\u2026"), names);
}

std::size_t ServiceLocal::runningParserCount() const {
    return synchronized(*this, [&] { return m_parsers.size(); });
}

std::size_t ServiceLocal::waitingStoreSteps() const {
    return synchronized(*this, [&] { return m_storePosted ? std::size_t{0} : m_storeSteps.size(); });
}

void ServiceLocal::parserDidFinish(CoreParser& parser) {
    auto weak = weakSelf();
    auto keep = parser.shared_from_this(); // the store steps read the parser after this call
    auto* feedParser = dynamic_cast<CoreFeedParser*>(&parser);
    const bool isListing = isListingURL(parser.url());
    const auto trial = trialRun(parser);

    if (trial) {
        // Only a document read as a feed moves the subscription; an error, a web page or anything else leaves it
        // where it works, without a trace of the failed trial.
        // And only a feed that names itself: two documents naming each other would move the subscription, and
        // download it whole, on every refresh.
        const auto status = parser.response() ? parser.response()->statusCode : 0;
        const auto namesItself = [&] {
            const auto& own = feedParser->feed().feed_url;
            return own && platform::TextScanner::trimmingWhitespace(*own) ==
                              platform::TextScanner::trimmingWhitespace(parser.url());
        };
        if (!feedParser || !parser.success() || parser.error() || status < 200 || status > 299 || !namesItself()) {
            const auto streamId = feedParser ? feedParser->streamId() : std::string();
            enqueueStore([weak, keep, streamId, run = *trial](Database& database) {
                if (auto self = weak.lock())
                    self->storeDeclinedProposal(streamId, run, *keep, database);
            });
            return;
        }
        logLine("Subscription moves to " + parser.url() + ", the address its document names as its own");
    }
    if (parser.response() && parser.response()->statusCode == 304) {
        const auto streamId = feedParser ? feedParser->streamId() : std::string();
        enqueueStore([weak, keep, streamId](Database& database) {
            if (auto self = weak.lock())
                self->storeNotModified(streamId, *keep, database);
        });
        return;
    }
    // A refusal says all there is to say: an empty error page would otherwise leave no trace, and one that did not
    // read would blame the document.
    if (feedParser && !parser.success() && parser.response() && parser.response()->statusCode >= 400) {
        const int status = parser.response()->statusCode;
        Error error{.domain = "HTTP",
                    .code = status,
                    .message = platform::fillingPlaceholder(
                        platform::localizedString("The server answered with status %@."), std::to_string(status)),
                    .detail = parser.url()};
        enqueueStore([weak, keep, streamId = feedParser->streamId(), error = std::move(error)](Database& database) {
            if (auto self = weak.lock())
                self->storeRequestError(streamId, error, *keep, database);
        });
        return;
    }
    if (feedParser && parser.error()) {
        const auto& error = *parser.error();
        if (error.domain == platform::kURLErrorDomain &&
            error.code != static_cast<int>(platform::URLErrorCode::notConnectedToInternet) &&
            error.code != static_cast<int>(platform::URLErrorCode::cancelled)) {
            enqueueStore([weak, keep, streamId = feedParser->streamId(), error](Database& database) {
                if (auto self = weak.lock())
                    self->storeRequestError(streamId, error, *keep, database);
            });
            return;
        }
    }
    // A service that reads a feed for the account (Reddit, Twitter) fails without a response of its own: a refusal,
    // a gone feed, its rate limit, a sign-in put off. Said as the feed's error, else the feed just goes stale.
    if (feedParser && !parser.success() && parser.error() && !parser.response()) {
        const auto& error = *parser.error();
        if (error.domain != platform::kURLErrorDomain && !isOfflineError(error) && error != userCancelledError() &&
            !isSilentFailure(error) && !error.message.empty()) {
            enqueueStore([weak, keep, streamId = feedParser->streamId(), error](Database& database) {
                if (auto self = weak.lock())
                    self->storeRequestError(streamId, error, *keep, database);
            });
            return;
        }
    }
    if (feedParser && !parser.success() && parser.error() && parser.response()) {
        enqueueStore([weak, keep, streamId = feedParser->streamId(), error = *parser.error()](Database& database) {
            if (auto self = weak.lock())
                self->storeParseError(streamId, error, *keep, database);
        });
        return;
    }
    if (!parser.success() || !feedParser) {
        removeParser(parser);
        return;
    }

    // Taken, not copied: the parser and the store step would otherwise each hold the whole document's entries
    // while the step waits for the writer.
    auto result = std::move(feedParser->feed());
    recordIcon(result);
    if (syncsWithCloud())
        result.setHashesExtId(true);
    ServiceConnectorItems items;
    if (result.items) {
        items.reserve(result.items->size());
        for (auto& entry : *result.items)
            items.push_back(std::make_shared<FeedEntryItem>(std::move(entry), feedParser->feedExtId()));
        result.items.reset(); // the articles travel as the prepared items; the step reads only the feed's fields
    }
    ServiceConnectorItems prepared;
    prepareItemsHTML(items, prepared);
    if (prepared.empty() && !trial) { // a trial's feed without articles still moves the subscription
        removeParser(parser);
        return;
    }
    auto feedKeep = std::static_pointer_cast<CoreFeedParser>(keep);
    enqueueStore(
        [weak, feedKeep, result = std::move(result), prepared = std::move(prepared), isListing](Database& database) {
            if (auto self = weak.lock())
                self->storeParseResult(result, *feedKeep, prepared, isListing, database);
        });
}

void ServiceLocal::enqueueStore(StoreStep step) {
    synchronized(*this, [&] {
        if (m_storeSteps.empty() && !m_storeDeadline)
            m_storeDeadline = platform::Clock::current().now() + platform::Clock::seconds(kStoreDelay);
        m_storeSteps.push_back(std::move(step));
    });
    postStoreIfDue();
}

bool ServiceLocal::storeDueLocked() const {
    if (m_storeSteps.size() >= kStepsPerTransaction)
        return true;
    if (m_storeDeadline && platform::Clock::current().now() >= *m_storeDeadline)
        return true;
    return std::none_of(m_parsers.begin(), m_parsers.end(),
                        [](const auto& entry) { return entry.second.parser && entry.second.parser->isFetching(); });
}

void ServiceLocal::postStoreIfDue() {
    enum class Next { nothing, post, arm };
    std::optional<platform::Clock::Duration> wait;
    const auto next = synchronized(*this, [&] {
        if (m_storePosted || m_storeSteps.empty())
            return Next::nothing;
        if (storeDueLocked()) {
            m_storePosted = true;
            m_storeDeadline.reset();
            return Next::post;
        }
        if (m_storeTimerSet)
            return Next::nothing;
        m_storeTimerSet = true;
        const auto now = platform::Clock::current().now();
        if (!m_storeDeadline)
            m_storeDeadline = now + platform::Clock::seconds(kStoreDelay);
        wait = *m_storeDeadline - now;
        return Next::arm;
    });
    if (next == Next::post) {
        Store::IO::writer()->perform(true, [weak = weakSelf()](Database& database) {
            if (auto self = weak.lock())
                self->storeQueued(database);
        });
    } else if (next == Next::arm) {
        platform::Clock::current().schedule(*wait, [weak = weakSelf()] {
            if (auto self = weak.lock())
                self->storeDelayDidPass();
        });
    }
}

void ServiceLocal::storeDelayDidPass() {
    synchronized(*this, [&] { m_storeTimerSet = false; });
    postStoreIfDue(); // re-arms for the steps that came after the ones it was set for
}

void ServiceLocal::storeQueued(Database& database) {
    // Steps that arrive while these run join this transaction, up to the bound.
    std::size_t done = 0;
    while (done < kStepsPerTransaction) {
        std::vector<StoreStep> steps;
        synchronized(*this, [&] {
            const auto taken = std::min(m_storeSteps.size(), kStepsPerTransaction - done);
            steps.assign(std::make_move_iterator(m_storeSteps.begin()),
                         std::make_move_iterator(m_storeSteps.begin() + static_cast<std::ptrdiff_t>(taken)));
            m_storeSteps.erase(m_storeSteps.begin(), m_storeSteps.begin() + static_cast<std::ptrdiff_t>(taken));
            if (m_storeSteps.empty())
                m_storeDeadline.reset(); // set by a step that has now joined
        });
        if (steps.empty())
            break;
        for (auto& step : steps)
            step(database);
        done += steps.size();
    }
    // Once the lists have read the new articles, the stored value says what the shown one says; and the pending one
    // protects nothing, as no server sends this account's articles their state.
    if (!m_storedUnread.empty())
        Store::IO::writer()->performOnMainAfterCommit(
            [ids = std::exchange(m_storedUnread, {})] { Item::State::forgetCommittedUnread(ids, 1, true); },
            Store::IO::reader());
    // What came too late for this transaction waits for the next one, by the same rule.
    synchronized(*this, [&] {
        m_storePosted = false;
        if (!m_storeSteps.empty() && !m_storeDeadline)
            m_storeDeadline = platform::Clock::current().now() + platform::Clock::seconds(kStoreDelay);
    });
    postStoreIfDue();
}

} // namespace tarvel
