#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/URLRequest.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorBaseAuth.h"

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

class Feed;
class Item;
class User;

// "Tarvel.ServiceFeedbin": a Feedbin account, signed in with a user name and a password that every request carries
// as HTTP Basic credentials. The service's answers decode into the strict records nested here
// (ServiceFeedbin_Subscription.h, ServiceFeedbin_Entry.h); the bodies it is sent are built here.
//
// Every answer is judged before its caller sees it. A read counts only with 200: a 401 becomes "Unable to sign in.",
// anything else hands on the transport's error, or unknownError() when there is none. A write hands every status on
// for the operation to judge, except a 401, which becomes "Unable to sign in.". No redirect is followed, since the
// service answers a subscription it already has with 302. The credentials never reach a log line: a failure is
// logged by method and path alone.
//
// Thread: as the connector base; read() and write() from any thread, their completions on the shared session's
// callback thread, never after the connector has gone, or at once on the caller's thread when nothing was sent.
class ServiceFeedbin : public ServiceConnectorBaseAuth {
public:
    struct Subscription;
    struct Tagging;
    struct Search;
    class Entry;

    // The answer after the status rule; `error` is what the caller goes by.
    using RequestCompletion = std::function<void(Read::Outcome outcome)>;
    enum class EntryList { unread, starred }; // "unread_entries.json", "starred_entries.json"

    static constexpr std::string_view kServiceId = "Feedbin";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.feedbin.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://api.feedbin.com/v2/";

    // The connector as "Tarvel.ServiceFeedbin" and its sign-in form as "Tarvel.ServiceFeedbinAuthController".
    static void registerClass();

    // The setting when it is an absolute https address, or plain http to this machine (the tests' server); any
    // other value would send the password in clear or to nowhere, and the service's own base is used instead.
    static std::string apiBase();

    // The headers with "Authorization" set to "Basic " and the Base64 of the UTF-8 "<username>:<password>",
    // replacing one of any letter case; the empty text when either part is no UTF-8. Thread: any.
    static platform::HeaderFields authorizationHeaders(std::optional<platform::HeaderFields> headers,
                                                       std::string_view username, std::string_view password);

    // A GET of the API base followed by `path`, with the query and the headers given, as this user; judged by the
    // reading rule. Cookies are neither sent nor stored. The sign-in form's request, which has no account yet.
    static void get(std::string_view path, const std::optional<Read::Parameters>& parameters,
                    std::optional<platform::HeaderFields> headers, std::string_view username, std::string_view password,
                    RequestCompletion completion);

    // The service's entry date form, "yyyy-MM-dd'T'HH:mm:ss.SSSSSS'Z'" in UTC, to and from microseconds since
    // 1970; a text of any other form parses as none. Pure functions, so every thread may call them at once.
    static std::optional<std::int64_t> parseEntryDate(std::string_view text);
    static std::string formatEntryDate(std::int64_t microsecondsSince1970);

    // An id as the service's paths and bodies take it: decimal digits only, within int64.
    static std::optional<std::int64_t> entryId(std::string_view text);

    // The request bodies, as compact JSON once sent.
    static nlohmann::json subscribeBody(std::string_view feedURL);                           // {"feed_url"}
    static nlohmann::json taggingBody(std::string_view feedExtId, std::string_view name);    // "feed_id" as text
    static nlohmann::json renameBody(std::string_view title);                                // {"title"}
    static nlohmann::json entriesBody(EntryList list, const std::vector<std::int64_t>& ids); // {"unread_entries"}
    // A batch of read marks ("12,34") as the unread list to delete from. A piece that is no decimal integer would
    // make the service refuse the whole batch, and so block the edits behind it for good: it is left out, and a
    // batch with no piece left gives none, to be deleted unsent.
    static std::optional<nlohmann::json> readMarksBody(std::string_view batch);

    explicit ServiceFeedbin(const User& user); // use ServiceConnector::create

    // Read purges follow the account's "syncing.max-archive".
    bool hasMaxArchiveAge() const override { return true; }

    // The sync phase: the subscription, tagging and saved-search lists (each conditional on the validators the
    // last good sync kept, stored in one writer transaction), the unread and starred ids, the entry pages since the
    // stored "since", the state merge with the missing entries fetched by id, the time of the sync, and the items of
    // the listed saved searches. Ends with exactly one syncDidFinish, unless the run stopped or the connector went.
    void syncContent() override;
    // Unread and starred from the run's id sets, whatever the caller proposes; the run's "since" moves on to the
    // entry's "created_at" when that is later. Writer, inside the caller's transaction.
    std::shared_ptr<Item> storeItem(ServiceConnectorItem& record, std::int64_t unread, std::int64_t starred,
                                    const std::shared_ptr<User>& user, platform::Database& database,
                                    const StoreItemCompletion& completion = {}) override;
    using ServiceConnectorBaseAuth::fetchItems;
    // "entries.json" with the ids (at most itemBatchSize()); a 404 is an empty list.
    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override;

