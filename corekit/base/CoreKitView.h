#pragma once

#include <any>
#include <functional>
#include <memory>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Roles.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {

// The base of every toolkit view: always layer-backed (a CoreLayer made in the constructor: a subclass that wants
// another layer sets it in its own constructor), flipped, transparent and quiet. It holds a face of its own or
// finds one up its chain, can switch off interaction for itself and the toolkit views inside it, is hit where its
// layer is (an animation may have moved the layer away from the frame), and reorders subviews in place.
// Thread: main; the face lookup alone may run elsewhere, where it follows the responder chain only.
class CoreKitView : public ui::View, public roles::FaceHolder {
public:
    class Unhittable;

    static std::shared_ptr<CoreKitView> create(ui::Rect frame = {});
    explicit CoreKitView(ui::Rect frame = {});

    // The own face, else the controller's this view belongs to, else the superview's, else the chain's.
    std::shared_ptr<CoreFace> face() const override;
    // Holding the very same face again changes nothing; any other face (even an equal one) propagates.
    void setFace(std::shared_ptr<CoreFace> face);
    // Runs after each propagation through this view, once its subviews were told.
    void setOnFaceChange(std::function<void(CoreKitView&)> handler);
    void postFaceDidChange() override;

    bool isUserInteractionEnabled() const override { return m_isUserInteractionEnabled; }
    void setIsUserInteractionEnabled(bool enabled) override { m_isUserInteractionEnabled = enabled; }
    // This view or an enclosing toolkit view, up to the first view that is not one, has interaction off.
    virtual bool isUserInteractionDisabledInHierarchy() const;

    bool isOpaque() const; // the layer's flag
    void setOpaque(bool opaque);
    void setBackground(const std::any& background) override; // also a CoreFace::Background, by its colour

    std::shared_ptr<ui::Layer> makeBackingLayer() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    // Reaches the layer only for a view that redraws its content (contentMode redraw); a no-op otherwise.
    void setNeedsDisplayInRect(ui::Rect rect) override;
    using ui::View::setNeedsDisplay;
    void setNeedsDisplay(); // the whole layer, in any mode

    // Interaction off, a hidden layer, or one of opacity 0: nothing here or inside is hit.
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
    // A view coming from another parent keeps the frame and alpha its layer shows now.
    void addSubview(std::shared_ptr<ui::View> view) override;
    void addSubview(std::shared_ptr<ui::View> view, Ordering place, const ui::View* relativeTo) override;

private:
    const std::shared_ptr<ui::Layer>& ensuredLayer() const;
    void carryLayerState(ui::View& view) const;

    std::shared_ptr<CoreFace> m_face;
    std::function<void(CoreKitView&)> m_onFaceChange;
    bool m_isUserInteractionEnabled = true;
};

// A view the pointer passes through, while its subviews still take clicks.
class CoreKitView::Unhittable : public CoreKitView {
public:
    static std::shared_ptr<Unhittable> create(ui::Rect frame = {});
    using CoreKitView::CoreKitView;
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
};

} // namespace tarvel::corekit
