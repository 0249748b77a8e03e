#include "corekit/navigation/CoreBar.h"

#include "corekit/base/CoreVisualEffectView.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/navigation/CoreBar_View.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {

std::shared_ptr<CoreBar> CoreBar::create(std::string id) {
    return std::make_shared<CoreBar>(std::move(id));
}

CoreBar::CoreBar(std::string id) : CoreKitView(defaultViewFrame()), m_id(std::move(id)) {
    layer()->setMasksToBounds(false);
}

CoreBar::~CoreBar() = default;

std::shared_ptr<CoreNavigationBar> CoreNavigationBar::create(std::string id) {
    return std::make_shared<CoreNavigationBar>(std::move(id));
}

std::shared_ptr<CoreToolbar> CoreToolbar::create(std::string id) {
    return std::make_shared<CoreToolbar>(std::move(id));
}

std::shared_ptr<ui::View> CoreBar::hitTest(ui::Point point) {
    auto hit = CoreKitView::hitTest(point);
    return hit.get() == this ? nullptr : hit;
}

void CoreBar::updateTrackingAreas() {
    CoreKitView::updateTrackingAreas();
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    auto area = std::make_shared<ui::TrackingArea>();
    area->rect = bounds();
    area->options = ui::TrackingArea::mouseEnteredAndExited | ui::TrackingArea::activeAlways;
    area->owner = std::static_pointer_cast<ui::Responder>(shared_from_this());
    m_trackingArea = area.get();
    addTrackingArea(std::move(area));
}

void CoreBar::mouseEntered(const ui::Event& /*event*/) {
    // Nothing to invalidate: the host shows the cursor of the view under the pointer on every motion, so no
    // cursor rectangle of the bar's items can be stale when the pointer comes in.
}

void CoreBar::viewDidMoveToWindow() {
    CoreKitView::viewDidMoveToWindow();
    updateBackground();
}

void CoreBar::updateBackground() {
    if (!window())
        return;
    if (m_background) {
        m_background->removeFromSuperview();
        m_background.reset();
    }
    if (edge() != Edge::top)
        return;
    // The segments drop their colour over the backdrop, or take the face's again without it.
    const auto children = subviews();
    for (const auto& subview : children)
        if (const auto segment = std::dynamic_pointer_cast<View>(subview))
            segment->updateAppearance();
    auto navigation = navigationViewController(*this);
    if (!navigation || !navigation->usesSystemTitleBar())
        return;
    m_background = CoreVisualEffectView::create(bounds());
    m_background->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    m_background->visualEffectView()->setMaterial(CoreFace::Material::titleBar);
    addSubview(m_background, Ordering::below, nullptr);
}

} // namespace tarvel::corekit::nav
