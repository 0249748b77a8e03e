#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/Result.h"

namespace tarvel {

// Asks the user for a file to open or to save to; the interface toolkit's file panels implement it, tests a double.
// A chooser answers only with files on this computer: a location without a local path is never handed on. The
// handler runs once, on main, with nothing when the user cancelled. Thread: main.
class FileChooser {
public:
    struct Options {
        std::vector<std::string> allowedFileTypes; // extensions without the dot: "opml", "xml"
        bool allowsOtherFileTypes = false;
        std::string suggestedName; // the name field of a save panel, extension included; unused when opening
        std::string title;         // the panel's window title; empty for the chooser's own "Open File"/"Save File"
    };
    using Handler = std::function<void(std::optional<std::filesystem::path> path)>;

    virtual ~FileChooser() = default;
    virtual void chooseFileToOpen(const Options& options, Handler handler) = 0;
    virtual void chooseFileToSave(const Options& options, Handler handler) = 0;
};

// The save flow of the exports: asks for the file, then writes `bytes` there atomically. The completion gets true
// once the file is written, false when the user cancelled, or the write's error (the previous file then stays as it
// was). Thread: main.
using SaveCompletion = std::function<void(Result<bool> saved)>;
void saveWithChooser(FileChooser& chooser, const FileChooser::Options& options, std::string bytes,
                     SaveCompletion completion);

} // namespace tarvel
