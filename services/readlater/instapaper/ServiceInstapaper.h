#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/HTTPURLResponse.h"
#include "platform/oauth/OAuth1.h"
#include "platform/oauth/OAuthParameters.h"
#include "platform/support/Result.h"
#include "store/Edit.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {
class Item;
class Tag;
} // namespace tarvel

namespace tarvel::services::instapaper {

// "Tarvel.ServiceInstapaper": an Instapaper account. Its extId is Instapaper's numeric user id, its user name the
// name typed at sign-in. Every request is an OAuth 1.0a request to the API base, signed with the application's
// consumer key and secret (ServiceClientKeys) and the account's token; the keychain item of the user id holds the
// token as the credential JSON, with the consumer fields left "".
//
// The API base is a setting, https only (plain http to this machine alone): the requests carry the token's
// signature and the sign-in the password.
//
// The content sync reads "folders/list" (each folder a tag: its title the tag's extId, its id the tag's altId; a
// renamed folder is a new tag and the old one is unlisted), then "bookmarks/list" for each folder and for "unread",
// "archive" and "starred", one after the other, each naming in "have" the bookmarks of that list already stored and
// each answer stored before the next request; every bookmark files under a feed for its site, and sites left
// without articles go at the clean step.
//
// Thread: as the connector base; the answers of get() and post() on the background work queue.
class ServiceInstapaper : public ServiceConnectorOAuth1 {
public:
    struct Bookmark;
    struct BookmarkList;
    struct Tagging;
    struct Err;
    struct UserInfo;
    struct Subscription;

    static constexpr std::string_view kServiceId = "Instapaper";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.instapaper.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://www.instapaper.com/api/1.1/";
    // This account's own failures; not the program's domain, so that no sign-in prompt follows them.
    static constexpr std::string_view kErrorDomain = "Instapaper";
    static constexpr int kNoConsumerKeyCode = 1;

    // (ok, body, response, error): ok only for a 200; 401 and 403 carry "Unable to sign in.", other failures of the
    // client their own error, any other answer none.
    using Answer = std::function<void(bool ok, std::optional<std::string> data,
                                      std::optional<platform::HTTPURLResponse> response, std::optional<Error> error)>;

    // The connector as "Tarvel.ServiceInstapaper" and its sign-in form as "Tarvel.ServiceInstapaperAuthController".
    static void registerClass();

    explicit ServiceInstapaper(const User& user); // use create()

    // The setting when it is an acceptable address, else the service's own base; ends in "/".
    static std::string apiBase();
    static std::string apiURL(std::string_view path) { return apiBase() + std::string(path); }

    // The application's consumer key and secret, when both are usable: text of visible ASCII characters alone. A
    // key that is missing or mangled fails here, with a message that says so, before anything is sent.
    static Result<platform::OAuth1::Configuration> consumerConfiguration();

    // Without the white space and newlines at either end, as the API's addresses, ids and texts are judged.
    static std::string_view trimmedText(std::string_view text);

    std::optional<std::string> sectionTitle(std::string_view streamClass) const override;
    std::string sharingServiceIdentifier() const override { return "com.tarvelapp.internal.Instapaper"; }
    bool canExportOPML() const override { return false; }
    bool canMarkAsRead() const override { return false; }
    bool canSubscribe() const override { return false; }
    bool canEdit() const override { return false; }
    bool allowsMultipleFolders() const override { return false; }
    bool supportsFolders() const override { return false; }
    bool supportsItemFolders() const override { return true; }
    bool isReadLater() const override { return true; }

    // The user-name and password form, not an OAuth page.
    std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) override;

