#pragma once

#include <memory>

#include "platform/ui/Layer.h"

namespace tarvel::corekit {

// The base of the toolkit's own layers, with continuous corners. Nothing in the tree animates implicitly, so
// `animationsEnabled` only records the intent; motion comes from the spring animator writing properties.
// Thread: main.
class CoreLayer : public ui::Layer {
public:
    static std::shared_ptr<CoreLayer> create();
    CoreLayer();

    bool animationsEnabled = false;
};

} // namespace tarvel::corekit
