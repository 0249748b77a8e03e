#pragma once

#include "preferences/PrefPaneViewController.h"

namespace tarvel::prefs {

// The Animations pane: the springs' speed and the two motions that can be turned off. The animation engine reads
// these settings each time an animation starts, so the pane writes them and announces nothing. Thread: main.
class PrefAnimationsViewController final : public PrefPaneViewController {
public:
    PrefAnimationsViewController();

protected:
    void addRows() override;
};

} // namespace tarvel::prefs
