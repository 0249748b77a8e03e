#pragma once

#include <memory>

#include "platform/ui/Layer.h"

namespace tarvel::ui {

// A layer that keeps its sublayers in 3-D instead of flattening them into its plane (a cube's faces share its
// space). It shows nothing of its own, so only its sublayers can be hit.
class TransformLayer : public Layer {
public:
    static std::shared_ptr<TransformLayer> create();

    bool flattensSublayers() const override { return false; }
    bool containsPoint(Point /*point*/) const override { return false; }
};

} // namespace tarvel::ui
