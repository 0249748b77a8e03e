#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URL.h"
#include "platform/http/URLRequest.h"
#include "platform/support/Error.h"
#include "sync/FetchBudget.h"

namespace tarvel {

namespace platform {
class WorkQueue;
}

class CoreParser;
struct SocialFeedRoute;

// Told once that a parser has finished; it reads the outcome from the parser's fields.
class CoreParserDelegate {
public:
    virtual ~CoreParserDelegate() = default;
    virtual void parserDidFinish(CoreParser& parser) = 0;
};

// Fetches one feed document and decides whether the answer is worth parsing; subclasses parse. Made with create(),
// given its delegate, and only then started, so that even an answer arriving at once reaches the delegate. The fetch
// holds the parser weakly and no thread while it waits: its answer is handed to an operation on feedQueue(), and a
// parser released before then never calls back. An address that an installed SocialFeedRoute matches is loaded by
// the route's account instead, blocking an operation of the route's queue (a refused sign-in finishes the parser on
// the sign-in's thread). Thread: created and started on the caller's; didReceive, parse,
// finish and the delegate run on that operation's thread, one at a time.
class CoreParser : public std::enable_shared_from_this<CoreParser> {
public:
    struct Feed;
    using Headers = platform::HeaderFields;

    // Nothing when the address cannot be made a URL even leniently.
    static std::shared_ptr<CoreParser> create(std::string url, std::optional<Headers> headers = std::nullopt,
                                              std::optional<std::string> since = std::nullopt);
    virtual ~CoreParser() = default;
    CoreParser(const CoreParser&) = delete;
    CoreParser& operator=(const CoreParser&) = delete;

    void setDelegate(std::weak_ptr<CoreParserDelegate> delegate) { m_delegate = std::move(delegate); }
    // With a budget, the fetch is queued only once the budget grants it a lease, which the parser holds until
    // releaseFetchLease(): its body and result then count against the budget until they are stored. An unchanged
    // feed's answer (304) gives the lease back as it arrives. Before start().
    void setFetchBudget(std::shared_ptr<FetchBudget> budget) { m_budget = std::move(budget); }
    void releaseFetchLease();
    // Queues the fetch; once per parser, after the delegate has been set.
    void start();
    // Whether its fetch has started (its lease granted, when it has a budget) and it has not yet finished: a result
    // that is on its way. Any thread.
    bool isFetching() const { return m_fetching.load(std::memory_order_acquire); }

    const std::string& url() const { return m_url; } // as given, untrimmed
    const std::optional<Headers>& headers() const { return m_headers; }
    bool success() const { return m_success; }
    const std::optional<Error>& error() const { return m_error; }
    const std::optional<std::string>& data() const { return m_data; }
    const std::optional<platform::HTTPURLResponse>& response() const { return m_response; }
    double time() const { return m_time; } // seconds from the request's start to its answer
    const std::optional<std::string>& since() const { return m_since; }

    // What the fetch answered: 304 finishes successfully without a parse, a body worth reading goes to parse(),
    // anything else finishes unsuccessfully with the error received.
    virtual void didReceive(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                            std::optional<Error> error);
    virtual void parse();
    // Records the outcome and tells the delegate, at most once per parser.
    virtual void finish(bool success, std::optional<Error> error);

    // Reads and parses the answers of plain feed fetches, as wide as the processor count until the first
    // writerLoadDidChange.
    static platform::WorkQueue& feedQueue();
    static platform::WorkQueue& redditQueue();  // 10 at a time
    static platform::WorkQueue& twitterQueue(); // one at a time; the Twitter account's lookups share it
    // The width rule: one answer at a time while 5 or more blocks wait on the writer that stores the results, else
    // max(processors, 5). The account that stores them calls it with the writer's load; any thread.
    static void writerLoadDidChange(std::int64_t waiting);

protected:
    CoreParser(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
               platform::URL requestURL);
    // The request of the plain route: 60 s and the stored headers, "If-None-Match" and "If-Modified-Since".
    platform::URLRequest makeRequest() const;
    // The body, handed to a parse that needs it no longer afterwards, so a parsed document is not held twice.
    std::optional<std::string> takeData() { return std::exchange(m_data, std::nullopt); }

private:
    // An address an installed social route matches: its account loads it on the route's queue.
    void startRoute(std::shared_ptr<const SocialFeedRoute> route);

    std::weak_ptr<CoreParserDelegate> m_delegate;
    std::string m_url;
    std::optional<Headers> m_headers;
    bool m_success = true;
    std::optional<Error> m_error;
    std::optional<std::string> m_data;
    std::optional<platform::HTTPURLResponse> m_response;
    double m_time = 0;
    std::optional<std::string> m_since;

    platform::URL m_requestURL;
    std::shared_ptr<FetchBudget> m_budget;
    FetchBudget::Ticket m_lease; // set before didReceive, none after a 304; released by the delegate's steps
    bool m_started = false;
    std::atomic<bool> m_fetching{false};
    std::atomic<bool> m_reported{false};
};

} // namespace tarvel
