#include "corekit/base/CoreKitView.h"

#include "corekit/base/CoreLayer.h"
#include "corekit/base/FaceLookup.h"
#include "platform/support/Check.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

std::shared_ptr<CoreKitView> CoreKitView::create(ui::Rect frame) {
    return std::make_shared<CoreKitView>(frame);
}

CoreKitView::CoreKitView(ui::Rect frame) : ui::View(frame) {
    setWantsLayer(true);
    layer()->setOpaque(false);
    layer()->setContentsGravity(ui::ContentsGravity::resize);
    layer()->setNeedsDisplayOnBoundsChange(false);
}

std::shared_ptr<CoreFace> CoreKitView::face() const {
    if (m_face)
        return m_face;
    auto next = nextResponder();
    if (next && dynamic_cast<ui::ViewController*>(next.get()))
        return corekit::face(*next);
    if (!ui::isMainThread())
        return responderChainFace(*this);
    if (auto parent = superview())
        return corekit::face(static_cast<const ui::Responder&>(*parent));
    return responderChainFace(*this);
}

void CoreKitView::setFace(std::shared_ptr<CoreFace> face) {
    TARVEL_CHECK(face != nullptr);
    const bool same = m_face == face;
    m_face = std::move(face);
    if (!same)
        postFaceDidChange();
}

void CoreKitView::setOnFaceChange(std::function<void(CoreKitView&)> handler) {
    m_onFaceChange = std::move(handler);
    if (m_onFaceChange)
        setExtendsPostFaceDidChange(); // a view without a handler is walked past the call below
}

void CoreKitView::postFaceDidChange() {
    ui::View::postFaceDidChange();
    if (m_onFaceChange)
        m_onFaceChange(*this);
}

bool CoreKitView::isUserInteractionDisabledInHierarchy() const {
    if (!isUserInteractionEnabled())
        return true;
    if (auto parent = std::dynamic_pointer_cast<CoreKitView>(superview()))
        return parent->isUserInteractionDisabledInHierarchy();
    return false;
}

const std::shared_ptr<ui::Layer>& CoreKitView::ensuredLayer() const {
    if (!layer())
        const_cast<CoreKitView*>(this)->setWantsLayer(true); // a layer taken away is made again on first read
    return layer();
}

bool CoreKitView::isOpaque() const {
    return ensuredLayer()->isOpaque();
}

void CoreKitView::setOpaque(bool opaque) {
    ensuredLayer()->setOpaque(opaque);
}

void CoreKitView::setBackground(const std::any& background) {
    if (const auto* value = std::any_cast<CoreFace::Background>(&background))
        setBackgroundColor(value->color);
    else
        ui::View::setBackground(background);
}

std::shared_ptr<ui::Layer> CoreKitView::makeBackingLayer() {
    return CoreLayer::create();
}

void CoreKitView::viewDidMoveToWindow() {
    ui::View::viewDidMoveToWindow();
    if (window())
        postFaceDidChange();
}

void CoreKitView::viewDidChangeBackingProperties() {
    ui::View::viewDidChangeBackingProperties();
    auto host = window();
    if (!host)
        return;
    ensuredLayer()->setContentsScale(host->backingScaleFactor());
    if (contentMode() == ContentMode::redraw)
        setNeedsDisplay();
}

void CoreKitView::setNeedsDisplayInRect(ui::Rect rect) {
    if (contentMode() == ContentMode::redraw)
        ensuredLayer()->setNeedsDisplayInRect(rect);
}

void CoreKitView::setNeedsDisplay() {
    if (layer())
        layer()->setNeedsDisplay();
    else
        ui::View::setNeedsDisplay(true);
}

std::shared_ptr<ui::View> CoreKitView::hitTest(ui::Point point) {
    if (!isUserInteractionEnabled())
        return nullptr;
    const auto& backing = ensuredLayer();
    if (backing->isHidden() || backing->opacity() == 0)
        return nullptr;
    const ui::Rect seen = backing->frame();
    if (!seen.contains(point))
        return nullptr;
    const ui::Rect placed = frame();
    return ui::View::hitTest({point.x - (seen.minX() - placed.minX()), point.y - (seen.minY() - placed.minY())});
}

void CoreKitView::carryLayerState(ui::View& view) const {
    const auto& moving = view.layer();
    if (!moving)
        return;
    if (view.frame() != moving->frame())
        view.setFrame(moving->frame());
    if (view.alpha() != moving->opacity() || view.alphaValue() != moving->opacity())
        view.setAlpha(moving->opacity());
}

void CoreKitView::addSubview(std::shared_ptr<ui::View> view) {
    if (view && view->superview() && view->superview().get() != this)
        carryLayerState(*view);
    ui::View::addSubview(std::move(view));
}

void CoreKitView::addSubview(std::shared_ptr<ui::View> view, Ordering place, const ui::View* relativeTo) {
    if (view && view->superview() && view->superview().get() != this)
        carryLayerState(*view);
    ui::View::addSubview(std::move(view), place, relativeTo);
}

std::shared_ptr<CoreKitView::Unhittable> CoreKitView::Unhittable::create(ui::Rect frame) {
    return std::make_shared<Unhittable>(frame);
}

std::shared_ptr<ui::View> CoreKitView::Unhittable::hitTest(ui::Point point) {
    auto hit = CoreKitView::hitTest(point);
    return hit.get() == this ? nullptr : hit;
}

} // namespace tarvel::corekit
