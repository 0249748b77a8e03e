#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/CoreFeedParser.h"
#include "feeds/FeedEntryItem.h"
#include "feeds/ServiceLocal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/text/TextScanner.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {
namespace {

using platform::Database;

// An export opens as an object naming its members: one that does and still does not decode was cut short or changed
// (damaged); anything else (a feed, another program's JSON, not JSON at all) is no export of ours.
bool looksLikeExport(std::string_view data) {
    const auto text = platform::TextScanner::trimmingWhitespace(data);
    return text.starts_with('{') && (text.find("\"subscriptions\"") != std::string_view::npos ||
                                     text.find("\"starred\"") != std::string_view::npos);
}

// An imported subscription as the subscription store step reads it.
class ImportedFeedRecord final : public ServiceConnectorFeed {
public:
    explicit ImportedFeedRecord(const ServiceLocal::OPMLFeed& feed) : m_feed(feed) {}
    std::string extId() const override { return feedExtIdOfURL(m_feed.url, m_feed.hashesExtId); }
    std::string title() const override { return m_feed.title.value_or(""); }
    std::optional<std::string> link() const override { return m_feed.link; }
    std::optional<std::string> url() const override {
        return std::string(platform::TextScanner::trimmingWhitespace(m_feed.url));
    }
    bool listed() const override { return m_feed.listed; }

private:
    const ServiceLocal::OPMLFeed& m_feed;
};

// A starred article of the import document as the item store step reads it; its title is plain text and its
// content is parsed anew from `html`.
class StarredArticleItem final : public ServiceConnectorItem {
public:
    explicit StarredArticleItem(JSONExporter::Article article) : m_article(std::move(article)) {}
    std::string itemExtId() const override { return m_article.itemExtId(); }
    std::string feedExtId() const override { return m_article.feedExtId(); }
    double published() const override { return m_article.publishedTime(); }
    std::optional<std::string> link() const override { return m_article.link; }
    std::optional<std::string> titleText() const override { return m_article.title; }
    std::optional<std::string> authorHTML() const override { return m_article.author_html; }
    std::optional<std::string> authorText() const override { return m_article.author; }
    std::optional<std::string> contentHTML() const override { return m_article.html; }
    std::optional<std::string> thumbnail() const override {
        if (!html_content || html_content->images().empty())
            return std::nullopt;
        return html_content->images().front().main;
    }

private:
    JSONExporter::Article m_article;
};

// The alert of an import names this many skipped addresses and counts the rest: a list may hold thousands.
constexpr std::size_t kNamedSkippedAddresses = 3;
// A named address past this many bytes ends in an ellipsis, so that one long address cannot fill the alert.
constexpr std::size_t kNamedAddressLength = 80;

std::string shortened(const std::string& address) {
    if (address.size() <= kNamedAddressLength)
        return address;
    std::size_t cut = kNamedAddressLength;
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) // not inside a character
        --cut;
    return address.substr(0, cut) + "\u2026";
}

// "json" only when the address ends so, exactly.
std::string opmlType(const std::string& url) {
    return url.ends_with("json") ? "json" : "xml";
}

} // namespace

void ServiceLocal::importOPML(std::string data, ImportCompletion completion) {
    importOPML(OPMLImporter::Parser(data), std::move(completion));
}

