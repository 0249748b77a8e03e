#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/CoreParser.h"
#include "feeds/JSONExporter.h"
#include "feeds/OPMLImporter_Parser.h"
#include "feeds/ServiceConnectorLocal.h"
#include "platform/dispatch/Clock.h"
#include "platform/support/Monitor.h"
#include "platform/support/Result.h"
#include "sync/Reader_FeedLink.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

class CoreFeedParser;
class Feed;
class Item;
class Stream;
class User;

// "ServiceLocal": the account that keeps its subscriptions in the database and fetches every feed itself. Its fetch
// step makes one parser per listed feed; each parser's result, 304 or error becomes a store step in a queue, the
// steps that wait together are stored in order in one write transaction (up to 25 in one writer block), and the
// step ends when the last parser of the run has been dealt with. Folders and renames are writes of the store alone.
// The hooks (record...) do nothing here; the account type that keeps its feeds in the cloud fills them.
//
// A feed keeps the address it is fetched at. An http(s) address a JSON Feed states for itself ("feed_url") is only a
// proposal, kept in the stream's data: the next refresh fetches it first, and the feed moves there only when it
// answers with a feed; otherwise that refresh fetches the working address and the proposal is declined for a day.
// Ids never follow the address: they are formed from the subscription's stored external id.
//
// Thread: main for the requests; refreshFeeds, makeParser and the store steps on the writer; parserDidFinish on the
// parsers' queue. The table of running parsers is guarded by this object's monitor (synchronized(*this, ...)).
class ServiceLocal : public ServiceConnectorLocal, public CoreParserDelegate, public Monitor {
public:
    using ServiceConnector::subscribe;
    using ServiceConnectorLocal::ServiceConnectorLocal;

    // One imported subscription, from an OPML outline or the JSON import document; plain values.
    struct OPMLFeed {
        bool hashesExtId = false;
        std::string url;
        std::optional<std::string> title;
        std::optional<std::string> link;
        std::set<std::string> folderNames;
        std::optional<std::string> type; // "json" for JSON Feed, else read as XML
        bool listed = true;
    };

    class NamedFolder; // a local folder's record: its name is its extId and its title

    static constexpr std::string_view kServiceId = "Local";
    // A feed stream's data about the address its document proposes: the proposal the next refresh tries first, and
    // the last one declined with when (seconds since 1970, decimal text).
    static constexpr std::string_view kProposedURLKey = "proposed-url";
    static constexpr std::string_view kDeclinedURLKey = "declined-url";
    static constexpr std::string_view kDeclinedAtKey = "declined-at";
    // The error of the last document that did not read; it stays the feed's "request-error" while that document
    // answers 304, until a document reads.
    static constexpr std::string_view kParseErrorKey = "parse-error";
    // Store steps per write transaction, and the longest a parsed feed waits for its transaction to start (seconds,
    // on platform::Clock::current()); the article list shows new articles at most once a second anyway.
    static constexpr std::size_t kStepsPerTransaction = 25;
    static constexpr double kStoreDelay = 0.25;
    // "Tarvel.ServiceLocal" into the connector registry.
    static void registerClass();
    // A new local account, titled "Feeds"; every call adds one. Blocks until the row is written; the completion runs
    // on main with the new account's id, or with a failure when the store has no "Local" service row.
    static void createAccount(std::function<void(Result<std::string> userId)> completion);

    bool supportsSocialSources() const override { return true; }
    bool canImportOPML() const override { return true; }
    bool canEditFolders() const override { return true; }
    bool keepsTaggedItems() const override { return true; }
    bool isLocal() const override { return true; }
    bool hasMaxArchiveAge() const override { return false; } // each feed purges its own archive after its refresh
    // Whether feed and article ids are MD5 digests of their keys.
    virtual bool syncsWithCloud() const { return false; }

    void syncContent() override;
    void cancelSync() override;

    // Subscriptions and folders, all written by this account itself.
    void subscribe(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                   std::optional<std::string> newFolder, Completion completion) override;
    void unsubscribe(std::string extId, Completion completion) override;
    void renameStream(std::string extId, std::string title, Completion completion) override;
    bool renameFolder(std::string folderId, std::string title) override;
    void deleteFolder(std::string folderId) override;
    void addFolder(std::string title, std::string feedExtId,
                   std::function<void(Result<std::string> folderExtId)> completion) override;
    // addFeed and removeFeed keep the base answer, success at once: the caller writes the membership.
    void streamDidChange(Feed& feed, Stream& stream, platform::Database& database) override;

    // Imports store every subscription, add the named feeds to their folders (members stay), keep the starred
    // articles (JSON) and then start a sync run, all in one write transaction. A document that does not read
    // reports a failure at once (OPML: the parser's error) and stores nothing; one cut short by the connector's
    // release reports a failure (OPML: importIncompleteError()) and keeps what it stored. The JSON import's
    // failures carry no error of their own (silentFailure()).
    void importOPML(std::string data, ImportCompletion completion) override;
    void importOPML(const OPMLImporter::Parser& parser, ImportCompletion completion);
    void importJSON(std::string data, ImportCompletion completion) override;
    void importSubscriptions(const std::map<std::string, JSONExporter::Subscription>& subscriptions,
                             std::vector<JSONExporter::Article> starred, ImportCompletion completion);
    // One record into its feed and row; a listed feed the user renamed keeps its title. Writer, in a transaction.
    std::shared_ptr<Feed> storeImportedFeed(const OPMLFeed& record, const std::shared_ptr<User>& user,
                                            platform::Database& database,
                                            const std::function<void(bool isNew, Stream& stream, Feed& feed)>& handler);

