#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "corekit/animation/Animator_Scroll.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Geometry.h"

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::corekit::tables {

class CoreScroller;
class CoreScrollView;

// The knob's colour family; `defaultStyle` is the design's `default`, a keyword here.
enum class CoreScrollViewIndicatorStyle : int { defaultStyle = 0, black = 1, white = 2 };
std::optional<CoreScrollViewIndicatorStyle> indicatorStyleFromRawValue(int raw); // none outside 0...2

// Told of a scroll view's scrolling and drags. Every message is optional: each answers whether the delegate
// implements it, and the defaults answer false ("does not respond"), which the scroll view treats as not sent.
class CoreScrollViewDelegate {
public:
    virtual ~CoreScrollViewDelegate() = default;
    virtual bool scrollViewDidScroll(CoreScrollView&) { return false; }
    virtual bool scrollViewWillBeginDragging(CoreScrollView&) { return false; }
    // The target offset is (0, 0) and is not read back.
    virtual bool scrollViewWillEndDragging(CoreScrollView&, ui::Point /*velocity*/, ui::Point* /*target*/) {
        return false;
    }
    virtual bool scrollViewDidEndDragging(CoreScrollView&, bool /*willDecelerate*/) { return false; }
    virtual bool scrollViewWillBeginDecelerating(CoreScrollView&) { return false; }
    virtual bool scrollViewDidEndDecelerating(CoreScrollView&) { return false; }
    virtual bool scrollViewDidEndScrollingAnimation(CoreScrollView&) { return false; } // never sent
};

// The toolkit's vertical scroll view: its bounds origin is the scroll position, every subview goes into its content
// view, and it scrolls by wheel, trackpad and keyboard with a rubber band at both ends, its own momentum on the
// spring animator, animated scrolls through `Animator::Scroll`, and insets that follow the column's bars. Work
// after a gesture holds the view weakly. Thread: main.
class CoreScrollView : public CoreKitView, public roles::ScrollView, public anim::Animator::Scroll::Owner {
public:
    class ContentView;

    // What the scroll view asks of the controller of its column (the toolkit's base controller implements it).
    class Column {
    public:
        virtual ~Column() = default;
        virtual bool hasNavigationBar() const = 0;
        virtual bool hasToolbar() const = 0;
    };
    // A bar's controller, which lays its bar out again after a scroll (the navigation code implements it).
    class BarController {
    public:
        virtual ~BarController() = default;
        virtual void layoutBar(double x, double y, double width) = 0;
    };
    // The navigation controller of the column, laid out once per main-loop turn after spacingTop changes.
    class Navigation {
    public:
        virtual ~Navigation() = default;
        virtual bool needsLayout() const = 0;
        virtual void setNeedsLayout(bool needsLayout) = 0;
        virtual void layout() = 0;
    };
    using NavigationLookup = std::function<std::shared_ptr<Navigation>(ui::ViewController&)>;
    // Filled by the navigation code; until then no view has a navigation controller.
    static void setNavigationLookup(NavigationLookup lookup);

    // Edges of the appearing hook, with the platform's raw values.
    enum class RectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

    static constexpr double kBarHeight = 52;
    static constexpr double kRubberBandFactor = 0.55;
    static constexpr double kWheelLine = 50; // points per step of a wheel without precise deltas
    static constexpr double kPageOverlap = 20;

    static std::shared_ptr<CoreScrollView> create(ui::Rect frame) { return make<CoreScrollView>(frame); }
    // Every scroll view, of this class or a subclass, is made here: a view takes subviews only once it is owned,
    // so the content view and the scroller are added after the constructor.
    template <typename T, typename... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        view->finishInit();
        return view;
    }
    explicit CoreScrollView(ui::Rect frame);
    ~CoreScrollView() override;

    // The stored properties.
    bool roundDeltas() const { return m_roundDeltas; }
    void setRoundDeltas(bool round) { m_roundDeltas = round; }
    // Made on first use: the run holds the view weakly, which needs the view's owner.
    const std::shared_ptr<anim::Animator::Scroll>& scrollAnimator();
    const std::shared_ptr<ContentView>& contentView() const { return m_contentView; }
    CoreScrollViewIndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
    void setIndicatorStyle(CoreScrollViewIndicatorStyle style) { m_indicatorStyle = style; }
    double spacingTop() const { return m_spacingTop; }
    void setSpacingTop(double spacingTop);
    double visibleSpacingTop() const { return m_visibleSpacingTop; }
    bool pullToCloseEnabled() const { return m_pullToCloseEnabled; }
    void setPullToCloseEnabled(bool enabled) { m_pullToCloseEnabled = enabled; }
    std::shared_ptr<CoreScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CoreScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }
    ui::Size contentSize() const { return m_contentSize; }
    void setContentSize(ui::Size size);
    ui::EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(ui::EdgeInsets inset) { m_contentInset = inset; }
    ui::EdgeInsets additionalAdjustedContentInset() const { return m_additionalAdjustedContentInset; }
    void setAdditionalAdjustedContentInset(ui::EdgeInsets inset);
    ui::EdgeInsets adjustedContentInset() const { return m_adjustedContentInset; }
    bool automaticallyAdjustsContentInsets() const { return m_automaticallyAdjustsContentInsets; }
    void setAutomaticallyAdjustsContentInsets(bool adjusts) { m_automaticallyAdjustsContentInsets = adjusts; }
    bool isScrollEnabled() const { return m_isScrollEnabled; }
    void setScrollEnabled(bool enabled) { m_isScrollEnabled = enabled; }
    const std::shared_ptr<CoreScroller>& verticalScroller() const { return m_verticalScroller; }
    bool hasVerticalScroller() const { return m_verticalScroller != nullptr; }
    ui::EdgeInsets scrollIndicatorInsets() const { return m_scrollIndicatorInsets; }
    void setScrollIndicatorInsets(ui::EdgeInsets insets) { m_scrollIndicatorInsets = insets; }
    double lineScroll() const { return m_lineScroll; }
    void setLineScroll(double points) { m_lineScroll = points; }
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    bool isTracking() const override { return m_isTracking; }
    bool isDragging() const { return m_isDragging; }
    bool isDecelerating() const { return m_isDecelerating; }
    double undampedY() const override { return m_undampedY; }
    bool hasEventMonitor() const { return m_eventMonitor.isActive(); }
    bool momentum() const { return m_momentum; }
    double lastScrollWheelDeltaY() const { return m_lastScrollWheelDeltaY; }
    bool forceLegacyScroll() const { return m_forceLegacyScroll; }
    void setForceLegacyScroll(bool force) { m_forceLegacyScroll = force; }
    int legacyScrollCount() const { return m_legacyScrollCount; }
    double targetY() const { return m_targetY; }

    // The virtual operations, in the order subclasses know them.
    virtual void visibleSpacingTopDidChange() {}
    virtual void animateAppearing(RectEdge /*edge*/, std::optional<double> /*stiffness*/,
                                  std::optional<double> /*dampingRatio*/) {}
    virtual void updateIndicatorStyle();
    virtual void updateAdditionalInsets(bool force);
    virtual void setHasVerticalScroller(bool has);
    // The content with the adjusted insets around it; a content size of 0 or less is as large as the view.
    virtual ui::Rect contentRect() const;
    // The rectangle moved vertically into the scroll range (the content rect, at least as high as the bounds).
    virtual ui::Rect constrainBoundsRect(ui::Rect rect) const;
    virtual void boundsSizeWillChange(ui::Size /*size*/) {}
    virtual void boundsSizeDidChange(ui::Size /*oldSize*/) {}
    virtual void boundsWillChange(ui::Rect /*bounds*/) {}
    virtual void boundsDidChange(ui::Rect oldBounds);
    virtual void applyFrame(ui::Rect frame, ui::Size oldSize);
    // Scrolls at once, through the rubber band; pixel-rounded, and nothing when y is the current undampedY.
    virtual void setContentOffsetY(double y);
    virtual void scrollToY(double y, bool animated);
    virtual void scrollTo(ui::Rect rect, bool animated);
    virtual void updateScroller();
    virtual void removeEventMonitor();
    virtual void animateScroll(double toY, bool interactive);
    virtual void legacyScrollWheel(const ui::Event& event);
    virtual void didScroll();
    virtual void willBeginDragging();
    virtual void didEndDragging(bool willDecelerate);
    virtual void didEndDecelerating();

    // The hook of the backing layer's bounds setter; the table view masks its rows there.
    virtual void scrollLayerBoundsDidChange() {}

    // The scroll range: contentRect at least as high as the bounds.
    ui::Rect scrollRange() const;

    // The view.
    void addSubview(std::shared_ptr<ui::View> view) override; // into the content view
    void addSubview(std::shared_ptr<ui::View> view, Ordering place, const ui::View* relativeTo) override;
    bool acceptsFirstResponder() const override { return true; }
    bool usesViewAsBackingView() const override { return true; }
    void setFrame(ui::Rect frame) override;
    void setBounds(ui::Rect bounds) override;
    void viewDidMoveToWindow() override;
    void faceDidChange() override;
    void scrollWheel(const ui::Event& event) override;

    // Keyboard scrolling; the actions the chain has no member for come through performAction.
    bool performAction(ui::Action action, ui::Responder* sender) override;
    bool moveDown(ui::Responder* sender) override;
    bool moveUp(ui::Responder* sender) override;
    bool pageDown(ui::Responder* sender) override;
    bool pageUp(ui::Responder* sender) override;
    bool scrollPageDown(ui::Responder* sender) override;
    bool scrollPageUp(ui::Responder* sender) override;
    bool moveToBeginningOfDocument(ui::Responder* sender) override;
    bool moveToEndOfDocument(ui::Responder* sender) override;
    bool scrollToBeginningOfDocument(ui::Responder* sender) override;
    bool scrollToEndOfDocument(ui::Responder* sender) override;

