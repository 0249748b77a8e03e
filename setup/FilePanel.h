#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "feeds/FileChooser.h"

namespace tarvel::setup {

// The file panels of the desktop (GTK's native chooser, the portal's when there is one), transient for the key
// window: what the OPML import asks when nothing else was installed. Only files with a local path are handed on;
// each panel opens in the folder the last one chose from. Thread: main.
class FilePanel final : public FileChooser {
public:
    void chooseFileToOpen(const Options& options, Handler handler) override;
    void chooseFileToSave(const Options& options, Handler handler) override;

    // The panel's window title: the options' own, else what it does.
    static std::string title(const Options& options, bool opening);
    // Where a panel opens: the folder of the file chosen last in this run, while it exists, else the home folder.
    static std::filesystem::path startFolder();
    static void remember(const std::filesystem::path& chosen); // a chosen file, whose folder the next panel opens in
};

} // namespace tarvel::setup
