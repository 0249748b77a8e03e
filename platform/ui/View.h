#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Accessibility.h"
#include "platform/ui/AnimatableView.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace tarvel::ui {

class GraphicsContext; // drawing comes with the host
class Layer;
class SizeableViewController;
class ViewController;
class Window;

// A tracking area: a rectangle in its view's coordinates, the platform's option bits, and the responder told of
// pointer movement (held weakly).
struct TrackingArea {
    static constexpr unsigned mouseEnteredAndExited = 0x01;
    static constexpr unsigned mouseMoved = 0x02;
    static constexpr unsigned cursorUpdate = 0x04;
    static constexpr unsigned activeWhenFirstResponder = 0x10;
    static constexpr unsigned activeInKeyWindow = 0x20;
    static constexpr unsigned activeInActiveApp = 0x40;
    static constexpr unsigned activeAlways = 0x80;
    static constexpr unsigned assumeInside = 0x100;
    static constexpr unsigned inVisibleRect = 0x200;
    static constexpr unsigned enabledDuringMouseDrag = 0x400;

    Rect rect;
    unsigned options = 0;
    std::weak_ptr<Responder> owner;
};

// A view of the toolkit's own retained tree: frame in the superview's coordinates, bounds whose origin is the
// scroll position, always flipped (y grows downwards). A view owns its subviews; its superview, window and
// controller are weak. It may be backed by a layer (which then mirrors its frame, bounds, alpha and hidden state,
// and sits in the superview's layer), or have none. The platform's category messages are virtual members with
// neutral defaults, for later layers to add to and override. Thread: main (checked).
class View : public Responder, public AnimatableView {
public:
    // Autoresizing mask bits; min/max are geometric, so in a flipped superview minYMargin is the top margin.
    struct Autoresizing {
        static constexpr unsigned notSizable = 0;
        static constexpr unsigned minXMargin = 1;
        static constexpr unsigned widthSizable = 2;
        static constexpr unsigned maxXMargin = 4;
        static constexpr unsigned minYMargin = 8;
        static constexpr unsigned heightSizable = 16;
        static constexpr unsigned maxYMargin = 32;
    };
    enum class Ordering { below, above };
    // The drawing policy, read back from the layer; the raw values are the platform's.
    enum class ContentMode {
        scaleToFill = 0,
        scaleAspectFit = 1,
        scaleAspectFill = 2,
        redraw = 3,
        center = 4,
        top = 5,
        bottom = 6,
        left = 7,
        right = 8,
        topLeft = 9,
        topRight = 10,
        bottomLeft = 11,
        bottomRight = 12,
    };

    static std::shared_ptr<View> create(Rect frame = {});
    // A layer-backed view.
    static std::shared_ptr<View> initWith(Rect frame);
    explicit View(Rect frame = {});
    ~View() override;

    // Geometry.
    Rect frame() const override { return m_frame; }
    void setFrame(Rect frame) override;
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(Rect bounds);
    void setBoundsOrigin(Point origin);
    void setBoundsSize(Size size);
    bool isFlipped() const { return true; }

    // The tree.
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // A view that is already a subview is only moved to the front: it stays in its window, with no move messages.
    virtual void addSubview(std::shared_ptr<View> view);
    // Above or below the reference view, or in front of or behind all when there is none; reorders in place too.
    virtual void addSubview(std::shared_ptr<View> view, Ordering place, const View* relativeTo);
    void removeFromSuperview();
    // Assigns the list in place: views in both lists stay (with their window, without move messages) and are
    // reordered; views only in the old list are removed, views only in the new one added.
    void setSubviews(std::vector<std::shared_ptr<View>> subviews);
    bool isDescendantOf(const View& view) const;                           // true for the view itself
    bool isSubviewOf(const View& view) const { return m_parent == &view; } // no reference, unlike superview()
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    std::shared_ptr<ViewController> viewController() const; // the controller whose view this is

    // Hooks around moves; the defaults do nothing.
    virtual void viewWillMoveToSuperview(View* /*newSuperview*/) {}
    virtual void viewDidMoveToSuperview() {}
    virtual void viewWillMoveToWindow(Window* /*newWindow*/) {}
    virtual void viewDidMoveToWindow() {}
    virtual void didAddSubview(View& /*subview*/) {}
    virtual void willRemoveSubview(View& /*subview*/) {}
    // Sent when the window's backing scale changes and when the view enters a window.
    virtual void viewDidChangeBackingProperties() {}