    // Hooks, inside the caller's write transaction on the writer.
    virtual void recordStreamChange(Feed& feed, Stream& stream, platform::Database& database);
    virtual void recordItemChanges(const std::vector<std::shared_ptr<Item>>& created, Feed& feed, Stream& stream,
                                   platform::Database& database);
    virtual void recordFeedChanges(const std::vector<std::shared_ptr<Item>>& purged, Feed& feed, Stream& stream,
                                   platform::Database& database);

    // The body of the fetch step of the run numbered `run`. Writer, inside a write transaction.
    void refreshFeeds(std::uint64_t run, platform::Database& database);
    // Makes, starts and registers the feed's parser with its stored request state. Writer.
    void makeParser(Feed& feed, Stream& stream);
    void parserDidFinish(CoreParser& parser) override;

    // The feed row of a parse result, made or updated; the title stays when the user named the listed feed. The
    // row is the one of `extId` (a refreshed subscription's stored id) when given, else of the result's address.
    std::shared_ptr<Feed> upsertFeed(const CoreParser::Feed& result, const std::shared_ptr<User>& user,
                                     platform::Database& database,
                                     const std::optional<std::string>& extId = std::nullopt);
    // Marks the feed's read, unstarred, untagged articles beyond the account's archive limit deleted.
    void purgeArchive(Feed& feed, Stream& stream, platform::Database& database);

    // While the last few feeds of a refresh keep it waiting, which they are ("Waiting for Slow News…"), so that a
    // feed that answers slowly is seen for what it is; else the plain syncing text. Any thread: under the monitor.
    std::string syncingStatusText() const override;

    // How many parsers are running, of any run or none; for tests.
    std::size_t runningParserCount() const;
    // How many store steps wait for their writer block to be posted; for tests.
    std::size_t waitingStoreSteps() const;

private:
    struct Running {
        std::shared_ptr<CoreFeedParser> parser; // the table owns the parser: its fetch holds it only weakly
        std::uint64_t run = 0;                  // the fetch step it counts for; 0 for none
        bool trial = false;                     // fetches the address the feed's last document proposed
        std::string title;                      // the feed's, for the syncing text
    };
    // Outstanding work of the active fetch step: its pass, and each parser made for it that has not ended.
    struct Refresh {
        std::uint64_t run = 0;
        std::size_t pending = 0;
        bool active = false;
    };

    using StoreStep = std::function<void(platform::Database&)>;

    std::weak_ptr<ServiceLocal> weakSelf() { return std::static_pointer_cast<ServiceLocal>(shared_from_this()); }
    // Queues a parser's store step. The steps that wait together run in order in one write transaction, from one
    // writer block at a time, and its backlog never reaches the writer's queue, whose length throttles every feed
    // fetch of the program. A block is posted once a transaction's worth of steps waits, once no parser of this
    // account is still fetching (nothing more would join soon), or once the oldest waiting step has waited
    // kStoreDelay: a refresh then commits about once per transaction's worth of feeds, each commit's wait for the
    // disk shared by all of them, and no article waits long for the lists.
    void enqueueStore(StoreStep step);
    // Posts the writer block for the waiting steps when they are due, else makes sure a timer will.
    void postStoreIfDue();
    bool storeDueLocked() const;
    void storeDelayDidPass();
    void storeQueued(platform::Database& database);
    // Takes the parser out of the table; the end of the last pending piece of its run ends the fetch step.
    void removeParser(const CoreParser& parser);
    void endPending(std::uint64_t run);

    // makeParser for the step `run` (the active step when none is given). Writer.
    void startParser(Feed& feed, Stream& stream, std::optional<std::uint64_t> run);
    // The step a trial of a proposed address counts for (0 for none); nothing when the parser is no trial.
    std::optional<std::uint64_t> trialRun(const CoreParser& parser) const;

    void storeNotModified(const std::string& streamId, const CoreParser& parser, platform::Database& database);
    // A proposed address that gave no feed: declined, and the working address fetched for the same step.
    void storeDeclinedProposal(const std::string& streamId, std::uint64_t run, const CoreParser& parser,
                               platform::Database& database);
    void storeRequestError(const std::string& streamId, const Error& error, const CoreParser& parser,
                           platform::Database& database);
    // A document that did not read: the feed fails with its error and keeps its validators, so that the same
    // broken document is not fetched whole again.
    void storeParseError(const std::string& streamId, const Error& error, const CoreParser& parser,
                         platform::Database& database);
    void storeParseResult(const CoreParser::Feed& result, const CoreFeedParser& parser,
                          const ServiceConnectorItems& prepared, bool isListing, platform::Database& database);
    void moveFolder(const std::string& folderId, const std::string& title, platform::Database& database);
    void storeImport(std::vector<OPMLFeed> records, std::set<std::string> folderNames,
                     std::vector<JSONExporter::Article> starred, ImportCompletion completion);

    std::map<const CoreParser*, Running> m_parsers; // this monitor
    std::vector<StoreStep> m_storeSteps;            // this monitor
    bool m_storePosted = false;                     // this monitor: a writer block will take m_storeSteps
    std::vector<std::string> m_storedUnread;        // writer: the articles the open transaction stored unread
    Refresh m_refresh;                              // this monitor
    std::uint64_t m_lastRun = 0;                    // this monitor
    // This monitor: when the oldest waiting store step is due, and whether a timer will look at it then.
    std::optional<platform::Clock::TimePoint> m_storeDeadline;
    bool m_storeTimerSet = false;
};

class ServiceLocal::NamedFolder final : public ServiceConnectorFolder {
public:
    explicit NamedFolder(std::string name) : m_name(std::move(name)) {}
    std::string extId() const override { return m_name; }
    std::string title() const override { return m_name; }

private:
    std::string m_name;
};

} // namespace tarvel
