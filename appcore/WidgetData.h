#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "appcore/WidgetCenter.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/support/Result.h"

namespace tarvel {

class Item;
class Stream;

namespace platform {
class Database;
} // namespace platform

namespace app {

// What the widgets and the intents extension read from the group suite, written by the application: the accounts
// ("widget-users"), the rows a widget can be set to ("widget-streams"), each account's newest unread articles
// ("widget-user-<id>") and those of every row a widget shows ("widget-stream-items"). Exports follow every sync
// step, activation changes and an article opened by id; each one reads the store on the writer and replaces the
// keys in one change of the suite, so a reader never sees half of an export. Thread: update() any; the rest as
// marked.
class WidgetData final {
public:
    static constexpr std::size_t kItemsPerList = 5; // the newest few unread articles per account and per row

    WidgetData() = delete;

    // Returns at once: asks the widget centre for the configurations, exports on the writer and reloads the widgets
    // from main. `done` (for tests) runs on main once the activity has ended, whether anything was written or not.
    static void update(std::function<void()> done = {});
    // The configuration query's answer (on its thread): a failure stops the export and keeps the last one's data;
    // otherwise the rows the widgets show replace the last list and `then` runs.
    static void collectConfiguredStreams(const Result<std::vector<WidgetInfo>>& configurations,
                                         const std::function<void()>& then);
    // The rows of the last successful query, duplicates and all.
    static std::vector<std::string> configuredStreamIds();

    // Writer, outside a transaction: every key of one export, and the removal of the "widget-user-" keys of
    // accounts this export left out (deleted, sharing-only), in one change of the suite.
    static void write(platform::Database& database);
    // The keys and values of one export as read from the database; write() stores them.
    static platform::PropertyValue::Dictionary collect(platform::Database& database,
                                                       const std::vector<std::string>& configuredStreamIds);

    static platform::PropertyValue::Dictionary streamRecord(const Stream& stream);
    // On the connection's thread; the feed's title comes from its sidebar row.
    static platform::PropertyValue::Dictionary itemRecord(const Item& item, platform::Database& database);

    static void reloadTimelines();

    static void resetForTesting(); // no configured rows
};

} // namespace app
} // namespace tarvel
