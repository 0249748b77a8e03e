// Local changes of a syncing account recorded as pending edits, which the next edit phase sends.
#include <mutex>

#include "platform/objectdb/Database.h"
#include "store/ConnectorHooks.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel {

using platform::Database;

void ServiceConnector::installAccountConnectors() {
    static std::once_flag s_installed;
    std::call_once(s_installed, [] {
        AccountConnector::install(
            [](const User& user) -> std::shared_ptr<AccountConnector> { return userConnector(user); });
        // Without it no list could ever mark all its articles read.
        auto hooks = ConnectorHooks::current();
        hooks.canMarkAsRead = [](const User& user) {
            auto connector = userConnector(user);
            return connector && connector->canMarkAsRead();
        };
        hooks.accountRemoved = [](std::string_view userId) { ServiceConnector::forget(userId); };
        hooks.lastSyncError = [](const User& user) -> std::optional<Error> {
            auto connector = userConnector(user);
            return connector ? connector->lastSyncError() : std::nullopt;
        };
        ConnectorHooks::install(std::move(hooks));
    });
}

void ServiceConnector::startEditSync() {
    m_syncer->start(false); // from the writer too: the run posts its start to main
}

void ServiceConnector::recordReadEdits(const std::vector<std::shared_ptr<Item>>& items,
                                       const std::optional<std::string>&, Database& database) {
    if (isLocal() || items.empty())
        return;
    if (auto user = database.object<User>(m_userid))
        Edit::recordReadEdits(database, user, items);
}

void ServiceConnector::recordUnreadEdit(Item& item, std::int64_t unread, Database& database) {
    if (!isLocal())
        Edit::record(database, item, Edit::unreadAction(unread));
}

void ServiceConnector::recordStarredEdit(Item& item, std::int64_t starred, Database& database) {
    if (!isLocal())
        Edit::record(database, item, Edit::starredAction(starred));
}

void ServiceConnector::recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created,
                                      const std::vector<std::shared_ptr<Tag>>& added,
                                      const std::vector<std::shared_ptr<Tag>>& removed, Database& database) {
    if (isLocal())
        return;
    if (auto user = item.user())
        Edit::record(database, user, Edit::Action::tagsChanged,
                     Edit::TagData::make(item, created.get(), added, removed).json());
}

void ServiceConnector::recordItemAdded(Item& item, Database& database) {
    if (!isLocal())
        Edit::record(database, item, Edit::Action::itemAdded);
}

void ServiceConnector::recordItemDeleted(Item& item, Database& database) {
    if (!isLocal())
        Edit::record(database, item, Edit::Action::itemDeleted);
}

void ServiceConnector::recordItemContentChanged(Item& item, Database& database) {
    if (!isLocal())
        Edit::record(database, item, Edit::Action::itemContentChanged);
}

void ServiceConnector::recordStreamAdded(Stream& stream, Database& database) {
    if (!isLocal())
        Edit::record(database, stream, Edit::Action::streamAdded);
}

void ServiceConnector::recordStreamChanged(Stream& stream, Database& database) {
    if (!isLocal())
        Edit::record(database, stream, Edit::Action::streamChanged);
}

} // namespace tarvel
