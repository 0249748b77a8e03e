#pragma once

#include <filesystem>

#include "platform/support/Result.h"

namespace tarvel::platform {

// Where the program keeps its files. TARVEL_HOME, when set, moves all three below one folder (config/tarvel,
// data/Tarvel, cache/Tarvel), so that a test or a second copy of the program touches nothing of the user's. Otherwise
// the XDG folders apply. The environment is read at every call; nothing is created but by makeUserCacheDirectory.
// Thread: any.
class Paths final {
public:
    static std::filesystem::path configDirectory();             // $XDG_CONFIG_HOME/tarvel: the settings files
    static std::filesystem::path applicationSupportDirectory(); // $XDG_DATA_HOME/Tarvel: the database, backups
    static std::filesystem::path cachesDirectory();             // $XDG_CACHE_HOME/Tarvel: what may be lost
    // A file the program ships in its data folder (share/tarvel/<relative>): the installed copy, or for a program
    // run from the build tree the source tree's (data/<relative>), so a build shows what an install would.
    static std::filesystem::path shippedFile(const std::filesystem::path& relative);
    static std::filesystem::path runningProgram(); // the running program's own file, links resolved
    // The user's cache folder ($XDG_CACHE_HOME, else ~/.cache, whatever TARVEL_HOME says), made with its missing
    // parents (owner only) when it is not there: the GL driver keeps its compiled shaders below it but makes only its
    // own folder, so in a home without one every start compiled the toolkit's shaders again. The folder, or why not.
    [[nodiscard]] static Result<std::filesystem::path> makeUserCacheDirectory();
};

} // namespace tarvel::platform
