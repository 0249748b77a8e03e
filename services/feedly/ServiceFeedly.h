#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/URLRequest.h"
#include "platform/oauth/OAuth2.h"
#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "services/common/OAuth2Connector.h"
#include "sync/Read.h"

namespace tarvel {

// "Tarvel.ServiceFeedly": a Feedly account. Every call to the service goes through the account's OAuth 2 client
// (services::OAuth2Connector), which signs it with the bearer token and renews an expired token with the refresh
// token; a renewed credential is written back to the account's keychain item. The service's answers decode into the
// strict records nested here (ServiceFeedly_Profile.h, ServiceFeedly_Subscription.h, ServiceFeedly_Entry.h).
//
// The API base is one setting (kAPIBaseKey), read by apiBase() alone: the endpoints of the sign-in and every request
// path hang off it. Thread: as the connector base; request() and requestJSON() from any thread, their completions
// on WorkQueue::background(), one work item per answer, never after the connector has gone.
class ServiceFeedly : public services::OAuth2Connector {
public:
    struct Profile;
    struct Subscription;
    class SubscriptionRecord;
    struct Tagging;
    struct Tag;
    struct EntriesIds;
    struct EntriesStream;
    class Entry;

    static constexpr std::string_view kServiceId = "Feedly";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.feedly.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://cloud.feedly.com/v3/";
    static constexpr std::string_view kRedirectURL = "tkit4://oauth/feedly";
    // The client identity every query request carries ("ct", "cv").
    static constexpr std::string_view kClientType = "tarvel.macos";

    // The connector as "Tarvel.ServiceFeedly" and its sign-in screen as "Tarvel.ServiceFeedlyAuthController".
    static void registerClass();

    // The setting when it is an absolute https address, or plain http to this machine (the tests' server); any
    // other value would send the token in clear or to nowhere, and the service's own base is used instead.
    static std::string apiBase();
    // The origin of the API base followed by "/subscriptions".
    static std::string scope();
    // The client of the connector and of the sign-in: the application's client id and secret, the endpoints
    // "auth/auth" and "auth/token" on the API base, response type "code".
    static std::shared_ptr<platform::OAuth2> makeOAuth();

    explicit ServiceFeedly(const User& user); // use ServiceConnector::create

    // The stored credential, as every OAuth account reads it; an access token ending ":tarvel" is the mark of a
    // token withdrawn at the service, so the account must sign in again.
    bool loadCredentials() override;

    // A query request: the API base followed by `path`, the parameters in the query with "ct" and "cv" set over any
    // value of the caller's, no body.
    void request(std::string method, std::string_view path, std::optional<Read::Parameters> parameters,
                 std::optional<platform::HeaderFields> headers, RequestCompletion completion);
    // A JSON request: the body as JSON, "Content-Type: application/json; charset=utf-8", no client identity. A body
    // that cannot be written (text that is no UTF-8) is sent nowhere: the completion fails at once, on the caller's
    // thread.
    void requestJSON(const nlohmann::json& body, std::string_view path, std::string method,
                     std::optional<platform::HeaderFields> headers, RequestCompletion completion);
    // A list answer ("subscriptions", "collections", "tags") as records; one bad element fails the whole answer.
    template <typename Record> static Result<std::vector<Record>> decodeList(const Result<Answer>& answer) {
        if (!answer)
            return fail(answer.error());
        return services::decodeListBody(answer->data, &Record::from_json);
    }
    // A one-record answer ("streams/contents", "streams/ids") as its record.
    template <typename Record> static Result<Record> decodeAnswer(const Result<Answer>& answer) {
        if (!answer)
            return fail(answer.error());
        return services::decodeBody(answer->data, &Record::from_json);
    }

    // The edit phase: each pending edit one "markers" request, oldest first (read, unread, saved, unsaved, and many
    // read at once); other edits are dropped unsent. The first refusal ends the phase and keeps the rest queued.
    void edit() override;
    // The marker body of an edit's action, none for an action the service has no marker for.
    static std::optional<nlohmann::json> markerBody(std::int64_t action, const std::vector<std::string>& entryIds);

    // Subscriptions. The feed "feed/<address>" into the given folders and one new folder (POST "subscriptions"); the
    // first subscription of the answer is stored with its folders, the completion called inside that transaction.
    using ServiceConnector::subscribe;
    void subscribe(Reader::FeedLink feed, std::vector<std::string> folders, std::optional<std::string> newFolder,
                   Completion completion) override;
    // DELETE "subscriptions/" and the id with every byte but the unreserved ones percent-encoded.
    void unsubscribe(std::string extId, Completion completion) override;
    // One POST "subscriptions" with the title and the folder set (the feed's folders, plus added, minus removed);
    // once accepted, the store follows through the base's steps.
    void editSubscription(std::string feedId, std::optional<std::string> title, std::optional<std::string> newFolder,
                          std::vector<std::string> addFolders, std::vector<std::string> removeFolders) override;
    // A folder exists at the service once a feed is put in it: its id is made here, with no request.
    void addFolder(std::string title, std::string feedExtId,
                   std::function<void(Result<std::string> folderExtId)> completion) override;
    // "user/<account>/category/<title>".
    static std::string categoryId(std::string_view accountExtId, std::string_view title);