protected:
    // The base class's own subview insertion, past the forwarding to the content view.
    void addDirectSubview(std::shared_ptr<ui::View> view);

private:
    void finishInit();
    std::shared_ptr<CoreScrollView> sharedScrollView();
    std::weak_ptr<CoreScrollView> weakScrollView();
    void contentSizeDidChange();
    void relayoutBars();
    double usableWidth() const;
    double wheelDelta(const ui::Event& event) const;
    void wheelDragDidEnd(const std::shared_ptr<anim::Animator::Scroll>& animator);
    void installMomentumStopMonitor();
    void lineStep(int n);
    void pageStep(int n);
    double keyStepBase() const;
    void sendWillEndDragging(double velocity);

    bool m_roundDeltas = false;
    std::shared_ptr<anim::Animator::Scroll> m_scrollAnimator;
    std::shared_ptr<ContentView> m_contentView;
    CoreScrollViewIndicatorStyle m_indicatorStyle = CoreScrollViewIndicatorStyle::defaultStyle;
    double m_spacingTop = 0;
    double m_visibleSpacingTop = 0;
    bool m_pullToCloseEnabled = false;
    std::weak_ptr<CoreScrollViewDelegate> m_delegate;
    ui::Size m_contentSize;
    ui::EdgeInsets m_contentInset;
    ui::EdgeInsets m_additionalAdjustedContentInset;
    ui::EdgeInsets m_adjustedContentInset;
    bool m_automaticallyAdjustsContentInsets = true;
    bool m_isScrollEnabled = true;
    std::shared_ptr<CoreScroller> m_verticalScroller;
    ui::EdgeInsets m_scrollIndicatorInsets;
    double m_lineScroll = 50;
    double m_decelerationRate = 0.999;
    bool m_isTracking = false;
    bool m_isDragging = false;
    bool m_isDecelerating = false;
    double m_undampedY = 0;
    ui::EventMonitor m_eventMonitor;
    bool m_momentum = false;
    double m_lastScrollWheelDeltaY = 0;
    bool m_forceLegacyScroll = false;
    int m_legacyScrollCount = 0;
    std::weak_ptr<anim::Animator::Scroll::ScrollAction> m_wheelAction; // the last wheel step's run
    double m_targetY = 0;
    bool m_frameKeepsKnob = false; // within a frame change that keeps the height
    platform::NotificationCenter::Observation m_scrollerStyleObservation;
};

// Holds every subview of a scroll view: as wide as the scroll view's bounds and as high as its content.
class CoreScrollView::ContentView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
};

// The actions of keyboard scrolling that have no member on the responder chain.
namespace actions {
inline const ui::Action scrollLineDown{"scrollLineDown:"};
inline const ui::Action scrollLineUp{"scrollLineUp:"};
inline const ui::Action moveForward{"moveForward:"};
inline const ui::Action moveBackward{"moveBackward:"};
inline const ui::Action moveToBeginningOfParagraph{"moveToBeginningOfParagraph:"};
inline const ui::Action moveToEndOfParagraph{"moveToEndOfParagraph:"};
} // namespace actions

} // namespace tarvel::corekit::tables