void ServiceLocal::importOPML(const OPMLImporter::Parser& parser, ImportCompletion completion) {
    // A saved web page parses as well as a list: only an "opml" document that parsed and names a feed imports.
    std::optional<Error> unreadable;
    const std::string reason = parser.error() ? parser.error()->message : std::string();
    if (!parser.isOPML())
        unreadable = unreadableImportError(UnreadableImport::notOPML, reason);
    else if (!parser.success())
        unreadable = unreadableImportError(UnreadableImport::damaged, reason);
    else if (parser.feeds().empty() && parser.skipped().empty())
        unreadable = unreadableImportError(UnreadableImport::noFeeds);
    if (unreadable) {
        logLine("OPML import: " + unreadable->message + " " + unreadable->detail);
        if (completion)
            completion(fail(std::move(*unreadable)));
        return;
    }
    std::vector<OPMLFeed> records;
    std::set<std::string> folderNames;
    for (const auto& feed : parser.feeds()) {
        folderNames.insert(feed.folders.begin(), feed.folders.end());
        records.push_back({syncsWithCloud(), feed.url, feed.title, feed.link, feed.folders, opmlType(feed.url), true});
    }
    if (parser.skipped().empty()) {
        storeImport(std::move(records), std::move(folderNames), {}, std::move(completion));
        return;
    }
    // The rest is imported; what was left out is named where the import reports, as an incomplete import.
    Error skipped = importIncompleteError();
    const auto& addresses = parser.skipped();
    std::string named;
    for (std::size_t index = 0; index < std::min(addresses.size(), kNamedSkippedAddresses); ++index) {
        const auto& url = addresses[index];
        named += std::string(named.empty() ? "" : ", ") + (platform::TextScanner::trimmingWhitespace(url).empty()
                                                               ? platform::localizedString("an empty address")
                                                               : "\"" + shortened(url) + "\"");
    }
    if (addresses.size() > kNamedSkippedAddresses) {
        const auto rest = addresses.size() - kNamedSkippedAddresses;
        named += " " + platform::fillingPlaceholder(platform::localizedPlural("and %@ other", "and %@ others", rest),
                                                    platform::localizedDecimal(static_cast<std::int64_t>(rest)));
    }
    skipped.message = platform::localizedString("These addresses were skipped, since no feed can be read from them:") +
                      " " + named + ".";
    skipped.detail = "OPML outlines skipped: " + std::to_string(addresses.size());
    logLine("OPML import: " + std::to_string(addresses.size()) + " outlines skipped: " + named);
    storeImport(std::move(records), std::move(folderNames), {},
                [completion = std::move(completion), skipped = std::move(skipped)](Result<> imported) {
                    if (!completion)
                        return;
                    if (imported)
                        completion(fail(skipped));
                    else
                        completion(std::move(imported));
                });
}

void ServiceLocal::importJSON(std::string data, ImportCompletion completion) {
    auto document = JSONExporter::JSON::decode(data);
    if (!document) {
        auto unreadable = unreadableImportError(looksLikeExport(data) ? UnreadableImport::damagedJSONExport
                                                                      : UnreadableImport::notJSONExport,
                                                document.error().detail);
        logLine("JSON import: " + unreadable.message + " " + unreadable.detail);
        if (completion)
            completion(fail(std::move(unreadable)));
        return;
    }
    importSubscriptions(document->subscriptions, std::move(document->starred), std::move(completion));
}

void ServiceLocal::importSubscriptions(const std::map<std::string, JSONExporter::Subscription>& subscriptions,
                                       std::vector<JSONExporter::Article> starred, ImportCompletion completion) {
    std::vector<OPMLFeed> records;
    std::set<std::string> folderNames;
    for (const auto& [key, subscription] : subscriptions) {
        folderNames.insert(subscription.folders.begin(), subscription.folders.end());
        records.push_back({syncsWithCloud(), subscription.url, subscription.title, subscription.link,
                           subscription.folders, subscription.type, subscription.listed});
    }
    storeImport(std::move(records), std::move(folderNames), std::move(starred),
                [completion = std::move(completion)](Result<> imported) {
                    // No error of its own, as before: the cut-short error speaks of an OPML file.
                    if (completion)
                        completion(imported ? imported : fail(silentFailure()));
                });
}

std::shared_ptr<Feed>
ServiceLocal::storeImportedFeed(const OPMLFeed& record, const std::shared_ptr<User>& user, Database& database,
                                const std::function<void(bool isNew, Stream& stream, Feed& feed)>& handler) {
    const ImportedFeedRecord subscription(record);
    auto existing = database.object<Stream>(Streamable::identifier(user->id(), "Feed", subscription.extId()));
    const bool keepsTitle = existing && existing->listed() && existing->integer("override_title") == 1;
    return storeSubscription(subscription, !keepsTitle, user, database, handler);
}

