#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corekit/tables/CoreTableViewTypes.h"

namespace tarvel::corekit::tables {

class CoreTableView;
class CoreTableViewCell;

// What a table learns its contents from. The two counts-and-cells operations are required; each optional one
// answers nothing ("does not respond") by default, and the table then uses the default named beside it. Sections are
// signed, rows are packed index paths. Thread: main.
class CoreTableViewDataSource {
public:
    virtual ~CoreTableViewDataSource() = default;

    // Asked once per count snapshot, for every section in order.
    virtual std::int64_t numberOfRowsInSection(CoreTableView& table, std::int64_t section) = 0;
    virtual std::shared_ptr<CoreTableViewCell> cellForRowAt(CoreTableView& table, IndexPath indexPath) = 0;

    // Absent: the table has no sections.
    virtual std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) { return std::nullopt; }
    // The table never asks the next four; they complete the protocol for list controllers.
    virtual std::optional<std::optional<std::string>> titleForHeaderInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    virtual std::optional<std::optional<std::string>> titleForFooterInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    virtual std::optional<bool> canMoveRowAt(CoreTableView&, IndexPath) { return std::nullopt; }
    virtual bool moveRowAt(CoreTableView&, IndexPath /*from*/, IndexPath /*to*/) { return false; }
};

} // namespace tarvel::corekit::tables
