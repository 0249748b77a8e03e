#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Error.h"
#include "platform/support/Result.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/Write.h"

namespace tarvel {
class HTMLContent;
namespace platform {
class Database;
} // namespace platform
} // namespace tarvel

namespace tarvel::services::pocket {

// "Tarvel.ServicePocket": a Pocket read-later account. Its answers decode into the tolerant records nested here
// (ServicePocket_Entry.h, ServicePocket_ItemList.h, ServicePocket_UserInfo.h); the sign-in is
// ServicePocketAuthController, which leaves the account's access token as the device-only password of its keychain
// item. Items are filed under one feed per site ("Sites"), three content-type saved searches ("Filters") and the
// user's Pocket tags; read, star, delete, tag and shared-link changes go back one request at a time, and each
// listing is followed by the download of the readable text of every item that still lacks it.
//
// The web host and the text host are settings, https only (plain http to this machine alone), since the requests
// carry the access token and the application's consumer key (ServiceClientKeys). Every API call, "get" included, is
// a POST with a JSON body, so the token never sits in a URL; no request address, body, key or token reaches a log
// line.
//
// Thread: as the connector base; post() from any thread, its completion on the shared session's callback thread.
// The listing's and the text queue's state is written from the session thread and the writer in turn, under m_lock.
class ServicePocket : public ServiceConnectorBaseAuth {
public:
    struct Author;
    struct Tagging;
    class Entry;
    struct ItemList;
    struct FullContent;
    struct UserInfo;

    static constexpr std::string_view kServiceId = "Pocket";
    static constexpr std::string_view kWebBaseKey = "service-hosts.pocket.web-base";
    static constexpr std::string_view kDefaultWebBase = "https://getpocket.com/";
    static constexpr std::string_view kTextBaseKey = "service-hosts.pocket.text-base";
    static constexpr std::string_view kDefaultTextBase = "https://text.getpocket.com/";
    static constexpr std::string_view kCallbackURL = "tarvel5://oauth/pocket";
    static constexpr std::string_view kSharingServiceIdentifier = "com.tarvelapp.internal.Pocket";
    static constexpr std::string_view kSinceKey = "since";
    static constexpr std::int64_t kPageSize = 100;

    // The settings form's "force-resync": the next listing ignores "since" and lists everything; cleared when that
    // listing ends. Not kept across launches.
    static std::atomic<bool> forceResync;

    // The connector as "Tarvel.ServicePocket" and its sign-in screen as "Tarvel.ServicePocketAuthController".
    static void registerClass();

    // The setting when it is an acceptable address, else the service's own host; always ends in "/".
    static std::string webBase();
    // webBase() + "v3/" + method ("get", "oauth/request").
    static std::string apiAddress(std::string_view method);
    // The article-text endpoint: the text host's "v3/text".
    static std::string textAddress();
    // The application's consumer key; without a usable one (blank after a setting emptied the built-in value) the
    // account can do nothing, and says so with missingConsumerKeyError().
    static Result<std::string> consumerKey();
    static Error missingConsumerKeyError();

    // The rule every answer passes: 401 and 403 are "Unable to sign in.", 200 is success, anything else fails with
    // the transport's error, else with the status's httpStatusError(), or silentFailure() without an answer.
    static Result<> validateResponse(const std::optional<platform::HTTPURLResponse>& response,
                                     const std::optional<Error>& error);

    explicit ServicePocket(const User& user); // use ServiceConnector::create

    std::optional<std::string> sectionTitle(std::string_view streamClass) const override;
    std::string sharingServiceIdentifier() const override { return std::string(kSharingServiceIdentifier); }
    bool canExportOPML() const override { return false; }
    bool canMarkAsRead() const override { return false; }
    bool canSubscribe() const override { return false; }
    bool canEdit() const override { return false; }
    bool allowsMultipleFolders() const override { return false; }
    bool supportsFolders() const override { return false; }
    bool supportsItemTags() const override { return true; }
    bool isReadLater() const override { return true; }
    bool storesPassword() const override { return false; }
    std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) override;