void ServiceLocal::storeImport(std::vector<OPMLFeed> records, std::set<std::string> folderNames,
                               std::vector<JSONExporter::Article> starred, ImportCompletion completion) {
    auto weak = weakSelf();
    // Parsed before the transaction, so that it holds the database work only.
    ServiceConnectorItems articles, prepared;
    for (auto& article : starred)
        articles.push_back(std::make_shared<StarredArticleItem>(std::move(article)));
    prepareItemsHTML(articles, prepared);

    Store::IO::writer()->perform(true, [weak, records = std::move(records), folderNames = std::move(folderNames),
                                        prepared = std::move(prepared),
                                        completion = std::move(completion)](Database& database) {
        auto self = weak.lock();
        auto user = self ? database.object<User>(self->userid()) : nullptr;
        if (!user) {
            platform::MainQueue::async([completion] {
                if (completion)
                    completion(fail(silentFailure()));
            });
            return;
        }
        self.reset();
        // A connector released meanwhile stops the import where it is; what is stored stays, but it is no success.
        bool cutShort = false;
        auto alive = [&] {
            auto connector = weak.lock();
            cutShort = cutShort || !connector;
            return connector;
        };
        std::vector<std::pair<std::shared_ptr<Feed>, std::shared_ptr<Stream>>> stored;
        for (const auto& record : records) {
            auto connector = alive();
            if (!connector)
                break;
            connector->storeImportedFeed(record, user, database, [&](bool isNew, Stream& stream, Feed&) {
                if (isNew)
                    stream.setDataValue(CoreFeedParser::storedName(CoreFeedParser::storedKind(record.type)), "type");
            });
            const auto id = Streamable::identifier(user->id(), "Feed", feedExtIdOfURL(record.url, record.hashesExtId));
            auto feed = database.object<Feed>(id);
            auto stream = feed ? database.object<Stream>(id) : nullptr;
            if (stream)
                stored.emplace_back(feed, stream);
        }
        for (const auto& name : folderNames) {
            if (!alive())
                break;
            std::vector<std::shared_ptr<Feed>> members;
            auto row = database.object<Stream>(Streamable::identifier(user->id(), "Folder", name));
            if (auto folder = row ? std::dynamic_pointer_cast<Folder>(row->representedObject()) : nullptr)
                members = folder->feeds().objects();
            for (const auto& record : records) {
                if (!record.folderNames.count(name))
                    continue;
                const auto id =
                    Streamable::identifier(user->id(), "Feed", feedExtIdOfURL(record.url, record.hashesExtId));
                if (auto feed = database.object<Feed>(id))
                    members.push_back(feed);
            }
            upsertFolder(ServiceLocal::NamedFolder(name), members, user, database); // each feed once, members kept
        }
        for (const auto& article : prepared) {
            auto connector = alive();
            if (!connector)
                break;
            connector->storeItem(*article, 0, 1, user, database);
        }
        for (const auto& [feed, stream] : stored) {
            auto connector = alive();
            if (!connector)
                break;
            connector->recordStreamChange(*feed, *stream, database);
        }
        if (auto connector = alive()) {
            connector->updateUnreadCounts(database);
            connector->updateStarredCounts(database);
        }
        // Main reads the import when it hears of it.
        Store::IO::writer()->performOnMainAfterCommit([weak, completion, cutShort] {
            if (cutShort) {
                if (completion)
                    completion(fail(importIncompleteError()));
                return;
            }
            if (auto connector = weak.lock()) {
                if (auto account = connector->user()) // main's connection
                    userConnector(*account)->sync([](Result<>) {});
            }
            if (completion)
                completion({});
        });
    });
}

} // namespace tarvel
