#pragma once

#include "feeds/FileChooser.h"

namespace tarvel::app {

// The desktop's own open and save dialogs (the portal's when there is one), modal over the active window. Only a
// file with a local path is handed on. Thread: main.
class FilePanels final : public FileChooser {
public:
    void chooseFileToOpen(const Options& options, Handler handler) override;
    void chooseFileToSave(const Options& options, Handler handler) override;
};

} // namespace tarvel::app
