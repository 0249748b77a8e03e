#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/URLString.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ReadLaterTagChooser.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/SharedDefaults.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/Reader_ArticleFetch.h"
#include "sync/SyncEnvironment.h"

namespace tarvel::services {

using platform::Database;

struct ServiceReadLater::SavedSite {
    std::shared_ptr<Stream> row;
    std::shared_ptr<Feed> feed;
    bool isNew = false; // made now, or listed again: the zone may lack its record
};

namespace {

// Only web pages are saved: the page download fetches the link, so a file, script or other scheme must never get
// that far. The prefix test is exact (a scheme in capitals is refused), and the parse must agree with it.
std::optional<platform::URL> webLink(const std::string& link) {
    if (!link.starts_with("http://") && !link.starts_with("https://"))
        return std::nullopt;
    auto url = platform::URL::lenient(link);
    if (!url || url->host().empty() || (url->scheme() != "http" && url->scheme() != "https"))
        return std::nullopt;
    return url;
}

// The read-later account's connector; the account is only asked for its id, so any thread's lookup serves.
std::shared_ptr<ServiceReadLater> readLaterConnector() {
    auto account = User::Accounts::readLaterAccount();
    return account ? std::dynamic_pointer_cast<ServiceReadLater>(userConnector(*account)) : nullptr;
}

bool choosesTags() {
    return sharedGroupDefaults().boolValue(kReadLaterChooseTagOnSavingKey);
}

// Main: the chooser for the account, answering with the chosen names; without a chooser the save goes on untagged.
void chooseTags(std::optional<std::string> shownLink, std::function<void(std::vector<std::string>)> save) {
    auto connector = readLaterConnector();
    if (!connector)
        return;
    if (!ReadLaterTagChooser::present(connector, std::move(shownLink), save)) {
        logLine("Read later: no tag chooser can be shown; saved without tags");
        save({});
    }
}

} // namespace

void ServiceReadLater::save(std::string link, bool showsLink, bool alwaysAsks) {
    if (!alwaysAsks && !choosesTags()) {
        save(std::move(link), std::vector<std::string>{});
        return;
    }
    auto shown = showsLink ? std::optional<std::string>(link) : std::nullopt;
    chooseTags(std::move(shown), [link](std::vector<std::string> names) { save(link, std::move(names)); });
}

void ServiceReadLater::saveItem(std::string itemId) {
    if (!choosesTags()) {
        saveItem(std::move(itemId), std::vector<std::string>{});
        return;
    }
    chooseTags(std::nullopt, [itemId](std::vector<std::string> names) { saveItem(itemId, std::move(names)); });
}

void ServiceReadLater::save(std::string link, std::vector<std::string> tags) {
    performOnWriter(true, [link = std::move(link), tags = std::move(tags)](Database& database) {
        storeLink(link, tags, database);
    });
}

void ServiceReadLater::saveItem(std::string itemId, std::vector<std::string> tags) {
    performOnWriter(true, [itemId = std::move(itemId), tags = std::move(tags)](Database& database) {
        storeItem(itemId, tags, database);
    });
}

void ServiceReadLater::storeLink(const std::string& link, const std::vector<std::string>& tags, Database& database) {
    if (auto connector = readLaterConnector())
        connector->addLink(link, tags, database);
}

void ServiceReadLater::storeItem(const std::string& itemId, const std::vector<std::string>& tags, Database& database) {
    auto connector = readLaterConnector();
    auto item = connector ? database.object<Item>(itemId) : nullptr;
    if (item)
        connector->addItem(*item, tags, database);
}

std::optional<ServiceReadLater::SavedSite>
ServiceReadLater::listSite(const std::shared_ptr<User>& user, const std::string& hostKey,
                           const std::function<void(Stream& row, Feed& feed)>& name, Database& database) {
    auto row = Streamable::fetchOrCreate<Feed>(user, RLStream::recordName(hostKey), true, database);
    auto feed = row ? std::dynamic_pointer_cast<Feed>(row->representedObject()) : nullptr;
    if (!feed)
        return std::nullopt;
    SavedSite site{row, feed, !row->isManaged() || !row->listed()};
    if (site.isNew) {
        name(*row, *feed);
        row->setListed(true);
    }
    if (!row->isManaged() && !feed->isManaged() && (!database.add(feed) || !database.add(row)))
        return std::nullopt;
    return site;
}

void ServiceReadLater::keepSaved(const std::shared_ptr<Item>& item, const SavedSite& site,
                                 const std::vector<std::string>& tags, const std::shared_ptr<User>& user,
                                 platform::UserInfo announcement, Database& database) {
    if (!tags.empty())
        setTags(tags, item, true, user, database);
    if (site.isNew)
        recordStreamAdded(*site.row, database);
    recordItemAdded(*item, database);
    mergeSharedTags(*item);

    // What reads the store, or tells others to, waits for the commit: a block posted from inside the transaction
    // runs after it.
    performOnWriter(false, [weak = weakReadLater(), itemId = item->id(), icon = site.row->link(),
                            announcement = std::move(announcement)](Database&) mutable {
        if (auto self = weak.lock()) {
            self->startEditSync();
            self->downloadPages({itemId});
        }
        if (icon && !icon->empty())
            SyncEnvironment::current().fetchIcon(*icon);
        postDidShare(std::string(kSharingServiceIdentifier), std::move(announcement));
    });
}

void ServiceReadLater::addLink(const std::string& link, const std::vector<std::string>& tags, Database& database) {
    auto user = database.object<User>(userid());
    const auto url = user ? webLink(link) : std::nullopt;
    if (!url)
        return;
    const platform::UserInfo announcement{{"url", link}};
    const auto extId = RLItem::recordName(link);
    if (Item::object(user, nullptr, extId, false, database)) {
        postDidShare(std::string(kSharingServiceIdentifier), announcement);
        return;
    }
    const auto hostKey = RLStream::hostKey(url->host());
    const auto scheme = url->scheme().empty() ? std::string("http") : url->scheme();
    auto site = listSite(
        user, hostKey,
        [&](Stream& row, Feed&) {
            row.setTitle(hostKey);
            row.setLink(scheme + "://" + hostKey);
        },
        database);
    auto item = site ? Item::object(user, site->feed, extId, true, database) : nullptr;
    if (!item) {
        postDidShare(std::string(kSharingServiceIdentifier), announcement);
        return;
    }
    item->setLink(link);
    item->setHtmlContent(RLItem::kPlaceholder);
    item->setSummary(notDownloadedSummary());
    item->setUnread(1, platform::secondsSince1970(), true);
    if (!item->isManaged())
        Item::insertSorted(item, Items::shared(database)->descending());
    keepSaved(item, *site, tags, user, announcement, database);
}

void ServiceReadLater::addItem(Item& source, const std::vector<std::string>& tags, Database& database) {
    auto user = database.object<User>(userid());
    auto sourceFeed = user ? source.feed() : nullptr;
    auto sourceRow = sourceFeed ? database.object<Stream>(sourceFeed->id()) : nullptr;
    const auto link = source.link();
    if (!sourceRow || !link || !webLink(*link))
        return;
    const platform::UserInfo announcement{{"url", *link}, {"itemId", source.id()}};
    const auto extId = RLItem::recordName(*link);
    if (Item::object(user, nullptr, extId, false, database)) {
        postDidShare(std::string(kSharingServiceIdentifier), announcement);
        return;
    }
    // The source site's address may hold a path as well as a host; only one trailing "/" goes.
    auto hostKey = removingSchemeAndWWW(sourceRow->link().value_or(sourceFeed->url().value_or(sourceRow->extId())));
    if (hostKey.ends_with('/'))
        hostKey.pop_back();
    auto site = listSite(
        user, hostKey,
        [&](Stream& row, Feed& feed) {
            sourceRow->copyTitleAndLink(row);
            feed.setUrl(sourceFeed->url());
        },
        database);
    auto item = site ? Item::object(user, site->feed, extId, true, database) : nullptr;
    if (!item) {
        postDidShare(std::string(kSharingServiceIdentifier), announcement);
        return;
    }
    source.copyContent(*item, platform::secondsSince1970());
    if (!item->isManaged())
        Item::insertSorted(item, Items::shared(database)->descending());
    item->setUnread(1, std::nullopt, true);
    keepSaved(item, *site, tags, user, announcement, database);
}

} // namespace tarvel::services
