#pragma once

#include <string>
#include <vector>

#include "preferences/PrefPaneViewController.h"

namespace tarvel::prefs {

// The Actions and Sharing pane: for every sharing service the program offers for a link, a shortcut row with the
// service's icon and name and a "Show in toolbar" switch, then a reset that clears every service shortcut. The
// switches share one set of toolbar services, taken when the rows are built and written whole on every change.
// Thread: main.
class PrefSharingViewController final : public PrefPaneViewController {
public:
    PrefSharingViewController();

    std::vector<std::string> navigationBarItemIdentifiers() const override {
        return {"dummy1", titleIdentifier(), "dummy2"};
    }
    // Service shortcuts are made without a combination, so this clears them all.
    void resetShortcuts();

protected:
    void addRows() override;
};

} // namespace tarvel::prefs
