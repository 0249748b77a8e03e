/*
 * Paints one segment of a bar and keeps its separator line in step with it. The line is a sibling
 * in the superview, not a child, so changes of frame, window, superview and visibility have to be
 * passed on to it by hand, mostly through layoutLine. Colours flow from the face through
 * updateAppearance into setBackground, which decides what the inner background shows. hitTest
 * reads the collapse state to refuse clicks while the segment is away or leaving.
 */
#include "corekit/navigation/CoreBar_View.h"

#include <algorithm>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreVisualEffectView.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::nav {

using BarView = CoreBar::View;

std::string_view BarView::rawValue(State state) {
    switch (state) {
    case State::expanded:
        return "expanded";
    case State::collapsed:
        return "collapsed";
    case State::expanding:
        return "expanding";
    case State::collapsing:
        return "collapsing";
    }
    return "expanded";
}

// Compares against rawValue, so each name is spelled in one place and the two directions cannot
// drift apart.
std::optional<BarView::State> BarView::stateFromRawValue(std::string_view raw) {
    for (State state : {State::expanded, State::collapsed, State::expanding, State::collapsing})
        if (rawValue(state) == raw)
            return state;
    return std::nullopt;
}

std::shared_ptr<BarView> BarView::create(Edge edge) {
    auto segment = std::make_shared<View>(Token(), edge);
    segment->ui::View::addSubview(segment->m_background);
    return segment;
}

// The segment clips its content, so a line lying outside its frame could not be its subview.
// Segment and background start at the same size because autoresizing carries later size changes
// over but does not even out a difference.
BarView::View(Token, Edge edge)
    : CoreBackgroundView(ui::Rect(0, 0, 100, 30)), m_background(CoreBackgroundView::create(ui::Rect(0, 0, 100, 30))),
      m_edge(edge), m_line(CoreKitView::create()) {
    layer()->setMasksToBounds(true);
    m_background->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
}

BarView::~View() = default;

std::shared_ptr<CoreBar> BarView::bar() const {
    return std::dynamic_pointer_cast<CoreBar>(superview());
}

bool BarView::isUnderSystemTitleBar() const {
    auto container = bar();
    if (!container)
        return false;
    auto navigation = navigationViewController(*container);
    return navigation && navigation->usesSystemTitleBar();
}

void BarView::layoutLine() {
    if (!window()) {
        m_line->removeFromSuperview();
        return;
    }
    if (auto parent = superview(); parent && !m_line->isSubviewOf(*parent))
        parent->addSubview(m_line);
    const auto& lineLayer = m_line->layer();
    // A frame is not meaningful under a transform, so the transform is set aside while the frame
    // is compared and set, then put back. A slide in progress keeps its offset this way.
    const bool transformed = lineLayer && !lineLayer->hasIdentityTransform(); // a flag: no matrix to compare
    const ui::Transform3D kept = transformed ? lineLayer->transform() : ui::Transform3D::identity();
    if (transformed)
        m_line->setTransform3D(ui::Transform3D::identity());
    const double pixel = 1 / screenScale();
    const ui::Rect f = frame();
    // The cap keeps the line's width from going negative: at a width of 100 an inset of 60 becomes
    // 50 and leaves 0. The line lies just outside the segment: at scale 2, a top segment ending at
    // 44 has it from 44 to 44.5, a bottom one starting at 500 from 499.5 to 500.
    const double inset = std::min(m_separatorInset, f.width() * 0.5);
    const double y = m_edge == Edge::top ? f.maxY() : f.minY() - pixel;
    const ui::Rect placed(f.minX() + inset, y, f.width() - 2 * inset, pixel);
    if (m_line->frame() != placed)
        m_line->setFrame(placed);
    if (transformed)
        m_line->setTransform3D(kept);
}

void BarView::updateAppearance() {
    if (m_edge == Edge::top && isUnderSystemTitleBar()) {
        setBackground(std::any()); // the bar's system backdrop shows through; the line keeps its colour
        return;
    }
    const auto current = face();
    const CoreFace::Bar& colours = m_edge == Edge::bottom ? current->toolbar : current->navigationBar;
    setBackground(colours.background);
    m_line->setBackgroundColor(colours.separator);
}

void BarView::faceDidChange() {
    CoreBackgroundView::faceDidChange();
    updateAppearance();
    layoutLine();
}

void BarView::setFrame(ui::Rect frame) {
    CoreBackgroundView::setFrame(frame);
    layoutLine();
}

void BarView::viewDidMoveToSuperview() {
    CoreBackgroundView::viewDidMoveToSuperview();
    if (!superview())
        m_line->removeFromSuperview();
}

void BarView::viewDidMoveToWindow() {
    CoreBackgroundView::viewDidMoveToWindow();
    // A material's colour can depend on the window's system appearance, so the colours are worked
    // out again on entering a window.
    if (window())
        updateAppearance();
    layoutLine();
}

void BarView::setHidden(bool hidden) {
    CoreBackgroundView::setHidden(hidden);
    // The animations are cancelled first, since a running one would overwrite the identity
    // transforms set after it.
    if (hidden) {
        const auto self = std::static_pointer_cast<View>(shared_from_this());
        anim::AnimatableViewAnimator(self).setSublayerTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
        anim::AnimatableViewAnimator(m_line).setTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
        setSublayerTransform3D(ui::Transform3D::identity());
        m_line->setTransform3D(ui::Transform3D::identity());
    }
    if (m_line->isHidden() != hidden)
        m_line->setHidden(hidden);
}

void BarView::setBackground(const std::any& background) {
    if (auto container = bar(); container && container->isTranslucent()) {
        m_background->setBackground(std::any());
        return;
    }
    // An empty value or one of another type fails the cast and goes to the inner background
    // unchanged, as does a background without a material.
    const auto* value = std::any_cast<CoreFace::Background>(&background);
    if (!value || !value->material) {
        m_background->setBackground(background);
        return;
    }
    // No effect view in a bar: the material is shown as the opaque colour it stands for in this appearance.
    const auto adopted = face()->systemAppearance;
    const auto host = window();
    const auto appearance = adopted ? *adopted : host ? host->systemAppearance() : ui::SystemAppearance::light;
    m_background->setBackground(
        CoreFace::Background{materialColor(*value->material, appearance), value->overlay, std::nullopt});
}

std::shared_ptr<ui::View> BarView::hitTest(ui::Point point) {
    if (m_state == State::collapsed || m_state == State::collapsing)
        return nullptr;
    auto hit = CoreBackgroundView::hitTest(point);
    if (!hit || (hit.get() != this && hit != m_background))
        return hit; // an item's view
    // Only hits on the empty area get this far. A top segment without a window answers with
    // itself, like a bottom one.
    if (m_edge == Edge::top)
        if (auto host = window())
            return host->frameView();
    // The segment itself, whose mouseDown swallows the press, rather than its inner background.
    return std::static_pointer_cast<ui::View>(shared_from_this());
}

} // namespace tarvel::corekit::nav
