#pragma once

#include <memory>

#include "corekit/controls/CoreShapeButton.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"

namespace tarvel {

// The next-article button of the reading pane's toolbar: a downward chevron whose pose is the shape layer's alpha,
// 0 disabled (a flat line), 1 enabled, 2 highlighted (the chevron pushed down by its own height). Changes of the
// enabled or highlighted state morph it on the layer's default spring. Thread: main.
class ButtonNext final : public corekit::CoreShapeButton {
public:
    // The base button with the chevron's path handler installed; the handler holds the button weakly.
    static std::shared_ptr<ButtonNext> create();
    ButtonNext() = default;

    // The pose the state asks for.
    double targetPose() const;
    double pose() const { return shapeLayer()->alpha(); }
    void updateShape(bool animated) override;

    // The chevron of an icon of the given size centred in the bounds, at a pose from 0 to 2.
    static ui::Path chevron(ui::Rect bounds, double iconSize, double pose);
};

} // namespace tarvel
