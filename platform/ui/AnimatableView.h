#pragma once

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::ui {

// What the spring animator reads and writes on a layer, a view or a window: where each value really lives is the
// adopter's business (a layer-backed view animates its layer, a window has no transforms). Thread: main.
class AnimatableView {
public:
    virtual ~AnimatableView() = default;

    // The object whose values seed an animator and start an action; none means this object itself.
    virtual std::shared_ptr<AnimatableView> backingView() = 0;
    // The same object without taking a reference, for the writes of every animation step: it lives as long as this
    // object keeps it.
    virtual AnimatableView* backingObject() = 0;
    virtual Point center() const = 0; // the mid point of the frame
    virtual void setCenter(Point center) = 0;
    virtual Rect frame() const = 0; // in the parent's coordinates
    virtual void setFrame(Rect frame) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual Transform3D transform3D() const = 0;
    virtual void setTransform3D(const Transform3D& transform) = 0;
    virtual Transform3D sublayerTransform3D() const = 0;
    virtual void setSublayerTransform3D(const Transform3D& transform) = 0;
    virtual double screenScale() const = 0; // the backing scale of the screen the object is shown on

protected:
    AnimatableView() = default;
    AnimatableView(const AnimatableView&) = default;
    AnimatableView& operator=(const AnimatableView&) = default;
};

// The coordinate aligned down to the device pixel grid of the object's screen.
double pixelFloor(const AnimatableView& view, double value);

} // namespace tarvel::ui
