#pragma once

#include <memory>
#include <optional>

#include "corekit/base/CoreLayer.h"
#include "platform/ui/Color.h"

namespace tarvel::corekit {

// One face of a cube view. The cube pushes its rotation into every face before it lays itself out: the plain face
// ignores it, subclasses may react. Its colour is its background unless a subclass draws the colour itself.
// Thread: main.
class CoreCubeSideLayer : public CoreLayer {
public:
    static std::shared_ptr<CoreCubeSideLayer> create();
    CoreCubeSideLayer();

    virtual double rotation() const { return m_rotation; }
    virtual void setRotation(double rotation) { m_rotation = rotation; }
    virtual std::optional<ui::Color> color() const { return backgroundColor(); }
    virtual void setColor(std::optional<ui::Color> color) { setBackgroundColor(std::move(color)); }

private:
    double m_rotation = 0;
};

} // namespace tarvel::corekit
