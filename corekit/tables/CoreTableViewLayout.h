#pragma once

namespace tarvel::corekit::tables {

// The table's geometry and the placing of its visible views. Its row geometry is a `Cache`; an `Updater` maps the
// rows of one change between the old and the new data.
class CoreTableViewLayout {
public:
    class Cache;
    class Updater;
};

} // namespace tarvel::corekit::tables
