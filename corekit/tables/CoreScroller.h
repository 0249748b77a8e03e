#pragma once

#include <cstdint>
#include <memory>

#include "corekit/animation/Animator.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLayer.h"
#include "platform/ui/ScrollerStyle.h"

namespace tarvel::corekit::tables {

class CoreScrollView;

// The vertical scroller of a CoreScrollView, drawn with its own layers: in the overlay style it floats over the
// content, shows on every scroll, hides with a spring a second after the last one and widens while the pointer
// rests on it; in the legacy style it is always there and its knob brightens under the pointer. The knob can be
// dragged, the track pages, an Option-click jumps. It moves the scroll view only through the view's own scrolling
// operations. Its timers are main-queue posts holding it weakly. Thread: main.
class CoreScroller final : public CoreKitView {
public:
    class Layer;
    class Background;
    class Slot;
    class Knob;

    static constexpr double kMinimumKnobLength = 20;
    static constexpr double kHideDelay = 1.0;   // seconds after the last scroll
    static constexpr double kHoverDelay = 0.05; // seconds the pointer rests before the scroller reacts
    static constexpr double kHoverStiffness = 300;
    static constexpr double kWidenStiffness = 1000;
    static constexpr double kWidenDampiness = 63.245553; // critical: 2√1000
    static constexpr double kCollapsedX = 4;
    static constexpr double kCollapsedWidth = 12;
    static constexpr double kRestingKnobOpacity = 0.5; // legacy, pointer away

    // Reads the preferred style once and takes the right edge of the view, which then adds it as its direct
    // subview. The scroller's scroll view is a back pointer the view clears when it drops the scroller or goes
    // (so it is held weakly): the view makes its scroller while it is being made itself.
    static std::shared_ptr<CoreScroller> create(CoreScrollView& scrollView);
    CoreScroller(CoreScrollView& scrollView, ui::ScrollerStyle style);
    CoreScrollView* scrollView() const { return m_scrollView; }
    void detachFromScrollView() { m_scrollView = nullptr; }

    ui::ScrollerStyle style() const { return m_style; }
    bool isOverlayScroller() const { return m_style == ui::ScrollerStyle::overlay; }
    double knobEndsInset() const { return isOverlayScroller() ? 2 : 3; }
    double width() const { return ui::scrollerWidth(m_style); }

    // The position, 0 at the top and 1 at the bottom; clamped when stored.
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);
    // The visible fraction of the content; clamped when stored. With nothing to scroll an overlay scroller hides.
    double knobProportion() const { return m_knobProportion; }
    void setKnobProportion(double proportion);

    void flash(); // the content scrolled
    void scheduleHide();
    void hide();
    void expandForHover();
    void updateColors();
    void layoutKnob();
    void updateTrackingArea();

    const std::shared_ptr<Background>& background() const { return m_background; }
    const std::shared_ptr<Slot>& slot() const { return m_slot; }
    const std::shared_ptr<Knob>& knob() const { return m_knob; }
    const std::shared_ptr<anim::Animator>& enterAnimator() const { return m_enterAnimator; }
    bool isDraggingKnob() const { return m_drag.active; }

    void setFrame(ui::Rect frame) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    std::weak_ptr<CoreScroller> weakScroller();
    double effectiveContentHeight(const CoreScrollView& view) const;
    bool mouseInside() const;
    void setGeometry(double x, double width, double slotOpacity);
    void cancelAlphaAnimation();
    void springKnobOpacity(double opacity);
    void afterHoverDelay(void (CoreScroller::*step)());
    void showForHover();
    void dimForHover();
    void clickInSlot(const ui::Event& event, ui::Point location);
    void endKnobDrag();

    CoreScrollView* m_scrollView;
    std::shared_ptr<Background> m_background;
    std::shared_ptr<Knob> m_knob;
    std::shared_ptr<Slot> m_slot;
    ui::ScrollerStyle m_style;
    ui::Size m_sizeUsedForTracking;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
    bool m_shouldGrow = false;
    bool m_shouldShow = false;
    bool m_shouldHide = false;
    std::shared_ptr<anim::Animator> m_enterAnimator;
    std::uint64_t m_hider = 0; // the pending hide's number; 0 for none, a new one invalidates the old
    std::uint64_t m_lastHider = 0;
    double m_doubleValue = 0;
    double m_knobProportion = 1;
    struct {
        bool active = false;
        double value = 0; // the position the drag has reached, unclamped
        double lastY = 0; // window coordinates, y up
    } m_drag;
};

// Every layer of the scroller: round ends, nothing implicit.
class CoreScroller::Layer : public CoreLayer {
public:
    Layer() { setCornerCurve(CornerCurve::circular); }
};

class CoreScroller::Background final : public Layer {};

// The track: spans its background, with a one-point line at its left edge.
class CoreScroller::Slot final : public Layer {
public:
    Slot();
    void setFrame(ui::Rect frame) override;
    const std::shared_ptr<Layer>& line() const { return m_line; }

private:
    std::shared_ptr<Layer> m_line;
};

// A pill: each frame assigned sets the corner radius to half the width; a frame with a NaN component is ignored, so
// a position computed over an empty range never reaches the layer tree.
class CoreScroller::Knob final : public Layer {
public:
    void setFrame(ui::Rect frame) override;
};

} // namespace tarvel::corekit::tables
