#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/Record.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/support/Error.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/CoreCloudDelegate.h"
#include "store/Edit_Phase.h"
#include "sync/ServiceConnector.h"

namespace tarvel::platform {
class Database;
}

namespace tarvel {
class Feed;
class Item;
class Stream;
class User;
} // namespace tarvel

namespace tarvel::services {

// "Tarvel.ServiceReadLater": the one cloud read-later list, "ReadLater/default". Its sites are the hosts saved links
// come from, shown as feeds; its articles are the saved links. Everything lives as RLStream and RLItem records in the
// zone of the same name in the read-later container, which the extensions write too; this account owns the
// CoreCloudLater engine and is its delegate. No subscribing and no marking everything read.
//
// Thread: main for the requests and the run's steps as ServiceConnector says; prepare on the background queue;
// engine answers on the cloud worker, store work in writer blocks that never wait for main (main waits for one
// while the account is added).
class ServiceReadLater : public ServiceConnector, public CoreCloudDelegate {
public:
    static constexpr std::string_view kServiceId = "ReadLater";
    static constexpr std::string_view kExtId = "default";
    static constexpr std::string_view kTitle = platform::localizable("Read Later");
    static constexpr std::string_view kSharingServiceIdentifier = "com.tarvelapp.internal.ReadLater";
    // The user name while the engine sees a cloud account, and while it does not.
    static constexpr std::string_view kCloudUsername = "Cloud Sync";
    static constexpr std::string_view kLocalUsername = "On This Computer";
    // Page downloads of placeholder articles running at once after a sync.
    static constexpr std::size_t kMaxPageDownloads = 4;

    // "Tarvel.ServiceReadLater" into the connector registry. The account-adding hook shows no screen, so it is not
    // registered as one.
    static void registerClass();
    // The made connector with its engine; what the registry's factory calls (tests name a subclass).
    template <typename T = ServiceReadLater> static std::shared_ptr<T> make(const User& user) {
        auto connector = ServiceConnector::create<T>(user);
        // The engine holds its delegate weakly, so it can only be made once the connector is shared.
        static_cast<ServiceReadLater&>(*connector).m_cloud = CoreCloudLater::create(connector);
        return connector;
    }

    // Adds the account once; no screen is returned. Main. The completion runs on main: (true, id) once the account
    // was written; (false, none, none) with the "iCloud Account Error" alert when no cloud account is available;
    // (false, none, accountAlreadyAddedError()) with the "Account Already Exists" alert when it exists already.
    static std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(ServiceConnectorSignInCompletion completion);

    explicit ServiceReadLater(const User& user); // use make()

    const std::shared_ptr<CoreCloudLater>& cloud() const { return m_cloud; }

    std::optional<std::string> sectionTitle(std::string_view streamClass) const override;
    std::string sharingServiceIdentifier() const override { return std::string(kSharingServiceIdentifier); }
    std::string notSyncedStatusText() const override;
    bool canExportOPML() const override { return false; }
    bool canExportLinks() const override { return true; }
    bool canMarkAsRead() const override { return false; }
    bool canSubscribe() const override { return false; }
    bool canAddLinks() const override { return true; }
    bool allowsMultipleFolders() const override { return false; }
    bool supportsFolders() const override { return false; }
    bool supportsItemTags() const override { return true; }
    bool isReadLater() const override { return true; }
    bool hasMaxArchiveAge() const override { return false; }
    bool isAuthenticated() const override;

    // The engine's delegate.
    void coreCloudDidChangeAccountStatus(CoreCloud& engine) override;
    std::shared_ptr<User> user() override { return ServiceConnector::user(); }
    std::shared_ptr<User> user() const { return ServiceConnector::user(); }
    bool isSyncStopped() override;

    // Account status, the cloud user and the zone; a cloud user this account has not prepared for gets every listed
    // site of this machine as a site-added edit.
    void prepare() override;
    // The pending edits as record changes, one at a time, oldest first. An edit the store refuses for good (an
    // invalid or rejected record) is dropped with a log line; any other failure ends the phase and keeps it.
    void edit() override;
    // The zone's changes since the committed token, each delivery applied in a writer transaction of its own; after
    // the last one the step ends and the placeholder articles' pages are downloaded.
    void syncContent() override;
    // The base's end, then, on success, the change token committed.
    void syncDidFinish(bool success, std::optional<Error> error) override;
    // Saves only "title" of the site's RLStream record; a record gone from the server is a success. The completion
    // runs on main, as the interface's rename expects; a site or account that is not stored fails with no request.
    void renameStream(std::string extId, std::string title, Completion completion) override;
    // The tag edit, then the article's tag names into the shared list.
    void recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created, const std::vector<std::shared_ptr<Tag>>& added,
                        const std::vector<std::shared_ptr<Tag>>& removed, platform::Database& database) override;
    // Replaces the base step: no purge by age and no recount. Stamps the last sync on success only; in every case
    // lists exactly the sites holding articles, fetches their icons, unlists tags without articles and rebuilds
    // "read-later.tags" from the tagged articles; then, once that is committed, ends the step (also when the account
    // went from the store, so the run never hangs).
    void clean(bool success) override;