    // The sync phase: the profile, subscriptions, collections and tags, the recent articles, the unread and saved
    // ids, the missing articles and each tag's articles, one step after the other. Once a week, or when the account's
    // "syncing.force-full" asks for it, the saved ids and tag contents are read whole; otherwise only those newer
    // than limitStamp(), 31 days back, and older local stars are kept as they are.
    void syncContent() override;
    bool hasMaxArchiveAge() const override { return true; }
    using ServiceConnector::fetchItems;
    // POST "entries/.mget" with the batch's ids.
    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override;
    // The tag's lists become exactly the stored articles of these ids, newest first, the service's order kept among
    // equal dates; its row's counts follow.
    void updateTagItems(std::string tagId, std::vector<std::string> itemIds) override;
    // After a successful full sync: "last-full-sync" and "syncing.force-full" cleared.
    void cleanDidFinish() override;

    // None while the running sync is full; else its lower bound in seconds since 1970. Any thread.
    std::optional<double> limitStamp() const;

    using StepCompletion = std::function<void()>;
    using PagesCompletion = std::function<void(Result<> finished)>;
    // One page of "streams/contents" of the whole account after the other; `handler` gets each page's entries.
    // The pages, like every step below, go on only while the sync run of generation `run` does
    // (ServiceConnectorSync::isRunning): once it was cancelled, an answer reaches neither `handler` nor `completion`.
    void fetchEntries(std::uint64_t run, std::optional<std::string> continuation, std::optional<std::int64_t> newerThan,
                      std::function<void(std::vector<Entry> entries)> handler, PagesCompletion completion);
    // One page of "streams/ids" of `streamId` after the other; `handler` gets each page's ids.
    void fetchIds(std::uint64_t run, std::string streamId, bool unreadOnly, std::optional<std::int64_t> newerThan,
                  std::optional<std::string> continuation, std::function<void(std::vector<std::string> ids)> handler,
                  PagesCompletion completion);

    // A service that keeps answering with more pages is cut off here rather than followed for ever.
    static constexpr int kMaxPages = 10000;

protected:
    virtual void syncSubscriptions(std::uint64_t run, StepCompletion completion);
    virtual void syncEntries(std::uint64_t run, StepCompletion completion);
    virtual void syncItemIds(std::uint64_t run, StepCompletion completion);
    virtual void syncTagItems(std::uint64_t run, std::vector<std::string> tagIds, StepCompletion completion);

private:
    struct Paging; // the cursor of one paged request: the last continuation and the pages so far
    void requestEntries(std::uint64_t run, std::shared_ptr<Paging> paging, std::int64_t newerThan,
                        std::function<void(std::vector<Entry> entries)> handler, PagesCompletion completion);
    void requestIds(std::uint64_t run, std::shared_ptr<Paging> paging, std::string streamId, bool unreadOnly,
                    std::optional<std::int64_t> newerThan, std::function<void(std::vector<std::string> ids)> handler,
                    PagesCompletion completion);
    // The item states with the missing articles, the listed tags' articles, and the end of the phase.
    void syncStatesAndTags(std::uint64_t run);
    void storeStreams(const std::vector<Subscription>& subscriptions, const std::vector<Tagging>& collections,
                      const std::vector<Tag>& tags, platform::Database& database);
    void storeEntries(const std::vector<std::shared_ptr<Entry>>& entries, platform::Database& database);
    void applyTagItems(const std::string& tagId, const std::vector<std::string>& itemIds, platform::Database& database);
    std::shared_ptr<ServiceFeedly> feedlySelf();
    std::weak_ptr<ServiceFeedly> weakFeedly();
    void failSync(std::optional<Error> error) { syncDidFinish(false, std::move(error)); }

    // NaN: none. Set on main at the start of a sync, read by its later steps on other threads.
    std::atomic<double> m_limitStamp = std::numeric_limits<double>::quiet_NaN();
};

// The error a request hands its caller: unableToSignInError() for a refused sign-in (a 401 of the service or of
// the token endpoint), else the transport's or the HTTP status's error, which carries neither the answer's body nor
// the address with its query. Thread: any.
Error feedlyRequestError(const platform::OAuthError& error);

} // namespace tarvel
