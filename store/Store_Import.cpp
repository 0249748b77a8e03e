#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Backup.h"

namespace tarvel {
namespace {

using platform::Database;

constexpr std::size_t kSummaryCharacters = 280; // as the connectors summarise fetched articles

// The feed of the record with its row, both stored; nothing when the record's row stands for something else or the
// pair cannot be added.
std::shared_ptr<Feed> importFeed(const std::shared_ptr<User>& user, const User::FeedBackup& record,
                                 Database& database) {
    auto row = Streamable::fetchOrCreate<Feed>(user, record.extId, true, database);
    auto feed = row ? std::dynamic_pointer_cast<Feed>(row->representedObject()) : nullptr;
    if (!feed)
        return nullptr;
    row->setTitle(record.title);
    row->setLink(record.link);
    row->setListed(record.listed);
    feed->setUrl(record.url);
    feed->setReader(record.reader.value_or(false));
    if (!row->isManaged() && !feed->isManaged()) {
        // The feed first, as the row points to it. A leftover feed without its row refuses the add.
        if (!database.add(feed) || !database.add(row))
            return nullptr;
    }
    // The refresh keeps a listed row's title while this is 1.
    row->setInteger(record.override_title, "override_title");
    return feed;
}

// The local folders the listed feeds go into, each filed once when every feed has been imported: a folder keeps the
// feeds it holds and takes the new ones after them, in import order.
class Filing {
public:
    void add(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed, const std::string& name,
             Database& database) {
        auto [entry, isNew] = m_folders.try_emplace(name);
        auto& folder = entry->second;
        if (isNew) {
            m_order.push_back(name);
            auto row = database.object<Stream>(Streamable::identifier(user->id(), "Folder", name));
            if (auto stored = row ? std::dynamic_pointer_cast<Folder>(row->representedObject()) : nullptr) {
                folder.members = stored->feeds().objects();
                for (const auto& member : folder.members)
                    folder.ids.insert(member->id());
            } else {
                folder.changed = true; // made by the upsert, with its row
            }
        }
        if (!folder.ids.insert(feed->id()).second)
            return;
        folder.members.push_back(feed);
        folder.changed = true;
    }
    void file(const std::shared_ptr<User>& user, Database& database) {
        for (const auto& name : m_order)
            if (const auto& folder = m_folders.at(name); folder.changed)
                Store::upsertFolder(name, name, folder.members, user, database);
    }

private:
    struct Members {
        std::vector<std::shared_ptr<Feed>> members;
        std::set<std::string> ids;
        bool changed = false;
    };
    std::map<std::string, Members> m_folders;
    std::vector<std::string> m_order; // as first named
};

void importStarredItem(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed,
                       const User::ItemBackup& record, Database& database) {
    auto item = Item::object(user, feed, record.extId, true, database);
    if (!item)
        return;
    const bool stored = item->isManaged();
    auto html = HTMLContent::create(record.content);
    item->setContent(html->text());
    item->setHtmlContent(record.content);
    item->setSummary(platform::abbreviatedText(html->text(), kSummaryCharacters));
    item->setAuthor(record.author);
    item->setLink(record.link);
    item->setThumbnail(record.thumbnail);
    item->setTitle(record.title);
    // A new article takes the export's publication date, which places it in the date-ordered lists; a stored one
    // keeps its own, since moving it would leave those lists out of order.
    item->setUnread(0, stored ? std::nullopt : std::optional<double>(record.published), false);
    item->setStarred(1, false, std::floor(platform::secondsSince1970()));
    if (!stored)
        Item::insertSorted(item,
                           Items::shared(database)->descending()); // stores it; ascending reads the same list backwards
}

} // namespace

void Store::importStreamsBackup(const std::shared_ptr<User>& user, const std::vector<User::FeedBackup>& feeds,
                                const std::vector<User::ItemBackup>& starredItems, Database& database) {
    // Whatever of the export is stored already is asked for together, not row by row.
    std::vector<std::string> rowIds, itemIds;
    for (const auto& record : feeds)
        rowIds.push_back(Streamable::identifier(user->id(), "Feed", record.extId));
    database.prefetch<Stream>(rowIds);
    database.prefetch<Feed>(rowIds);
    for (const auto& record : starredItems)
        itemIds.push_back(Item::identifier(user->id(), record.extId));
    database.prefetch<Item>(itemIds);

    std::map<std::string, std::shared_ptr<Feed>> imported; // by the export's feed extId; a later record wins
    Filing filing;
    for (const auto& record : feeds) {
        auto feed = importFeed(user, record, database);
        if (!feed)
            continue;
        imported[record.extId] = feed;
        if (!record.listed)
            continue;
        for (const auto& name : record.folders)
            filing.add(user, feed, name, database);
    }
    filing.file(user, database);
    for (const auto& record : starredItems) {
        if (auto found = imported.find(record.feed); found != imported.end())
            importStarredItem(user, found->second, record, database);
    }
}

} // namespace tarvel
