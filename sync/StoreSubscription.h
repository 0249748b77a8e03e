#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

class Feed;
class Folder;
class ServiceConnectorFeed;
class ServiceConnectorFolder;
class Stream;
class User;

// The feed behind the row of this external id. A missing row is made with its feed (unsaved, both, when `create`);
// a stored row whose feed was lost is given a new one at once, since without it every later article and
// subscription of the feed would be dropped. Nothing when the row stands for something else. Writer, inside a write
// transaction.
struct FeedRow {
    std::shared_ptr<Stream> stream;
    std::shared_ptr<Feed> feed;
    bool isNew = false; // neither is stored yet
};
std::optional<FeedRow> feedRow(const std::shared_ptr<User>& user, std::string_view extId, platform::Database& database);

// One subscription record into its Feed and Stream rows: title (when `updateTitle`), listed flag, site link
// (derived from the address when the record has none) and address, each written only when it differs; asks for the
// site's icon every time. The handler sees (is new, row, feed) before new rows are added. Writer, inside the caller's
// write transaction.
using SubscriptionHandler = std::function<void(bool isNew, Stream& stream, Feed& feed)>;
std::shared_ptr<Feed> storeSubscription(const ServiceConnectorFeed& record, bool updateTitle,
                                        const std::shared_ptr<User>& user, platform::Database& database,
                                        const SubscriptionHandler& handler = {});

// Store::upsertFolder for a service's folder record, titled with the service's title. Writer, inside the caller's
// write transaction.
using FolderHandler = std::function<void(bool isNew, Stream& stream, Folder& folder)>;
std::shared_ptr<Folder> upsertFolder(const ServiceConnectorFolder& record,
                                     const std::vector<std::shared_ptr<Feed>>& feeds, const std::shared_ptr<User>& user,
                                     platform::Database& database, const FolderHandler& handler = {});

// The derived link of a record: its link when not empty, else "scheme://host" of its address when that parses with
// both, else the link as given.
std::optional<std::string> derivedLink(const std::optional<std::string>& link, const std::optional<std::string>& url);

} // namespace tarvel
