/*
 * Turns view events into layout passes of the navigation controller: a new size or window makes
 * the view ask its controller for one, and a separator drag runs one directly on the layout. A
 * press obtains a drag object, each move feeds it positions and writes the resulting width to a
 * column, and the release drops it. The layers and wrappers here only keep their own geometry and
 * hit testing.
 */
#include "corekit/navigation/CoreNavigationViewController_Views.h"

#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::nav {

using Decoration = CoreNavigationViewController::Decoration;

void CoreNavigationViewController::View::setFrame(ui::Rect frame) {
    // Read before the base stores the new frame. A move that keeps the size leaves the columns as
    // they are.
    const ui::Size old = this->frame().size;
    CoreKitView::setFrame(frame);
    if (frame.size == old)
        return;
    if (auto navigation = navigationViewController(*this))
        navigation->layout();
}

void CoreNavigationViewController::View::viewDidMoveToWindow() {
    CoreKitView::viewDidMoveToWindow();
    // Leaving a window also arrives here, then with no window, and needs no layout.
    if (!window())
        return;
    if (auto navigation = navigationViewController(*this))
        navigation->layout();
}

bool CoreNavigationViewController::View::isUserInteractionEnabled() const {
    auto navigation = navigationViewController(*this);
    // A busy controller overrides the view's own setting; without a controller only the base's
    // answer counts.
    if (navigation && navigation->shouldDisableUserInteraction())
        return false;
    return CoreKitView::isUserInteractionEnabled();
}

CoreNavigationViewController::Wrapper::Wrapper(ui::Rect frame) : CoreKitView(frame) {
    layer()->setMasksToBounds(false);
}

std::shared_ptr<ui::View> CoreNavigationViewController::Wrapper::hitTest(ui::Point point) {
    auto hit = CoreKitView::hitTest(point);
    // Children can still be hit; a hit on the wrapper itself becomes none.
    return hit.get() == this ? nullptr : hit;
}

std::shared_ptr<Decoration::Overlayer> Decoration::Overlayer::create(std::shared_ptr<Shadow> shadowRight) {
    return std::make_shared<Overlayer>(std::move(shadowRight));
}

Decoration::Overlayer::Overlayer(std::shared_ptr<Shadow> shadowRight) : m_shadowRight(std::move(shadowRight)) {
    if (m_shadowRight)
        addSublayer(m_shadowRight);
    setZPosition(12);
    setBackgroundColor(ui::Color::grey(0, 0.1));
    // It starts both hidden and at zero opacity, so showing it takes a change to each.
    setHidden(true);
    setOpacity(0);
    setMasksToBounds(true);
}

void Decoration::Overlayer::setFrame(ui::Rect frame) {
    CoreLayer::setFrame(frame);
    // The shadow lies inside the right edge, since this layer clips: at width 300 it spans x 290
    // to 300. The bounds are read after the base has taken the new frame.
    if (m_shadowRight) {
        constexpr double kShadowWidth = 10;
        m_shadowRight->setFrame(ui::Rect(bounds().maxX() - kShadowWidth, 0, kShadowWidth, frame.height()));
    }
}

void Decoration::Overlayer::setContentsScale(double scale) {
    CoreLayer::setContentsScale(scale);
    if (m_shadowRight)
        m_shadowRight->setContentsScale(scale);
}

std::shared_ptr<Decoration::Separator> Decoration::Separator::create(std::string id,
                                                                     const std::shared_ptr<Layout>& layout) {
    auto separator = std::make_shared<Separator>(std::move(id), layout);
    // A shared owner exists only once make_shared has returned, so the track is attached here and
    // not in the constructor.
    separator->addSubview(separator->m_track);
    return separator;
}

// The grip spans x -2 to 3 around the line at 0 to 1. The layout is held weakly, so a separator
// does not keep it alive.
Decoration::Separator::Separator(std::string id, const std::shared_ptr<Layout>& layout)
    : CoreKitView(ui::Rect(0, 0, 1, 100)), m_id(std::move(id)), m_layout(layout),
      m_track(std::make_shared<Track>(ui::Rect(-kGripOutset, 0, 1 + 2 * kGripOutset, 100))) {
    layer()->setMasksToBounds(false);
    layer()->setZPosition(13);
    setBackgroundColor(ui::Color::grey(0, 0.15));
    m_track->setAutoresizingMask(ui::View::Autoresizing::heightSizable);
}

Decoration::Separator::~Separator() = default;

std::shared_ptr<ui::View> Decoration::Separator::hitTest(ui::Point point) {
    if (isHidden())
        return nullptr;
    const ui::Rect f = frame();
    const ui::Rect b = bounds();
    // The point comes in the superview's coordinates and the track expects this view's. With the
    // line at x 300, a point at 298.5 becomes -1.5, outside the line but inside the grip.
    return m_track->hitTest({point.x - f.minX() + b.minX(), point.y - f.minY() + b.minY()});
}

void Decoration::Separator::mouseDown(const ui::Event& event) {
    // Dropped before the layout is checked, so a press without a layout leaves no old drag for
    // later moves to continue.
    m_drag.reset();
    auto layout = m_layout.lock();
    if (!layout)
        return;
    m_drag = layout->makeDrag(std::static_pointer_cast<Separator>(shared_from_this()));
    m_pressX = m_lastX = event.locationInWindow.x;
}

void Decoration::Separator::mouseDragged(const ui::Event& event) {
    auto layout = m_layout.lock();
    if (!m_drag || !layout || !window())
        return;
    // Positions, not the events' deltas: the width follows the whole movement since the press.
    m_drag->relative = event.locationInWindow.x - m_lastX;
    // Pressed at 100, moves to 104 and 110 give relative 4 then 6 and absolute 4 then 10. The last
    // position is updated only after the relative step is taken.
    m_drag->absolute = event.locationInWindow.x - m_pressX;
    m_lastX = event.locationInWindow.x;
    const auto width = m_drag->width();
    if (!width)
        return;
    // Implicit animations are off, so the columns follow the pointer at once. The new width is
    // written before the layout pass that is to use it.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    m_drag->resizingController->setWidth(*width);
    layout->layout(true, std::nullopt);
    layout->apply(0);
    layout->finishLayout();
    ui::Transaction::commit();
}

void Decoration::Separator::mouseUp(const ui::Event& /*event*/) {
    m_drag.reset();
}

Decoration::Separator::Track::Track(ui::Rect frame) : CoreKitView(frame) {
    setCursorName("ew-resize");
}

} // namespace tarvel::corekit::nav