    // Saving from inside the program: the sharing menu, the in-app browser, the lists and the viewer. Main. With
    // "read-later.choose-tag-on-saving" set (or alwaysAsks, for a link) the tag chooser comes first, showing the link
    // when showsLink is set; confirming saves with the chosen names, closing it saves nothing. When no chooser can be
    // shown the save goes ahead without tags rather than being lost. Without a read-later account nothing happens.
    static void save(std::string link, bool showsLink, bool alwaysAsks);
    static void saveItem(std::string itemId); // an article of any account, by id
    // The writer step of a save with these tag names, posted as a transaction of its own; the chooser's answer.
    static void save(std::string link, std::vector<std::string> tags);
    static void saveItem(std::string itemId, std::vector<std::string> tags);
    // The writer steps: the read-later account's connector adds the link, or the article with this id (none:
    // nothing). Inside the caller's write transaction.
    static void storeLink(const std::string& link, const std::vector<std::string>& tags, platform::Database& database);
    static void storeItem(const std::string& itemId, const std::vector<std::string>& tags,
                          platform::Database& database);

    // A saved link as a new article in the site of its host (made, or listed again), with the placeholder and the
    // "not downloaded" summary, unread and dated now; the site-added edit when the site was new or unlisted, the
    // item-added edit, the tags (shared list merged). After the commit: an edit-only run, the page download, the
    // site's icon and the save notification {"url"}. Only http and https links with a host are taken; a link
    // already saved only posts the notification; a deleted, unpurged article is revived. Writer, in a transaction.
    virtual void addLink(const std::string& link, const std::vector<std::string>& tags, platform::Database& database);
    // An article of another account saved the same way, keyed by its link, with its text copied and its site taken
    // from the source site (title, link and feed address); the notification also carries {"itemId": the source's}.
    // A source without feed, site row or an http(s) link is not saved and posts nothing.
    virtual void addItem(Item& source, const std::vector<std::string>& tags, platform::Database& database);

    // Makes the article's tags exactly these names (duplicates collapse; case counts): a new name gets its Tag and
    // a listed row titled with it, a tag that loses its last article is unlisted and kept. Nothing changes, and the
    // shared list is left alone, when the article has these names already. Writer, inside the caller's transaction.
    static void setTags(const std::vector<std::string>& names, const std::shared_ptr<Item>& item, bool updateSharedList,
                        const std::shared_ptr<User>& user, platform::Database& database);
    // The article's tag names into "read-later.tags" of the group suite, which the extensions offer when saving.
    // Nothing for an article without tags. Writer.
    static void mergeSharedTags(const Item& item);

    // Fetched records into local objects, on the writer inside the caller's transaction. A site record fills in the
    // site (a new one unlisted); an article record makes or updates the article in its site (made from the link's
    // host when its record has not come yet, and listed), with the placeholder and pages downloaded elsewhere
    // honoured, its state merged (a pending local change wins) and its tags set, the shared list left alone. A
    // record that names no site of this zone, or a new article without "unread" or "publishedDate", is skipped.
    static void applyStreamRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                  platform::Database& database);
    static void applyItemRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                platform::Database& database);
    // A deleted record's article marked deleted, its unread and starred counts dropped; nothing for a site's id.
    static void applyDeletion(const cloud::RecordId& id, const std::shared_ptr<User>& user,
                              platform::Database& database);
    // "↓ " and the localized "Not yet downloaded": the summary of an article whose page nobody fetched.
    static std::string notDownloadedSummary();

protected:
    // One delivery of the change fetch, inside its writer transaction.
    virtual void applyChanges(const std::vector<CoreCloud::Change>& changes, const std::shared_ptr<User>& user,
                              platform::Database& database);
    // Main: starts the page download of every article of the account still holding the placeholder.
    void downloadPlaceholders();

    // Every writer block of this account runs through here, inside MainQueue::WaitForbidden: main waits for one
    // while the account is added, so none may ever wait for main.
    static void performOnWriter(bool transaction, std::function<void(platform::Database&)> block);
    static void performOnWriterAndWait(bool transaction, std::function<void(platform::Database&)> block);

    std::weak_ptr<ServiceReadLater> weakReadLater();

private:
    class PageDownloads;
    struct SavedSite;
    // The site of a save: made or listed again; `name` titles a new or unlisted one. None when it cannot be made.
    static std::optional<SavedSite> listSite(const std::shared_ptr<User>& user, const std::string& hostKey,
                                             const std::function<void(Stream& row, Feed& feed)>& name,
                                             platform::Database& database);
    // The steps every save shares once its article has its text: the edits, the tags and what follows the commit.
    void keepSaved(const std::shared_ptr<Item>& item, const SavedSite& site, const std::vector<std::string>& tags,
                   const std::shared_ptr<User>& user, platform::UserInfo announcement, platform::Database& database);
    static void cleanUp(const std::weak_ptr<ServiceReadLater>& weak, bool success, platform::Database& database);
    // Queues the articles' page downloads, each once while it waits or runs. Any thread.
    void downloadPages(const std::vector<std::string>& itemIds);
    void pushEdit(const Edit::Phase::Request& request, std::function<void(Result<>)> sent);
    // Writer, inside its transaction: a zone found deleted gets every site and article of this machine again, ahead
    // of the edits waiting; the user is told once when the zone was this cloud user's.
    void recordInitialUpload(const std::shared_ptr<User>& account, platform::Database& database, bool tellUser);
    void markRecordsRead(std::vector<std::string> extIds, std::size_t from, std::function<void(Result<>)> sent);

    std::shared_ptr<CoreCloudLater> m_cloud; // set by make(), then constant
    std::mutex m_downloadsLock;
    std::shared_ptr<PageDownloads> m_downloads; // m_downloadsLock; made by the first pass that finds work
};

} // namespace tarvel::services
