#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/objectdb/Database.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/SharedDefaults.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/SyncEnvironment.h"

namespace tarvel::services {

using platform::Database;
using platform::Field;

void ServiceReadLater::clean(bool success) {
    performOnWriter(true, [weak = weakReadLater(), success](Database& database) { cleanUp(weak, success, database); });
}

void ServiceReadLater::cleanUp(const std::weak_ptr<ServiceReadLater>& weak, bool success, Database& database) {
    // The run ends only once what this step wrote is committed: a block posted from inside the transaction runs
    // after it. It ends also when the account went from the store, or the run would answer "Already syncing." for
    // ever after.
    performOnWriter(false, [weak](Database&) {
        if (auto self = weak.lock())
            self->cleanDidFinish();
    });
    auto self = weak.lock();
    auto user = self ? database.object<User>(self->userid()) : nullptr;
    if (!user)
        return;
    self.reset();

    if (success)
        user->didSync();

    // The sidebar shows exactly the sites that hold articles; the tag names come from the same walk.
    std::set<std::string> feedIds;
    std::set<std::string> tagNames;
    for (const auto& item : user->sortedItems().objects()) {
        if (auto feed = item->feed())
            feedIds.insert(feed->id());
        for (auto& name : RLItem::tagNames(*item))
            tagNames.insert(std::move(name));
    }
    auto sites = database.query<Stream>().filter(Field(Stream::Properties::user) == *user &&
                                                 Field(Stream::Properties::representedObjectType) == "Feed");
    for (const auto& row : sites.objects()) {
        auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
        if (!feed)
            continue;
        const bool holdsArticles = feedIds.count(feed->id()) > 0;
        if (row->listed() != holdsArticles)
            row->setListed(holdsArticles);
    }

    std::vector<std::string> icons;
    for (const auto& row : Store::listedStreamsOfType(*user, "Feed", database).objects()) {
        if (auto link = row->link(); link && !link->empty())
            icons.push_back(*link);
    }
    const auto environment = SyncEnvironment::current();
    for (const auto& link : icons)
        environment.fetchIcon(link);

    for (const auto& row : Store::listedStreamsOfType(*user, "Tag", database).objects()) {
        auto tag = std::dynamic_pointer_cast<Tag>(row->representedObject());
        if (!tag || tag->ascending().isEmpty())
            row->setListed(false);
    }

    saveReadLaterTags(std::vector<std::string>(tagNames.begin(), tagNames.end()));
}

} // namespace tarvel::services
