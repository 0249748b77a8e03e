#pragma once

#include <filesystem>

namespace tarvel::platform {

// Where the program keeps its files. TARVEL_HOME, when set, moves all three below one folder (config/tarvel,
// data/Tarvel, cache/Tarvel), so that a test or a second copy of the program touches nothing of the user's. Otherwise
// the XDG folders apply. The environment is read at every call; nothing is created. Thread: any.
class Paths final {
public:
    static std::filesystem::path configDirectory();             // $XDG_CONFIG_HOME/tarvel: the settings files
    static std::filesystem::path applicationSupportDirectory(); // $XDG_DATA_HOME/Tarvel: the database, backups
    static std::filesystem::path cachesDirectory();             // $XDG_CACHE_HOME/Tarvel: what may be lost
    // A file the program ships in its data folder (share/tarvel/<relative>): the installed copy, or for a program
    // run from the build tree the source tree's (data/<relative>), so a build shows what an install would.
    static std::filesystem::path shippedFile(const std::filesystem::path& relative);
    static std::filesystem::path runningProgram(); // the running program's own file, links resolved
};

} // namespace tarvel::platform
