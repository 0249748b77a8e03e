#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "corekit/controls/CoreButton.h"
#include "platform/ui/Path.h"
#include "platform/ui/ShapeLayer.h"

namespace tarvel::corekit {

// A button whose face is a vector shape stroked in the face's button colour for its state. The shape morphs
// between a normal pose (1) and a selected pose (2) with a spring; the morph parameter is the shape layer's alpha,
// so the spring animator drives it like any opacity. Thread: main.
class CoreShapeButton : public CoreButton {
public:
    class ShapeLayer;

    static std::shared_ptr<CoreShapeButton> create();
    CoreShapeButton();

    ui::Path path; // for the owner; the button does not read it
    const std::shared_ptr<ShapeLayer>& shapeLayer() const { return m_shapeLayer; }
    double stiffness = 150;
    double dampingAdjustment = 1.0;    // times 2·√stiffness gives the dampiness
    std::optional<ui::Size> shapeSize; // none: the bounds' width by the drawing height
    bool animationsDisabled = false;   // while set, state changes jump to the pose

    void setSelected(bool on) override;
    void setHighlighted(bool on) override;
    void setEnabled(bool enabled) override;
    // Lays out, colours and poses the shape; the button's own drawing is not asked for.
    void setNeedsDisplay() override;
    void setFrame(ui::Rect frame) override;
    void layout() override;
    void viewDidChangeBackingProperties() override;

    virtual void layoutShapeLayer();
    virtual void updateShape();
    virtual void updateShape(bool animated);
    virtual void updateShapeColor();

protected:
    bool hasBeenShown() const;

private:
    std::shared_ptr<ShapeLayer> m_shapeLayer;
};

// The shape layer: its alpha is the morph parameter (-1 until first shown). Setting it calls the handler when one
// is set, else rotates the base path by (value − 1) × rotate about the centre of the bounds.
class CoreShapeButton::ShapeLayer final : public ui::ShapeLayer {
public:
    std::optional<double> rotate;
    std::optional<ui::Path> basePath;
    std::function<void(ShapeLayer&)> handler;

    double alpha() const override { return m_state; }
    void setAlpha(double value) override;

private:
    double m_state = -1;
};

// The path turned by an angle about a centre.
ui::Path rotatedPath(const ui::Path& path, double angle, ui::Point centre);

} // namespace tarvel::corekit