    // The steps of the sync phase; each ends the phase itself on failure and calls its completion on main. Each
    // goes on only while the run of generation `run` does (ServiceConnectorSync::isRunning), so an answer that comes
    // after its run was cancelled drives no later run.
    // The searches' item lists, one search after the other: page 1 conditional, up to kMaxSavedSearchPages pages.
    virtual void fetchSavedSearchItems(std::uint64_t run, std::vector<std::string> searchIds,
                                       std::function<void()> completion);
    // "unread_entries.json", then "starred_entries.json", into the run's id lists.
    virtual void fetchItemIds(std::uint64_t run, std::function<void()> completion);
    // The entry pages from `page` on, each stored in a writer transaction of its own while the next one is asked
    // for; `since` is the one text every page of a run is sent (none: the stored one, else the archive's start).
    virtual void fetchEntries(std::uint64_t run, std::int64_t page, std::optional<std::string> since,
                              std::function<void()> completion);

    static constexpr std::int64_t kEntriesPerPage = 100;
    static constexpr std::size_t kSavedSearchPageSize = 100;
    static constexpr std::int64_t kMaxSavedSearchPages = 5;
    // Far beyond any account's entries within the archive's 30 days; a server that never answers an empty page
    // would otherwise keep the run going, and the memory growing, without end.
    static constexpr std::int64_t kMaxEntryPages = 10000;

    // The queued read and star marks, one request at a time in stamp order; only a 200 takes an edit off the queue.
    // A mark whose id is no decimal integer (a batch with none left) is deleted unsent, as is every other action.
    void edit() override;

    // The subscription operations. Subscribing takes 201, or 302 for a feed the account has already, with the
    // subscription in the body, stores it, and files it into the folders after it completes. Feeds are named by
    // their external ids, folders by their names; the subscription and tagging ids the paths need come from the
    // rows' data ("id", "taggings"), and an operation without one fails unsent, without an error.
    void subscribe(Reader::FeedLink feed, std::vector<std::string> folders, std::optional<std::string> newFolder,
                   Completion completion) override;
    using ServiceConnectorBaseAuth::subscribe;
    void unsubscribe(std::string extId, Completion completion) override;                     // 204 only
    void renameStream(std::string extId, std::string title, Completion completion) override; // 200 only
    // A tagging, 201 or 302; the new folder is stored without members, which the next sync's taggings fill in.
    void addFolder(std::string title, std::string feedExtId,
                   std::function<void(Result<std::string> folderExtId)> completion) override;
    void addFeed(std::string feedExtId, std::string folderExtId, Completion completion) override;
    void removeFeed(std::string feedExtId, std::string folderExtId, Completion completion) override; // 204 only

    // The account's requests, with the user name and password its keychain item gave. Without either nothing is
    // sent, and the completion hears "Unable to sign in." at once.
    void read(std::string_view path, const std::optional<Read::Parameters>& parameters,
              std::optional<platform::HeaderFields> headers, RequestCompletion completion);
    // `method` is "POST", "DELETE" or "PATCH"; the body goes as JSON.
    void write(std::string_view path, std::string_view method, const nlohmann::json& body,
               RequestCompletion completion);

    // What an edit sends: its method, path and body; none when it has nothing to send.
    struct EditRequest {
        std::string method;
        std::string path;
        nlohmann::json body;
    };
    static std::optional<EditRequest> editRequest(std::int64_t action, std::string_view data);

    // A subscription into its Feed and Stream rows with the subscription id under "id" of the row's data, as the
    // paths of the subscription operations need it. Writer, inside the caller's transaction.
    static std::shared_ptr<Feed> storeSubscriptionRecord(const Subscription& record, const std::shared_ptr<User>& user,
                                                         platform::Database& database);

protected:
    // kMaxEntryPages; the tests lower it.
    virtual std::int64_t maxEntryPages() const { return kMaxEntryPages; }

private:
    struct Lists;
    std::weak_ptr<ServiceFeedbin> weakFeedbin();
    void storeLists(const Lists& lists, platform::Database& database);
    void recordSyncAndReadSearches(std::uint64_t run);
    struct SearchRead;
    void fetchSearchPage(std::shared_ptr<SearchRead> read, std::int64_t page);
};

} // namespace tarvel
