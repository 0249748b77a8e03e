#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/objectdb/Database.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Item.h"
#include "store/SharedDefaults.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel::services {

using platform::Database;

void ServiceReadLater::setTags(const std::vector<std::string>& names, const std::shared_ptr<Item>& item,
                               bool updateSharedList, const std::shared_ptr<User>& user, Database& database) {
    const auto namesNow = RLItem::tagNames(*item);
    const std::set<std::string> current(namesNow.begin(), namesNow.end());
    const std::set<std::string> wanted(names.begin(), names.end());
    if (current == wanted)
        return;
    for (const auto& name : wanted) {
        if (current.count(name))
            continue;
        auto stream = Streamable::fetchOrCreate<Tag>(user, name, true, database);
        auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
        if (!tag)
            continue; // a row of this id that stands for something else
        if (!tag->isManaged() && !database.add(tag))
            continue;
        if (!stream->isManaged()) {
            stream->setTitle(name);
            if (!database.add(stream))
                continue;
        }
        tag->add(item, true);
        stream->setListed(true);
    }
    for (const auto& name : current) {
        if (wanted.count(name))
            continue;
        auto stream = Streamable::fetchOrCreate<Tag>(user, name, false, database);
        auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
        if (!tag)
            continue;
        tag->remove(item, true);
        stream->setListed(!tag->ascending().isEmpty());
    }
    if (updateSharedList)
        mergeSharedTags(*item);
}

void ServiceReadLater::mergeSharedTags(const Item& item) {
    const auto names = RLItem::tagNames(item);
    if (!names.empty())
        mergeReadLaterTags(names);
}

void ServiceReadLater::recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created,
                                      const std::vector<std::shared_ptr<Tag>>& added,
                                      const std::vector<std::shared_ptr<Tag>>& removed, Database& database) {
    ServiceConnector::recordTagsEdit(item, created, added, removed, database);
    mergeSharedTags(item);
}

} // namespace tarvel::services