    // Visibility.
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

    // As an animatable object: a layer-backed view animates its layer's alpha and transforms (its own alpha value
    // follows the writes), a view without a layer its alpha value, with identity transforms that cannot be set.
    // The centre is the mid point of the layer's frame when there is a layer, which an animation may have moved.
    // The backing object is the layer, made on first request, unless usesViewAsBackingView answers true.
    std::shared_ptr<AnimatableView> backingView() override;
    AnimatableView* backingObject() override;
    virtual bool usesViewAsBackingView() const { return false; }
    Point center() const override;
    void setCenter(Point center) override; // keeps the frame's size
    double alpha() const override;
    void setAlpha(double alpha) override;
    Transform3D transform3D() const override;
    void setTransform3D(const Transform3D& transform) override;
    Transform3D sublayerTransform3D() const override;
    void setSublayerTransform3D(const Transform3D& transform) override;
    // The window's backing scale, else the layer's contentsScale, else 1.
    double screenScale() const override;

    // Whether the view takes clicks; every view does unless it says otherwise.
    virtual bool isUserInteractionEnabled() const { return true; }
    virtual void setIsUserInteractionEnabled(bool /*enabled*/) {}
    // A colour sets the layer's background colour; the toolkit's views also take their face's background values;
    // anything else, or nothing, clears it.
    virtual void setBackground(const std::any& background);
    std::optional<Color> backgroundColor() const;        // the layer's; none without a layer
    void setBackgroundColor(std::optional<Color> color); // nothing without a layer
    // Behind all its siblings, without leaving the window.
    void moveToBack();
    // The view's bounds rendered off screen at the view's screen scale; the argument does not change the
    // resolution. None when no picture can be made (empty bounds).
    std::optional<Bitmap> snapshotImageWithScale(double scale);
    std::optional<Bitmap> snapshotImage() { return snapshotImageWithScale(screenScale()); }
    ContentMode contentMode() const;