    // One API call: a POST of the parameters with "consumer_key" and "access_token" (left out without a token) as
    // JSON to apiAddress(method); the body of an answer that passed validateResponse, and the HTTP status (0 without
    // an answer).
    using AnswerCompletion = std::function<void(Result<std::string> body, int status)>;
    void post(std::string_view method, nlohmann::json parameters, AnswerCompletion completion);

    // Sharing: a link saved to the first live Pocket account, from inside the caller's write transaction on the
    // writer; nothing without one.
    static void share(std::string_view url, platform::Database& database);
    // Records the link as an action-4 edit (a blank one records nothing), starts an edit-only run and posts the
    // share notification with {"url": link}. Writer, inside the caller's write transaction.
    void add(std::string_view url, platform::Database& database);

    // The sync step: the listing, the clean-up of sites and tags left empty, then the article texts.
    void syncContent() override;
    // Empties the text queue, then ends the step.
    void syncDidFinish(bool success, std::optional<Error> error) override;
    // A full listing (from offset 0 without "since" and, once done, the deletion of the account's items it did not
    // return) or an incremental one from the stored "since"; the completion on main once the last page was stored.
    // It goes on only while the run of this generation does (ServiceConnectorSync::isRunning).
    void syncItems(std::uint64_t run, std::function<void()> completion);
    // One page of "get" with these since and offset; the answer decoded.
    using PageCompletion = std::function<void(Result<ItemList> page)>;
    void fetchPage(std::optional<std::string> since, std::int64_t offset, PageCompletion completion);
    // One page into the store, after the item preparation over all of it. Writer, inside a write transaction.
    void storeEntries(std::vector<Entry> entries, platform::Database& database);

    // The edit phase: each pending edit as one "send" (or "add" for a shared link), oldest first. Edits Pocket
    // refuses for good (400, 404, a tag edit whose item went) are dropped with a log line.
    void edit() override;
    // The method and parameters of an edit; none for one with nothing to send. Action 10 reads the item's current
    // tags on the calling thread's connection.
    struct EditRequest {
        std::string method;
        nlohmann::json parameters;
    };
    static std::optional<EditRequest> editRequest(std::int64_t action, const std::string& data,
                                                  const std::vector<std::string>& extIds);

    // The article texts: every live item with a summary and no content, one download at a time. Writer, without a
    // transaction.
    void collectItemsToFetch(std::uint64_t run, platform::Database& database);
    // The next download of the run's queue; the completion on main once the queue is empty. Nothing once the queue
    // is another run's or the step ended: an emptied queue is not a finished one.
    void fetchNextText(std::uint64_t run, std::function<void()> completion);
    // The text as the item's content, HTML content and summary, with its first image as thumbnail when the item has
    // none. Writer, inside a write transaction.
    static void storeText(const HTMLContent& content, const std::string& itemId, platform::Database& database);

    // The listing's and the queue's state, for the tests.
    std::size_t queuedTextCount() const;

private:
    struct QueuedText {
        std::string extId;
        std::string itemId;
        std::optional<std::string> link;
    };
    std::weak_ptr<ServicePocket> weakPocket();
    void failSync(const std::optional<Error>& error);
    void ensureContentTypes(platform::Database& database);
    void requestPage(std::uint64_t run, std::optional<std::string> since, std::int64_t offset,
                     std::function<void()> completion);
    void removeVanishedItems(platform::Database& database);
    void afterListing(std::uint64_t run);
    void fetchText(std::uint64_t run, QueuedText queued, std::function<void()> completion);
    void endTextQueue(); // the step ended: no download of it goes on

    mutable std::mutex m_lock;
    bool m_hasItemChanges = false;              // m_lock
    std::set<std::string> m_existingItemExtIds; // m_lock
    std::deque<QueuedText> m_itemsToFetch;      // m_lock
    std::uint64_t m_textRun = 0;                // m_lock: the generation m_itemsToFetch belongs to; 0 for none
};

} // namespace tarvel::services::pocket
