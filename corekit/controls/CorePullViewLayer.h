#pragma once

#include <memory>

#include "corekit/base/CoreLayer.h"
#include "platform/ui/Path.h"
#include "platform/ui/ShapeLayer.h"

namespace tarvel::corekit {

// The indicator of a list pulled past its end: a stroked bar that grows and fades in with the pull and, once the
// pull reaches its trigger (drag 1), springs into a chevron with a haptic tap. The list adds it to its scroll view's
// layer, sets its frame and direction, and on every scroll change sets isTracking and drag. Thread: main.
class CorePullViewLayer : public CoreLayer {
public:
    // Which edge of the bounds the shape sits on and which side the chevron points to.
    enum class Direction { previous, next };
    class PullShape;

    static std::shared_ptr<CorePullViewLayer> create();
    CorePullViewLayer(); // for create(), which adds the shape

    const std::shared_ptr<PullShape>& shapeLayer() const { return m_shapeLayer; }
    Direction direction() const { return m_direction; }
    void setDirection(Direction direction);
    bool isTracking = false; // the user is still pulling; the owner sets it before each drag

    // The last pull given, at most 1 (no lower bound: owners pass 0 or more). Reaching 1 while tracking and shown
    // taps once and springs the shape on to the full chevron (2); anything else springs it to the value.
    double drag() const { return m_drag; }
    void setDrag(double drag);

    // Hiding stops the shape's spring and empties it, so it shows nothing when shown again.
    void setHidden(bool hidden) override;
    void setFrame(ui::Rect frame) override;
    void setBounds(ui::Rect bounds) override;
    void faceDidChange(); // the owner tells it; the stroke takes the face's text colour

    virtual void updateColors();
    virtual void layoutShape(); // on the top edge for next, the bottom edge for previous

private:
    void layoutSublayers(); // centres the shape horizontally; layers have no layout pass, so bounds changes call it

    std::shared_ptr<PullShape> m_shapeLayer;
    Direction m_direction = Direction::previous;
    double m_drag = 0;
};

// The drawn shape. Its alpha is its drag (0 to 2), so the spring animator's alpha drives the bend: up to 1 a
// straight bar 2·drag·w wide, beyond it the middle moves out twice as fast as the ends into a chevron that points to
// the direction's side. Opacity and line width grow with the drag. Thread: main.
class CorePullViewLayer::PullShape final : public ui::ShapeLayer {
public:
    static std::shared_ptr<PullShape> create();

    Direction direction = Direction::next;
    double w = 10; // half-width of the bar per unit of drag
    double h = 18; // bend of the wings per unit of drag beyond 1
    double l = 1;  // line-width unit

    double drag() const { return m_drag; }
    void setDrag(double drag); // rebuilds the path
    double alpha() const override { return m_drag; }
    void setAlpha(double alpha) override { setDrag(alpha); }

    // The path for a drag in these bounds: (left, wing y), (centre x, tip y), (right, wing y).
    ui::Path pathForDrag(double drag) const;

private:
    double m_drag = 0;
};

} // namespace tarvel::corekit