    // Sends the queued edits on the shared edit phase: read and unread as archive and unarchive, stars, deletions,
    // saved links, a batch of read marks as one archive per bookmark, and tag changes as a move of the bookmark into
    // the folder of its tag (the folder made first for a tag made with the change). An Instapaper error from 1200
    // to 1299 means the service will never take the edit: it is dropped.
    void edit() override;
    // Marking an article read takes it out of its folder's tag, as archiving does at Instapaper.
    void recordUnreadEdit(Item& item, std::int64_t unread, platform::Database& database) override;
    // A move into a tag makes the article unread again (a bookmark in a folder is unread), without an unarchive.
    void recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created, const std::vector<std::shared_ptr<Tag>>& added,
                        const std::vector<std::shared_ptr<Tag>>& removed, platform::Database& database) override;

    // Saving a link: an itemAdded edit with the URL as given, sent at once by an edit-only run, and the sharing
    // notification. Blank text saves nothing. On the writer, inside its transaction.
    virtual void add(std::string url, platform::Database& database);
    // The link into the first Instapaper account, when there is one. On the writer, inside its transaction.
    static void share(std::string url, platform::Database& database);

    void syncContent() override;
    // Ends the step's request chains (an emptied list is not a finished one), then the base.
    void syncDidFinish(bool success, std::optional<Error> error) override;

    // The summary of an article stored without its text, which marks it for the text step: "↓ " and the localised
    // "Not yet downloaded".
    static std::string notDownloadedSummary();
    // Instapaper's limits that stop the text step for the run (the rate limit, a subscription needed, a suspended
    // account): the error of the run carries Instapaper's message under this domain and the error code.
    static bool isStoppingTextError(std::int64_t code) { return code >= 1040 && code <= 1042; }

    // Signed requests to the API base followed by the path, the parameters signed (in the query of a GET, the form
    // of a POST). Any thread.
    void get(std::string_view path, platform::OAuthParameters parameters, Answer completion);
    void post(std::string_view path, platform::OAuthParameters parameters, Answer completion);

protected:
    // The built-in lists, fetched after the folders.
    static constexpr const char* kBuiltInLists[] = {"unread", "archive", "starred"};

    void failSync(std::optional<Error> error);
    // The account on this connection; when it is gone the sync step fails with "User cancelled." and none comes.
    std::shared_ptr<User> runningAccount(platform::Database& database);
    // The steps of the content sync go on only while the run of this generation does
    // (ServiceConnectorSync::isRunning): a cancelled run's chain drives no later one.
    void fetchFolders(std::uint64_t run);
    void storeFolders(std::uint64_t run, const std::vector<Tagging>& folders, platform::Database& database);
    void fetchNextList(std::uint64_t run);
    void requestList(std::uint64_t run, std::string listId, platform::Database& database);
    void storeList(std::uint64_t run, const std::string& listId, const std::optional<std::string>& tagExtId,
                   const std::vector<std::int64_t>& deleteIds, const ServiceConnectorItems& bookmarks,
                   platform::Database& database);
    void unlistEmptySites(std::uint64_t run, platform::Database& database);
    // The text step: the articles that have a summary but no content, one "bookmarks/get_text" at a time, each
    // text stored while the next is asked for; an article whose text cannot be had keeps its mark for the next run.
    // A text that comes back after its run stopped is still stored.
    void selectTextFetches(std::uint64_t run, platform::Database& database);
    void fetchNextText(std::uint64_t run);
    void handleText(std::uint64_t run, std::string itemId, bool ok, std::optional<std::string> data,
                    std::optional<platform::HTTPURLResponse> response);
    void storeText(const std::string& itemId, const std::string& text, platform::Database& database);

    // The edit's requests, then `sent` with their outcome. Any thread.
    void sendEdit(std::int64_t action, std::string data, std::vector<std::string> extIds,
                  std::function<void(Result<>)> sent);
    void sendEach(const char* path, std::shared_ptr<const std::vector<std::string>> ids, std::size_t index,
                  std::function<void(Result<>)> sent);
    // One request of an edit, its answer judged as every edit's is.
    void postEdit(std::string_view path, platform::OAuthParameters parameters, std::function<void(Result<>)> sent);
    void sendTagEdit(const std::string& data, std::function<void(Result<>)> sent);
    // On the writer, inside the caller's block.
    void moveBookmark(const Edit::TagData& tagData, std::function<void(Result<>)> sent, platform::Database& database);

private:
    void send(std::string method, std::string_view path, platform::OAuthParameters parameters, Answer completion);
    std::weak_ptr<ServiceInstapaper> weakSelf();

    // The step's own two lists, taken by the chain of the run that filled them; a late answer of a stopped run
    // comes on another thread while the next run's chain uses them.
    std::mutex m_fetchLock;
    std::uint64_t m_fetchRun = 0;         // m_fetchLock: the generation the lists belong to; 0 once the step ended
    std::vector<std::string> m_folderIds; // m_fetchLock: the lists still to fetch in this run
    // m_fetchLock: (external id, article id) of the texts still to fetch in this run
    std::vector<std::pair<std::string, std::string>> m_itemsToFetch;
};

} // namespace tarvel::services::instapaper
