#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/State.h"
#include "store/Stream_Object.h"
#include "store/User_Defaults.h"

namespace tarvel::platform {
class Database;
} // namespace tarvel::platform

namespace tarvel::lists {

// The rows of one subscriptions column: the first section (the account's or the folder's own rows) has no header,
// every later one starts with its header row (type -1).
using Tree = std::vector<std::vector<Stream::Object>>;

// Everything one build of a column's tree reads besides the database itself.
struct SourceInputs {
    platform::Database* database = nullptr;       // the calling thread's connection, which the streams belong to
    std::vector<std::shared_ptr<Stream>> streams; // the column's listed streams (columnStreams), in query order
    std::string userId;
    std::shared_ptr<User::Defaults> userDefaults; // "subscriptions.sort"
    std::optional<std::string> folderId;          // a folder column's folder
    std::optional<Stream::Object> selectedStream;
    std::int64_t stateFilter = kFilterAll;
    std::int64_t folderLayout = 0; // "app.folder-layout": 0 opens expanded folders in place
};

struct SourceTree {
    Tree sections;
    // Whether a listed stream holds a "request-error", shown or not; absent when the account is unknown.
    std::optional<bool> hasRequestErrors;
};

// The whole tree of a column. Reads the database through inputs.database inside one read transaction and changes
// nothing. An account the database does not know gives one empty section. Thread: the database's.
SourceTree buildSections(const SourceInputs& inputs);

// Title order (the user's locale, case-insensitive, digit runs by value), or with sort 3 the stored unread count
// (starred under filter 1) from high to low, titles breaking ties; stable. Thread: the streams' database's.
std::vector<std::shared_ptr<Stream>> sortStreams(std::vector<std::shared_ptr<Stream>> streams, std::int64_t sort,
                                                 std::int64_t stateFilter);

// The results a column lists: in a folder column whose folder exists, only the feeds in that folder; else all.
std::vector<std::shared_ptr<Stream>> columnStreams(std::vector<std::shared_ptr<Stream>> results,
                                                   const std::optional<std::string>& folderId,
                                                   platform::Database& database);

// The row is the selected one, or the folder the selected row lies in.
bool isSelectedOrSelectionParent(const Stream::Object& row, const std::optional<Stream::Object>& selected);

} // namespace tarvel::lists