    // The backing layer.
    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    // Adopts the layer (anchor point (0, 0), as the platform sets it for views) and links it into the layer tree.
    void setLayer(std::shared_ptr<Layer> layer);
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool wants); // makes the layer through makeBackingLayer when there is none
    virtual std::shared_ptr<Layer> makeBackingLayer();

    // Autoresizing and layout.
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    virtual void resizeSubviewsWithOldSize(Size oldSize);
    // Moves and sizes this view by its mask after the superview changed from the old size: the change of each
    // axis is shared among its flexible parts in proportion to their sizes (equally when those are all 0).
    virtual void resizeWithOldSuperviewSize(Size oldSize);
    bool needsLayout() const { return m_needsLayout; }
    void setNeedsLayout(bool needsLayout);
    void setNeedsLayout() { setNeedsLayout(true); }
    virtual void layout() {}
    // Lays out this view, then its subviews, wherever a layout is pending (top down).
    void layoutSubtreeIfNeeded();

    // Display.
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplay(bool needsDisplay);
    virtual void setNeedsDisplayInRect(Rect rect);
    Rect dirtyRect() const; // the union of the rects marked since the last display
    // Draws the view's content for the dirty rectangle, in the view's coordinates; the default draws nothing.
    virtual void draw(GraphicsContext& /*context*/, Rect /*dirtyRect*/) {}

    // Tells the view's controller (and its bar controllers), the view, then each subview in order, depth first,
    // that the face changed: each re-reads its face in faceDidChange. Subclasses extend it and call the base, and
    // say so with setExtendsPostFaceDidChange: a walk from above tells the other views inline, without the call.
    virtual void postFaceDidChange();

    // Hit testing: the deepest view under the point, given in the superview's coordinates; hidden views are
    // skipped, subviews are asked front to back, and only frames count.
    virtual std::shared_ptr<View> hitTest(Point point);
    // A press here that reaches the window's frame view drags the window, as on a title bar.
    virtual bool mouseDownCanMoveWindow() const { return false; }

    // Conversions between this view's coordinates and another view's; no view means the window's (y up, origin at
    // the bottom left of the content).
    Point convertPointFromView(Point point, const View* view) const;
    Point convertPointToView(Point point, const View* view) const;
    Rect convertRectFromView(Rect rect, const View* view) const;
    Rect convertRectToView(Rect rect, const View* view) const;

    // The key-view loop.
    virtual bool canBecomeKeyView() const; // accepts first responder and is not hidden
    // A view that shows its own focus (a list's outline) gets no ring from the window; it is one stop of the loop,
    // the controls of its rows none of their own.
    virtual bool drawsOwnFocus() const { return false; }
    // False for a view the keyboard reaches but a press does not focus (a button, as GTK's header bar buttons): a
    // click leaves the keys where they were, and a controller's first key view is such a view only when it has no
    // other.
    virtual bool takesFocusOnClick() const { return true; }
    std::shared_ptr<View> nextKeyView() const;
    void setNextKeyView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> previousKeyView() const;
    std::shared_ptr<View> nextValidKeyView() const; // the first along the loop that can become key
    // This view when it can become key, else the first such view below it, depth first in subview order; views that
    // take no focus on a click only when there is no other.
    std::shared_ptr<View> firstKeyView() const;
    // Whether selection here is drawn emphasized: the window is key and its emphasized responder (a view, or a
    // controller whose view is loaded) contains this view.
    bool isEmphasized() const;
    std::shared_ptr<View> previousValidKeyView() const;

    // Tracking areas and the cursor (a cursor name the host resolves, such as "pointer" or "text").
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const;
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const TrackingArea* area);
    virtual void updateTrackingAreas() {}
    const std::string& cursorName() const;
    void setCursorName(std::string name);
    // Shown by the host while the pointer rests on the view; plain text.
    const std::string& toolTip() const;
    void setToolTip(std::string toolTip);

    // Accessibility (Accessibility.h): what the host publishes for a screen reader. Subclasses answer for their
    // kind; a plain view answers what it was given (no role: not published). The name defaults to the tool tip.
    virtual AccessibilityRole accessibilityRole() const { return m_accessibilityRole; }
    void setAccessibilityRole(AccessibilityRole role);
    virtual std::string accessibilityName() const; // the name given, else the tool tip
    void setAccessibilityName(std::string name);
    virtual std::string accessibilityDescription() const; // the description given
    void setAccessibilityDescription(std::string description);
    virtual unsigned accessibilityStates() const { return 0; } // AccessibilityState bits
    virtual AccessibilityPosition accessibilityPosition() const { return {}; }
    virtual std::optional<AccessibilityValue> accessibilityValue() const { return std::nullopt; } // a ranged control's
    // The page a document view publishes below itself; the same object while the page stays.
    virtual std::shared_ptr<const AccessibilityDocument> accessibilityDocument() const { return nullptr; }
    // Follows the document's link of that number, as a click on it would; false when there is none.
    virtual bool accessibilityOpenLink(int /*link*/) { return false; }
    // The view whose text labels this one (a form row's title beside its control), published as the relation.
    std::shared_ptr<View> accessibilityLabelView() const;
    void setAccessibilityLabelView(const std::shared_ptr<View>& label);
    // The assistive press (the bus's action): answers whether the view took it.
    virtual bool accessibilityPerformPress() { return false; }
    // Selected as a screen reader selects (a row): answers whether the view took it.
    virtual bool accessibilitySelect() { return false; }
    // A ranged control's value set by a screen reader, taken as the user's own change: answers whether the view
    // took it (it may snap or clamp the value, which it then answers in accessibilityValue).
    virtual bool accessibilitySetValue(double /*value*/) { return false; }
    // Where the accessible focus sits while this view is first responder: the view itself, or a descendant (a
    // table's current row); none leaves the focus where it is.
    virtual std::shared_ptr<View> accessibilityFocusedView() { return sharedSelf(); }

    // What lets a screen reader's sync skip a view whose published facts cannot have changed since it last read
    // them. A read takes a number (beginAccessibilityRead); a change to what a view publishes stamps the view and
    // its superviews with the current number: the base setters above, the tool tip, a redraw, a subview added,
    // removed, shown, hidden or made see-through. A view may keep what was read only when it answers true below: it
    // promises that every change to its facts is stamped (its own setters call noteAccessibilityChange) or, for
    // program-wide state, counted by platform::noteComposedTextsChanged. Any other view is read every time.
    virtual bool accessibilityNotesChanges() const { return false; }
    void noteAccessibilityChange();
    // The read during which the view or a descendant last changed (0: never).
    std::uint64_t accessibilityChange() const { return m_accessibilityChange; }
    // Starts a read and answers its number; changes stamped from now on are after it began. Thread: main.
    static std::uint64_t beginAccessibilityRead();

