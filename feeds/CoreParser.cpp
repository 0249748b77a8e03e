#include "feeds/CoreParser.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "feeds/SocialFeedRoute.h"
#include "feeds/StringHelpers.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Check.h"
#include "platform/text/TextScanner.h"
#include "sync/Read.h"

namespace tarvel {

namespace {

// A writer with this many blocks waiting is behind; more fetches would only pile up more writes.
constexpr int kBusyWriterBacklog = 5;
constexpr int kMinimumWidth = 5;
// Shorter bodies are parsed only when they hold some text: an empty or blank answer is no document.
constexpr std::size_t kShortBodyLimit = 100;

int widthForWriterLoad(std::int64_t waiting) {
    return waiting >= kBusyWriterBacklog
               ? 1
               : std::max(platform::WorkQueue::defaultMaxConcurrentOperations(), kMinimumWidth);
}

} // namespace

CoreParser::CoreParser(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                       platform::URL requestURL)
    : m_url(std::move(url)), m_headers(std::move(headers)), m_since(std::move(since)),
      m_requestURL(std::move(requestURL)) {
}

std::shared_ptr<CoreParser> CoreParser::create(std::string url, std::optional<Headers> headers,
                                               std::optional<std::string> since) {
    auto requestURL = platform::URL::lenient(url);
    if (!requestURL)
        return nullptr;
    return std::shared_ptr<CoreParser>(
        new CoreParser(std::move(url), std::move(headers), std::move(since), std::move(*requestURL)));
}

platform::URLRequest CoreParser::makeRequest() const {
    platform::URLRequest request(m_requestURL);
    request.timeoutInterval = platform::URLRequest::kDefaultTimeout;
    if (m_headers)
        for (const auto& [name, value] : *m_headers) // the stored validators, a date among them: some servers
            request.setValue(value, name);           // answer 304 only by Last-Modified
    return request;
}

void CoreParser::start() {
    TARVEL_CHECK(!m_started);
    m_started = true;
    if (auto route = SocialFeedRoutes::route(m_url)) {
        startRoute(std::move(route));
        return;
    }
    std::weak_ptr<CoreParser> weak = weak_from_this();
    // The fetch holds no thread while it waits for its answer: every feed of a refresh can be in flight at once, and
    // the feed queue's threads only read and parse what arrived.
    auto fetch = [weak](platform::URLRequest request, FetchBudget::Ticket lease) {
        if (auto self = weak.lock())
            self->m_fetching.store(true, std::memory_order_release);
        else
            return; // released while it waited for its lease
        const auto started = std::chrono::steady_clock::now();
        Read::get.bounded(std::move(request), [weak, started, lease = std::move(lease)](
                                                  std::optional<std::string> data,
                                                  std::optional<platform::HTTPURLResponse> response,
                                                  std::optional<Error> error) mutable {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // An unchanged feed brings nothing to hold, so its share of the budget goes to the next fetch now
            // rather than after its store step.
            if (response && response->statusCode == 304)
                lease.reset();
            if (lease)
                lease->setBytes(data ? data->size() : 0);
            auto received =
                std::make_shared<Read::Outcome>(Read::Outcome{std::move(data), std::move(response), std::move(error)});
            feedQueue().add([weak, elapsed, lease = std::move(lease), received = std::move(received)]() mutable {
                auto self = weak.lock();
                if (!self)
                    return;
                self->m_lease = std::move(lease);
                self->m_time = elapsed;
                self->didReceive(std::move(received->data), std::move(received->response), std::move(received->error));
            });
        });
    };
    if (!m_budget) {
        fetch(makeRequest(), nullptr);
        return;
    }
    m_budget->request(
        [fetch, request = makeRequest()](FetchBudget::Ticket lease) { fetch(request, std::move(lease)); });
}

void CoreParser::startRoute(std::shared_ptr<const SocialFeedRoute> route) {
    std::weak_ptr<CoreParser> weak = weak_from_this();
    // The account first, then the lease: a sign-in may take long and must not hold the budget meanwhile.
    route->connect([weak, route, budget = m_budget](Result<SocialFeedRoute::Load> load) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!load) {
            self->m_data.reset();
            self->m_response.reset();
            self->finish(false, std::move(load.error()));
            return;
        }
        auto queued = [weak, route, load = std::move(*load), url = self->m_url,
                       since = self->m_since](FetchBudget::Ticket lease) {
            if (auto parser = weak.lock())
                parser->m_fetching.store(true, std::memory_order_release);
            route->queue().add([weak, load, url, since, lease = std::move(lease)]() mutable {
                if (weak.expired())
                    return;
                const auto started = std::chrono::steady_clock::now();
                auto outcome = load(url, since);
                auto parser = weak.lock();
                if (!parser)
                    return;
                if (lease)
                    lease->setBytes(outcome.data ? outcome.data->size() : 0);
                parser->m_lease = std::move(lease);
                parser->m_time = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                parser->didReceive(std::move(outcome.data), std::move(outcome.response), std::move(outcome.error));
            });
        };
        if (!budget)
            queued(nullptr);
        else
            budget->request(std::move(queued));
    });
}

void CoreParser::releaseFetchLease() {
    if (m_lease)
        m_lease->release();
}

void CoreParser::didReceive(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                            std::optional<Error> error) {
    m_data = std::move(data);
    m_response = std::move(response);
    if (m_response && m_response->statusCode == 304) {
        finish(true, std::nullopt);
        return;
    }
    if (!error && m_data &&
        (m_data->size() >= kShortBodyLimit ||
         (isValidUTF8(*m_data) && !platform::TextScanner::trimmingWhitespace(*m_data).empty()))) {
        parse();
        return;
    }
    // An answer without a document is a failure of the feed all the same, said where its errors are shown.
    if (!error && m_response) {
        const bool blank =
            !m_data || (isValidUTF8(*m_data) && platform::TextScanner::trimmingWhitespace(*m_data).empty());
        error =
            Error{.message = platform::fillingPlaceholder(
                      blank ? platform::localizedString("The server sent no feed for %@: its answer was empty.")
                            : platform::localizedString("The document at %@ is not a feed."),
                      m_url),
                  .detail = "no document in an answer of " + std::to_string(m_data ? m_data->size() : 0) + " bytes"};
    }
    finish(false, std::move(error));
}

void CoreParser::parse() {
}

void CoreParser::finish(bool success, std::optional<Error> error) {
    m_error = std::move(error);
    m_success = success;
    m_fetching.store(false, std::memory_order_release); // before the delegate hears of it: nothing more is coming
    if (m_reported.exchange(true))
        return;
    if (auto delegate = m_delegate.lock())
        delegate->parserDidFinish(*this);
}

platform::WorkQueue& CoreParser::feedQueue() {
    // Never destroyed: operations may still run while the program exits.
    static auto* queue = new platform::WorkQueue(platform::WorkQueue::defaultMaxConcurrentOperations());
    return *queue;
}

platform::WorkQueue& CoreParser::redditQueue() {
    static auto* queue = new platform::WorkQueue(10);
    return *queue;
}

platform::WorkQueue& CoreParser::twitterQueue() {
    static auto* queue = new platform::WorkQueue(1);
    return *queue;
}

void CoreParser::writerLoadDidChange(std::int64_t waiting) {
    feedQueue().setMaxConcurrentOperations(widthForWriterLoad(waiting));
}

} // namespace tarvel
