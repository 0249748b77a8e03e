#include "corekit/tables/CoreTableViewCell.h"

#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::tables {

namespace {
// TODO(spacing): read the interface's standard spacing once the setting exists; 10 is its default.
constexpr double kStandardSpacing = 10;
} // namespace

ui::EdgeInsets CoreTableViewCell::defaultContentInsets() {
    if (platform::UserDefaults::standard()->boolValue("appearance.classic"))
        return {7, 15, 7, 15};
    return {7, kStandardSpacing + 10, 7, kStandardSpacing + 10};
}

} // namespace tarvel::corekit::tables
