#pragma once

#include <memory>

#include "article/AnimationDirection.h"
#include "article/ArticleViewer.h"
#include "corekit/base/CoreLayer.h"
#include "platform/ui/ShapeLayer.h"

namespace tarvel {

// The indicator in the gap that a pull past either end of the article opens: a line that grows with the pull and,
// at the threshold, springs into a chevron pointing away from the content. It lives in the scroll view's layer
// above the content, hidden at rest, with its shape centred on the edge that touches the content. Thread: main.
class ArticleViewer::PullView final : public corekit::CoreLayer {
public:
    class PullShape;
    // The raw values are the reverse of AnimationDirection's: convert with the functions below, never by value.
    enum class Direction : int { previous = 0, next = 1 };
    static AnimationDirection animationDirection(Direction direction);
    static Direction direction(AnimationDirection direction);

    static std::shared_ptr<PullView> create();
    PullView();

    const std::shared_ptr<PullShape>& shapeLayer() const { return m_shapeLayer; }
    Direction direction() const { return m_direction; }
    // Moves the shape to the edge that touches the content and strokes it in the face's text colour.
    void setDirection(Direction direction);
    double drag() const { return m_drag; }
    // The pull as a share of the threshold, kept at 1 at most. Reaching 1 during a drag of a shown indicator ticks
    // once; the shape springs to the value, or past it into the chevron at 1.
    void setDrag(double drag);
    bool isTracking() const { return m_isTracking; }
    void setTracking(bool tracking) { m_isTracking = tracking; }

    // Hiding first puts the shape back to nothing, so the next pull grows its line from the start.
    void setHidden(bool hidden) override;
    void setFrame(ui::Rect frame) override;
    void setContentsScale(double scale) override;
    void faceDidChange();

private:
    void placeShapeVertically();
    void layoutSublayers();

    std::shared_ptr<PullShape> m_shapeLayer;
    Direction m_direction = Direction::previous;
    double m_drag = 0;
    bool m_isTracking = false;
};

// The indicator's stroke. Its alpha, as the animation engine reads and writes it, is the drag value: springing the
// alpha bends the line into the chevron, whose opacity, width and arms all follow the drag.
class ArticleViewer::PullView::PullShape final : public ui::ShapeLayer {
public:
    static constexpr double kArmWidth = 10;  // half the line's width at the threshold
    static constexpr double kArmHeight = 18; // how far the arms bend per unit of drag past 1
    static constexpr double kLineWidth = 1;  // the stroke is 2 to 4 of these

    static std::shared_ptr<PullShape> create();
    PullShape();

    Direction direction() const { return m_direction; }
    void setDirection(Direction direction);
    double drag() const { return m_drag; }
    void setDrag(double drag);

    double alpha() const override { return m_drag; }
    void setAlpha(double alpha) override { setDrag(alpha); }

    // Stops the drag's spring where it stands.
    void cancelDragSpring();

private:
    void redraw();

    Direction m_direction = Direction::next;
    double m_drag = 0;
};

} // namespace tarvel
