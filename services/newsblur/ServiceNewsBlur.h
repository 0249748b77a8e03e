#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/URLRequest.h"
#include "platform/oauth/OAuth2.h"
#include "platform/support/Result.h"
#include "services/common/OAuth2Connector.h"
#include "sync/Read.h"
#include "sync/ServiceClientKeys.h"
#include "sync/Write.h"

namespace tarvel {

// "Tarvel.ServiceNewsBlur": a NewsBlur account. Every call to the service goes through the account's OAuth 2
// client (services::OAuth2Connector), as a plain request (the parameters in the address) or a form request (the
// parameters as the body); the client signs it with the bearer token and renews an expired token once with the refresh
// token, and the renewed credential is written back to the account's keychain item. The answers decode into the strict
// records nested here (ServiceNewsBlur_UserInfo.h, ServiceNewsBlur_StreamsList.h, ServiceNewsBlur_UnreadHashes.h,
// ServiceNewsBlur_Entry.h).
//
// The API base and the sign-in's redirect page are settings, https only (plain http to this machine alone). Thread:
// as the connector base; request() and requestForm() from any thread, their completions on WorkQueue::background(),
// one work item per answer, never after the connector has gone.
class ServiceNewsBlur : public services::OAuth2Connector {
public:
    struct UserInfo;
    struct StreamsList;
    struct Subscription;
    struct SubscriptionFromAddUrl;
    struct Tagging;
    struct UnreadHashes;
    struct StarredHashes;
    struct EntryList;
    class Entry;
    class SubscriptionRole;
    class TaggingRole;

    static constexpr std::string_view kServiceId = "NewsBlur";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.newsblur.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://newsblur.com/";
    static constexpr std::string_view kRedirectURLKey = ServiceClientKeys::kNewsBlurRedirectSetting;
    // A page of our web site registered with the service; the sign-in page catches the answer there.
    static constexpr std::string_view kDefaultRedirectURL = ServiceClientKeys::kNewsBlurDefaultRedirect;

    // The connector as "Tarvel.ServiceNewsBlur" and its sign-in screen as "Tarvel.ServiceNewsBlurAuthController".
    static void registerClass();

    // The settings when they are acceptable addresses, else the built-in ones.
    static std::string apiBase();
    static std::string redirectURL();
    // The client of the connector and of the sign-in: the application's client id and secret, the endpoints
    // "oauth/authorize" and "oauth/token" on the API base, response type "code".
    static std::shared_ptr<platform::OAuth2> makeOAuth();

    explicit ServiceNewsBlur(const User& user); // use ServiceConnector::create

    // Read articles older than the account's "syncing.max-archive" are purged by the clean step.
    bool hasMaxArchiveAge() const override { return true; }

    // The sync step: "reader/feeds" into the feeds and folders (one writer transaction, with the run's delete
    // lists), the unread and starred hashes into the run's id lists, then the shared state merge, which fetches
    // the missing unread stories and then the missing starred ones, 100 hashes a request.
    void syncContent() override;
    using ServiceConnector::fetchItems;
    void fetchUnreadItems(std::vector<std::string> ids, ItemsCompletion completion) override; // "reader/river_stories"
    void fetchStarredItems(std::vector<std::string> ids,
                           ItemsCompletion completion) override; // "reader/starred_stories"
    // `path`, "?" and one "h=" pair per hash in order; each hash percent-encoded but for ":", so that a hash holding
    // "&", "#" or "=" stays one value.
    static std::string storiesPath(std::string_view path, const std::vector<std::string>& hashes);

    // The edit phase: read, unread, starred, unstarred and many-read edits as the mark requests, one at a time;
    // only an answer of 200 counts.
    void edit() override;

    // "reader/add_url"; the feed of its answer is stored and the completion called inside that transaction, the
    // new folder and the existing folders following through the shared editing steps.
    void subscribe(Reader::FeedLink feed, std::vector<std::string> folders, std::optional<std::string> newFolder,
                   Completion completion) override;
    using ServiceConnector::subscribe;
    // "reader/delete_feed", then once per folder of the feed with "in_folder", the last folder first.
    void unsubscribe(std::string extId, Completion completion) override;
    void renameStream(std::string extId, std::string title, Completion completion) override;
    // "reader/add_folder", the folder stored empty, then "reader/add_url" with the feed's address into it.
    void addFolder(std::string title, std::string feedExtId,
                   std::function<void(Result<std::string> folderExtId)> completion) override;
    void addFeed(std::string feedExtId, std::string folderExtId, Completion completion) override;
    // The service has no request that takes a feed out of a folder: the completion fails with that message and
    // nothing changes, locally either.
    void removeFeed(std::string feedExtId, std::string folderExtId, Completion completion) override;

    // The API base followed by `path`; `query`, when given, as the address's query, else the address as it stands
    // (the story requests carry their "h=" pairs in the path).
    void request(std::string_view path, std::optional<Read::Parameters> query, std::string method,
                 std::optional<platform::HeaderFields> headers, RequestCompletion completion);
    // The parameters as "application/x-www-form-urlencoded" body, a list as one pair per element in list order;
    // "Content-Type" is set over any value of the caller's.
    void requestForm(const Write::Parameters& parameters, std::string_view path, std::string method,
                     std::optional<platform::HeaderFields> headers, RequestCompletion completion);

private:
    struct FeedsAnswer;

    std::weak_ptr<ServiceNewsBlur> weakNewsBlur();
    // The feeds and folders of a feeds answer; silentFailure() stands for a failure without an error.
    static Result<FeedsAnswer> decodeFeeds(const Result<Answer>& answer);
    // Each step goes on only while the sync run of generation `run` does (ServiceConnectorSync::isRunning), so an
    // answer that comes after its run was cancelled drives no later run.
    void storeFeeds(std::uint64_t run, const FeedsAnswer& answer,
                    platform::Database& database); // writer, inside the transaction
    void requestUnreadHashes(std::uint64_t run);
    void requestStarredHashes(std::uint64_t run);
    void fetchStories(std::string_view path, const std::vector<std::string>& ids, ItemsCompletion completion);
    void deleteFeed(std::string extId, std::optional<std::string> folder,
                    std::shared_ptr<std::vector<std::string>> remaining, Completion completion);
    // The address of the account's feed with this external id, read on the calling thread.
    std::optional<std::string> feedURL(const std::string& feedExtId) const;
};

// The error a request hands its caller: unableToSignInError() for a token the service refused (401 or 403), else
// the transport's or the HTTP status's error (code = the status), which carries neither the answer's body nor the
// address with its query. Thread: any.
Error newsBlurRequestError(const platform::OAuthError& error);

} // namespace tarvel
