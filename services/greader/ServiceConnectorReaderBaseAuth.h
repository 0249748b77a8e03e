#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Result.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/Write.h"

namespace tarvel::services::greader {

struct SubscriptionList;

// The connector of every service that speaks the Google Reader API. The subclasses only answer the knobs below;
// the requests, the write token and the status rule live here. The secret read from the keychain is the ClientLogin
// token the sign-in stored.
//
// Thread: requests start on any thread and answer on the shared session's callback queue ("http-callbacks"), where
// every later step of a request runs; a completion holds the connector weakly and is dropped once it is gone.
// editToken is shared by those threads and main (m_tokenLock).
class ServiceConnectorReaderBaseAuth : public ServiceConnectorBaseAuth {
public:
    class AuthController; // the ClientLogin sign-in screen
    using Parameters = Write::Parameters;
    using Headers = platform::HeaderFields;
    // Body, response and error as the status rule leaves them: a 401 or 403 carries unableToSignInError() with its
    // body and response; without an HTTP response only the transport's error (which may be none) remains.
    using RequestCompletion = platform::URLSession::Completion;

    using ServiceConnectorBaseAuth::ServiceConnectorBaseAuth;

    // The knobs, with the base answers.
    virtual std::optional<Headers> extraHeaders() const { return std::nullopt; } // on every request
    virtual bool usesWriteToken() const { return false; }                        // "T" on every write
    virtual std::set<std::string> ignoredCategories() const { return {}; }       // categories that make no folder
    virtual std::string apiBaseURL() const { return {}; }                        // ends in "/"; paths are appended
    virtual bool convertsItemIdsFromHex() const { return true; }
    virtual bool usesPublishedDate() const { return false; }
    virtual bool convertsItemIdParameters() const { return false; } // "i" values back to 16 hex digits
    // "user/<the account's external id>/label/<name>", "user/-/label/<name>" without the account (read on the
    // calling thread's connection).
    virtual std::string labelId(std::string_view name) const;
    // The subscription id to store for a quick-add answer's stream id; none keeps the stream id.
    virtual std::optional<std::string> feedId(std::string_view /*streamId*/) const { return std::nullopt; }
    // The given headers, "Authorization" "GoogleLogin auth=<token>" while a token is held, then the extra headers,
    // each replacing a field of the same name in any letter case.
    virtual Headers authorizationHeaders(std::optional<Headers> headers = std::nullopt) const;

    // One write: a form POST of apiBaseURL() + path (which may carry a query). With usesWriteToken() it carries "T";
    // a missing token is fetched first, once for the writes that wait for it together (never for
    // "subscription/quickadd"), and a first answer that says the token went bad is followed by exactly one new
    // token and one resend; a call fetches one token at most, so a write sent after its prefetch is not refreshed
    // again. `retry` is false from every caller. The completion runs at
    // most once, never after the connector is gone.
    virtual void request(std::string path, std::optional<Parameters> parameters, std::optional<Headers> headers,
                         bool retry, RequestCompletion completion);
    // A read: GET of apiBaseURL() + path with the query, authorised, cookies off, the status rule applied.
    void get(std::string_view path, std::optional<Read::Parameters> query, RequestCompletion completion);
    // What the readers take for success: status 200 with a body. Else the answer's error, silentFailure() when it
    // brings none.
    static Result<std::string> successfulBody(const std::optional<std::string>& data,
                                              const std::optional<platform::HTTPURLResponse>& response,
                                              const std::optional<Error>& error);

    std::string editToken() const; // any thread

    // Old articles of these accounts are purged by the archive limit.
    bool hasMaxArchiveAge() const override { return true; }

    // The sync phase: the subscription list into feeds and label folders, the unread and starred id lists into the
    // state merge, then the read articles within the archive limit that are not stored yet.
    void syncContent() override;
    using ServiceConnector::fetchItems;
    // One batch from "stream/items/contents", entries with the connector's two options.
    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override;
    // Three contents requests at once: a first sync of many articles otherwise waits on each answer in turn.
    std::size_t itemFetchWidth() const override { return 3; }

    // The edit phase: read, unread, starred, unstarred and many-read as "edit-tag", each taken only with the body
    // "OK"; a 400 or 404 is a refusal for good, which the phase drops.
    void edit() override;
    // Read marks go 500 ids to an edit.
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>& streamId,
                         platform::Database& database) override;
    static constexpr std::size_t kReadEditsChunk = 500;

    // Subscriptions. Quick add files the new feed with one subscription edit; the edits go as one
    // "subscription/edit" whose local changes follow its "OK"; a new folder is a label and needs no request.
    struct QuickAdd {
        std::optional<std::string> streamId;
        std::optional<std::string> streamName;
        std::optional<std::string> error; // why the server took no subscription ("numResults" 0)
        static Result<QuickAdd> decode(std::string_view data);
    };
    static constexpr const char* kQuickAddErrorDomain = "ReaderAPI.QuickAdd";
    using ServiceConnector::subscribe;
    void subscribe(Reader::FeedLink feed, std::vector<std::string> folders, std::optional<std::string> newFolder,
                   ServiceConnector::Completion completion) override;
    void unsubscribe(std::string extId, ServiceConnector::Completion completion) override;
    void editSubscription(std::string feedId, std::optional<std::string> title, std::optional<std::string> newFolder,
                          std::vector<std::string> addFolders, std::vector<std::string> removeFolders) override;
    void addFolder(std::string title, std::string feedExtId,
                   std::function<void(Result<std::string> folderExtId)> completion) override;

    // Paging guard of the id lists: a normal server never sends this many pages of 10,000 ids.
    static constexpr std::size_t kItemIdPageCap = 1000;

private:
    using ItemIdsCompletion = std::function<void(Result<std::vector<std::string>> ids)>;
    struct ItemIdPaging;
    // Every page of "stream/items/ids" for the parameters, in arrival order; exactly one report, none once the run
    // of generation `run` stopped or another one began. Each step below goes on only while that run does
    // (ServiceConnectorSync::isRunning), so an answer that comes after its run was cancelled drives no later run.
    void fetchItemIds(std::uint64_t run, Read::Parameters parameters, ItemIdsCompletion completion);
    void fetchItemIdPage(std::shared_ptr<ItemIdPaging> paging);
    void storeSubscriptionList(std::uint64_t run, std::shared_ptr<const SubscriptionList> list);
    void fetchUnreadAndStarredIds(std::uint64_t run);
    void fetchReadItems(std::uint64_t run); // main
    void fetchMissingItems(std::uint64_t run, std::vector<std::string> ids);
    // The batch as two requests, one after the other, for an answer past the body cap; one report.

    void send(std::string path, std::optional<Parameters> parameters, std::optional<Headers> headers, bool retry,
              RequestCompletion completion);
    void fetchToken(std::function<void(Read::Outcome answer)> completion);
    void refreshTokenAndResend(std::string path, std::optional<Parameters> parameters, std::optional<Headers> headers,
                               RequestCompletion completion);
    void setEditToken(std::string token);

    // The writes that wait for the token fetch under way, each resent once it has answered: writes started
    // together (a sync's parallel contents requests) share one fetch.
    void prefetchToken(std::function<void(Read::Outcome answer)> waiter);

    mutable std::mutex m_tokenLock;
    std::string m_editToken; // m_tokenLock; set only from a token answer of status 200, never cleared
    std::vector<std::function<void(Read::Outcome)>> m_tokenWaiters; // m_tokenLock; not empty while a fetch runs
};

} // namespace tarvel::services::greader