protected:
    std::shared_ptr<Responder> naturalNextResponder() const override;
    // For a subclass whose postFaceDidChange does more than the base's, so a walk from above calls it; one-way.
    void setExtendsPostFaceDidChange() { m_extendsPostFaceDidChange = true; }

private:
    friend class ViewController;
    friend class Window;

    std::shared_ptr<View> sharedSelf() { return std::static_pointer_cast<View>(shared_from_this()); }
    // A face change's controller for this view when it cannot take its superview's (the walk is View.cpp's).
    std::shared_ptr<ViewController> firstControllerOnChain(const void* outerWalk) const;
    void tellOfFaceChange(ViewController* controller, SizeableViewController* sizeable);
    // Whether this view's chain passes through the given superview, so it takes that view's controller as it is.
    bool takesFaceControllerOf(const View* superview) const {
        return m_parent == superview && !hasExplicitNextResponder() && !m_extras;
    }
    // This view, then its subtree, with the controller its chain reaches.
    void tellSubtreeOfFaceChange(ViewController* controller, SizeableViewController* sizeable);
    void postFaceDidChangeToSubviews(ViewController* controller, SizeableViewController* sizeable);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void moveSubview(std::size_t from, std::size_t to);
    void detachFromSuperview();
    void willMoveToWindowInSubtree(Window* window);
    void setWindowInSubtree(const std::shared_ptr<Window>& window);
    void linkLayerIntoSuperview();
    void orderSublayersLikeSubviews();
    void syncLayerGeometry();
    void assignFrame(const Rect& frame); // setFrame's work, which a plain view's resize runs inline
    void noteChange() {
        if (!m_window.expired())
            noteWindowChange();
    }
    void noteWindowChange();
    Point toBase(Point point) const;
    Point fromBase(Point point) const;

    // What views seldom use, made on first use: a tree has many views and its walks should touch few bytes.
    struct Extras {
        std::weak_ptr<ViewController> viewController;
        std::weak_ptr<View> nextKeyView;
        std::weak_ptr<View> previousKeyView;
        std::vector<std::shared_ptr<TrackingArea>> trackingAreas;
        std::string cursorName;
        std::string toolTip;
        std::string accessibilityName;
        std::string accessibilityDescription;
        std::weak_ptr<View> accessibilityLabelView;
        Rect dirtyRect = Rect::null();
    };
    Extras& extras();

    // What resizing, layout and hit testing read comes first, to share few cache lines.
    Rect m_frame;
    Rect m_bounds;
    unsigned m_autoresizingMask = Autoresizing::notSizable;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = false;
    bool m_hidden = false;
    bool m_wantsLayer = false;
    std::uint32_t m_subviewsGeneration = 0; // counts changes of m_subviews, for walks over it
    bool m_needsDisplay = false;
    bool m_extendsPostFaceDidChange = false;
    // Made by create, so of this very class: its resize and layout hooks are the ones here, called without the
    // virtual dispatch a tree's resize would otherwise pay three or four times for each view.
    bool m_isPlainView = false;
    View* m_parent = nullptr; // the superview, which owns this view; cleared when either side goes
    std::vector<std::shared_ptr<View>> m_subviews;
    std::shared_ptr<Layer> m_layer;
    std::weak_ptr<Window> m_window;
    double m_alphaValue = 1;
    AccessibilityRole m_accessibilityRole = AccessibilityRole::none;
    std::uint64_t m_accessibilityChange = 0;
    std::unique_ptr<Extras> m_extras;
};

} // namespace tarvel::ui
