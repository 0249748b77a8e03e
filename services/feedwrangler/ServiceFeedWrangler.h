#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/Write.h"

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

// "Tarvel.ServiceFeedWrangler": a Feed Wrangler account. The sign-in trades the e-mail address and password for an
// access token once; the token is the password of the account's keychain item, and every request carries it as
// "access_token", in the query of a GET and in the form of a POST, as the service's protocol has it. Every answer but
// the sign-in's carries the envelope {"result", "error"}, judged by handleResponse() before its caller sees the body.
// The answers decode into the strict records nested here (ServiceFeedWrangler_Subscription.h,
// ServiceFeedWrangler_Entry.h). The account has no folders; its smart streams are kept as saved searches.
//
// The API base is a setting, https only (plain http to this machine alone), so the token never travels in clear. No
// request address, form body or token reaches a log line: a failure is logged by method and path alone.
//
// Thread: as the connector base; get() and post() from any thread, their completions on the shared session's
// callback thread, or at once on the caller's when no request could be made.
class ServiceFeedWrangler : public ServiceConnectorBaseAuth {
public:
    struct Subscription;
    struct SubscriptionList;
    struct Search;
    struct SearchList;
    struct FeedItemIdList;
    class Entry;
    struct EntryList;
    class SubscriptionRole;

    // The envelope of every answer but the sign-in's. Naming it so hides tarvel::Result in this class's scope,
    // which is why the members spell that one out.
    struct Result {
        std::optional<std::string> error;
        std::optional<std::string> result;

        static tarvel::Result<Result> from_json(const services::JSON& value);
    };

    // The body of an answer that passed the envelope check, else the check's error (silentFailure() for none).
    using ResponseCompletion = std::function<void(tarvel::Result<std::string> body)>;

    static constexpr std::string_view kServiceId = "FeedWrangler";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.feedwrangler.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://feedwrangler.net/api/v2/";
    static constexpr std::string_view kAccessTokenKey = "access_token";

    // Id listings: the page size, and a page cap far beyond any account, so that a server that keeps answering
    // full pages cannot keep a run going for ever.
    static constexpr std::int64_t kPageSize = 1000;
    static constexpr int kMaxPages = 1000;
    // The read window when "syncing.max-archive" keeps read items always.
    static constexpr std::int64_t kDefaultReadWindowDays = 30;

    // The connector as "Tarvel.ServiceFeedWrangler" and its sign-in form as "Tarvel.ServiceFeedWranglerAuthController".
    static void registerClass();

    // The setting when it is an acceptable address, else the service's own base.
    static std::string apiBase();

    // The envelope check: a transport error fails with it (its detail cut before the address it names); a 401 or 403
    // is "Unable to sign in.", another status than 200 its httpStatusError(); no HTTP answer or no body fails without
    // an error; then "result" must be "success" exactly. Otherwise an
    // "error" that reads "not authorized" in any letter case is "Unable to sign in.", and anything else a failure
    // without an error. A body that is no envelope fails with the decoding error. Thread: any (pure).
    static tarvel::Result<std::string> checkResponse(const Read::Outcome& outcome);
    // The check, then the completion on the same thread.
    static void handleResponse(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                               std::optional<Error> error, const ResponseCompletion& completion);
    // The caller's completion of the rename and unsubscribe requests: the check's outcome, without the body.
    static ResponseCompletion requestCompletion(Completion completion);

    // The payload record of a checked body.
    template <typename Record> static tarvel::Result<Record> decode(const tarvel::Result<std::string>& body) {
        if (!body)
            return fail(body.error());
        return services::decodeBody(*body, &Record::from_json);
    }

    explicit ServiceFeedWrangler(const User& user); // use ServiceConnector::create

    std::optional<std::string> sectionTitle(std::string_view streamClass) const override; // "Smart Streams"
    bool hasMaxArchiveAge() const override { return true; }
    bool allowsMultipleFolders() const override { return false; }
    bool supportsFolders() const override { return false; }

    // The given parameters with "access_token" set to the held token, or with that key removed when none is held.
    Read::Parameters requestParameters(std::optional<Read::Parameters> parameters) const;

    // A GET of the API base followed by `path`, every parameter (and the token) in the query; checked.
    void get(std::string_view path, std::optional<Read::Parameters> parameters, ResponseCompletion completion);
    // A POST of the parameters (and the token) as a form body; checked.
    void post(std::string_view path, std::optional<Read::Parameters> parameters, ResponseCompletion completion);

    // The sync step: subscriptions and smart streams in one writer transaction, the unread and starred ids, the
    // shared state merge (which fetches what is missing), the recently read items missing locally, then each
    // listed smart stream's items.
    void syncContent() override;
    // One batch: POST "feed_items/get" with the ids joined by ",".
    using ServiceConnector::fetchItems;
    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override;
    // Every page of "feed_items/list_ids" for these parameters, from offset 0 in steps of kPageSize, until a page
    // without ids. A page that repeats the one before or a listing past kMaxPages fails without an error. The pages,
    // like the sync steps below, go on only while the sync run of generation `run` does
    // (ServiceConnectorSync::isRunning): once it was cancelled, an answer drives nothing.
    using IdsCompletion = std::function<void(tarvel::Result<std::vector<std::string>> ids)>;
    void fetchItemIds(std::uint64_t run, Read::Parameters parameters, IdsCompletion completion);
    // The "published_since" of the recently read listing for a "syncing.max-archive" of `days` at `now`; none for 0,
    // which keeps no read items.
    static std::optional<std::string> readWindowStart(std::int64_t days, double now);
    // kMaxPages; the tests lower it rather than send a thousand requests.
    virtual int maxIdPages() const { return kMaxPages; }

    // The edit phase: actions 0 to 3 through "feed_items/update", 7 through "feed_items/mark_all_read", one request
    // at a time in stamp order; an edit is deleted once its answer passed the check.
    void edit() override;
    // The edit's path and parameters; none for an action this service has no request for.
    struct EditRequest {
        std::string path;
        Read::Parameters parameters;
    };
    static std::optional<EditRequest> editRequest(std::int64_t action, const std::string& data);

    // "subscriptions/add_feed_and_wait"; the "feed" of its answer is stored and the completion called inside that
    // transaction. The folder arguments are ignored: the account has none.
    void subscribe(Reader::FeedLink feed, std::vector<std::string> folders, std::optional<std::string> newFolder,
                   Completion completion) override;
    using ServiceConnectorBaseAuth::subscribe;
    void unsubscribe(std::string extId, Completion completion) override;                     // "remove_feed"
    void renameStream(std::string extId, std::string title, Completion completion) override; // "rename_feed"

private:
    struct Paging;
    std::weak_ptr<ServiceFeedWrangler> weakWrangler();
    void failSync(const Error& error); // silentFailure() reports none
    void syncSubscriptions(std::uint64_t run);
    void storeSubscriptions(std::uint64_t run, const std::vector<Subscription>& feeds,
                            const std::vector<Search>& searches,
                            platform::Database& database); // writer, inside the transaction
    void fetchUnreadIds(std::uint64_t run);
    void fetchStarredIds(std::uint64_t run);
    void fetchRecentReadIds(std::uint64_t run);
    void fetchMissingItems(std::uint64_t run, std::vector<std::string> ids);
    void syncSmartStreams(std::uint64_t run);
    void fetchSavedSearchItems(std::uint64_t run, std::shared_ptr<std::vector<std::string>> searches,
                               std::size_t index);
    void requestIdPage(std::shared_ptr<Paging> paging);
};

} // namespace tarvel
