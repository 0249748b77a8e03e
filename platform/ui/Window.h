#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Accessibility.h"
#include "platform/ui/AnimatableView.h"
#include "platform/ui/Color.h"
#include "platform/ui/CoreTraitCollection.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace tarvel::ui {

class View;
class ViewController;

enum class SystemAppearance { light, dark };

// A toolkit window: a top (frame) view as large as the window with the content view inside it, the first
// responder, the key-view loop, key and main status, child windows, and event dispatch. Window coordinates are
// y up with the origin at the bottom left of the content; the host converts its own positions once. The host asks
// nothing of the tree but fills the redraw hook, which the outermost transaction commit calls once per window with
// changes. Made with create (the tree is set up on first use, not in the constructor). Thread: main (checked).
class Window : public Responder, public AnimatableView {
public:
    struct StyleMask {
        static constexpr unsigned borderless = 0;
        static constexpr unsigned titled = 1;
        static constexpr unsigned closable = 2;
        static constexpr unsigned miniaturizable = 4;
        static constexpr unsigned resizable = 8;
        static constexpr unsigned utilityWindow = 16;
        static constexpr unsigned nonactivatingPanel = 128;
        static constexpr unsigned unifiedTitleAndToolbar = 4096;
        static constexpr unsigned fullScreen = 16384;
        static constexpr unsigned fullSizeContentView = 32768;
    };

    static std::shared_ptr<Window> create(Rect contentRect,
                                          unsigned styleMask = StyleMask::titled | StyleMask::closable |
                                                               StyleMask::miniaturizable | StyleMask::resizable);
    Window(Rect contentRect, unsigned styleMask);
    ~Window() override;

    // The frame on screen; setting it sizes the top view, which autoresizes the content view.
    Rect frame() const override { return m_frame; }
    void setFrame(Rect frame) override;
    Size size() const { return m_frame.size; }
    void setContentSize(Size size);

    const std::shared_ptr<View>& frameView() const;
    const std::shared_ptr<View>& contentView() const;
    void setContentView(std::shared_ptr<View> view); // fills the top view, sized with it
    // After a new content view entered the top view (in front of its other subviews).
    virtual void contentViewDidChange() {}
    const std::shared_ptr<ViewController>& contentViewController() const { return m_contentViewController; }
    void setContentViewController(std::shared_ptr<ViewController> controller); // its view becomes the content view
    // The front-most view under a point in window coordinates.
    std::shared_ptr<View> hitTest(Point locationInWindow) const;

    // The first responder: the window itself when no other responder holds it. A change asks the old one to
    // resign and the new one to become; a refusal of either is honoured (a new one that refuses leaves the window).
    std::shared_ptr<Responder> firstResponder() const;
    virtual bool makeFirstResponder(const std::shared_ptr<Responder>& responder);
    std::shared_ptr<View> initialFirstResponder() const { return m_initialFirstResponder.lock(); }
    void setInitialFirstResponder(const std::shared_ptr<View>& view) { m_initialFirstResponder = view; }
    bool acceptsFirstResponder() const override { return true; }

    // Where the keyboard focus is, seen: the focused view's ring shows once the keyboard moved the focus (Tab,
    // Shift-Tab) and hides at the next press of a mouse button, as GTK shows focus. The ring goes around the first
    // responder when it is a view that draws no focus of its own. The host draws it over the window's views.
    bool isFocusRingVisible() const { return m_focusRingVisible; }
    void setFocusRingVisible(bool visible);
    std::shared_ptr<View> focusRingView() const;
    // Observers hear, on main, of each change of any window's first responder or of its ring's visibility: the one
    // place that tells which view has the keyboard focus. Answers a token for the removal.
    using FocusObserver = std::function<void(Window& window)>;
    static std::size_t addFocusObserver(FocusObserver observer);
    static void removeFocusObserver(std::size_t token);
    // The ring's colour, the desktop's accent at half strength unless the toolkit sets its own.
    static Color focusRingColor();
    static void setFocusRingColor(Color color);

    // The key-view loop: the views of the content that can become key, in reading order (top to bottom, then left
    // to right, by their frames in the window), linked in a ring.
    virtual void recalculateKeyViewLoop();
    bool autorecalculatesKeyViewLoop() const { return m_autorecalculatesKeyViewLoop; }
    void setAutorecalculatesKeyViewLoop(bool recalculates) { m_autorecalculatesKeyViewLoop = recalculates; }
    void selectNextKeyView();     // Tab
    void selectPreviousKeyView(); // Shift-Tab

    // Key and main status; one window of each at a time.
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    bool isKeyWindow() const;
    bool isMainWindow() const;
    void makeKeyWindow();
    void makeMainWindow();
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    virtual void becomeMainWindow() {}
    virtual void resignMainWindow() {}
    static std::shared_ptr<Window> keyWindow();
    static std::shared_ptr<Window> mainWindow();

    // Child windows, owned by their parent.
    const std::vector<std::shared_ptr<Window>>& childWindows() const { return m_childWindows; }
    void addChildWindow(std::shared_ptr<Window> child);
    void removeChildWindow(const Window* child);
    std::shared_ptr<Window> parentWindow() const { return m_parentWindow.lock(); }
    // A child window the parent's host draws over its own content, at the child's alpha, instead of a window of
    // its own (an overlay laid exactly over its parent).
    virtual bool drawsInParentHost() const { return false; }
    // Drawn over its parent and seen there: at (nearly) no alpha a child is not seen, so it takes no input either.
    // A fade that stalls then leaves the parent's content usable instead of an invisible screen holding the keys.
    bool isShownInParentHost() const { return drawsInParentHost() && m_alphaValue >= kShownAlpha; }
    static constexpr double kShownAlpha = 0.01;

    // What a child window drawn in its parent's host is published as (a sheet's dialog, an alert) and its name;
    // a window of its own is GTK's.
    virtual AccessibilityRole accessibilityRole() const { return AccessibilityRole::dialog; }
    virtual std::string accessibilityName() const { return {}; }
    virtual std::string accessibilityDescription() const { return {}; }

    // The name the desktop shows for a window of its own (its title bar, the window switcher); none leaves the
    // program's name.
    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    // The host's hook: the title changed.
    void setOnTitleChange(std::function<void()> handler) { m_onTitleChange = std::move(handler); }

    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);
    virtual void alphaValueDidChange() {}

    // As an animatable object: no backing object, the frame on screen and its centre (moving keeps the size), the
    // alpha value, identity transforms that cannot be set, the backing scale.
    std::shared_ptr<AnimatableView> backingView() override { return nullptr; }
    AnimatableView* backingObject() override { return nullptr; }
    Point center() const override { return {m_frame.midX(), m_frame.midY()}; }
    void setCenter(Point center) override;
    double alpha() const override { return m_alphaValue; }
    void setAlpha(double alpha) override { setAlphaValue(alpha); }
    Transform3D transform3D() const override { return Transform3D::identity(); }
    void setTransform3D(const Transform3D& /*transform*/) override {}
    Transform3D sublayerTransform3D() const override { return Transform3D::identity(); }
    void setSublayerTransform3D(const Transform3D& /*transform*/) override {}
    double screenScale() const override { return m_backingScaleFactor; }

    // Where the pointer was last seen over the window (in window coordinates), by any event that has a location.
    Point mouseLocationOutsideOfEventStream() const { return m_mouseLocation; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque);
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color color);
    virtual unsigned styleMask() const { return m_styleMask; }
    virtual void setStyleMask(unsigned mask) { m_styleMask = mask; }
    // 1 until the host tells the scale of the window's screen; a change reaches every view.
    double backingScaleFactor() const { return m_backingScaleFactor; }
    void setBackingScaleFactor(double scale);
    SystemAppearance systemAppearance() const { return m_systemAppearance; }
    void setSystemAppearance(SystemAppearance appearance) { m_systemAppearance = appearance; }

    // Runs the local monitors, then dispatches: mouse-downs to the view under the pointer (which becomes first
    // responder when it accepts), drags and mouse-ups to the view that had the mouse-down, keys to the first
    // responder, scroll, swipe, magnify and smart-magnify events to the view under the pointer.
    virtual void sendEvent(const Event& event);
    // The event being dispatched, application-wide.
    static std::optional<Event> currentEvent();
    // Makes an event the current one while it lives, as sendEvent does; for the events a native child takes past
    // the window, so what they reach can tell a held key's repeats as well. Restores the one before when it ends.
    class CurrentEventScope final {
    public:
        explicit CurrentEventScope(const Event& event);
        ~CurrentEventScope();
        CurrentEventScope(const CurrentEventScope&) = delete;
        CurrentEventScope& operator=(const CurrentEventScope&) = delete;

    private:
        std::optional<Event> m_previous;
    };
    // Whether a key went down in some window and has not come up yet: a timer can tell a held key from a released
    // one between the key's events.
    static bool isKeyHeld();

    // At the end of the responder chain: Tab and Shift-Tab step through the key-view loop; Escape, Return, the
    // arrows and the page keys become their standard actions, offered from the first responder up.
    void keyDown(const Event& event) override;

    // The host's hook for a key-down nothing took (neither the chain nor a standard action): it beeps.
    void setOnUnhandledKeyDown(std::function<void(const Event&)> handler) { m_onUnhandledKeyDown = std::move(handler); }
    // The same beep for a key a responder refuses on its own.
    void noResponderFor(const Event& event) const;
    // Focus queuing, key-up blocks and trait collections, which the toolkit's own windows override; every other
    // window (alerts, file panels) answers with these neutral defaults, so callers may ask any window.
    virtual bool isQueuingEnabled() const { return false; }
    virtual void enableQueuing() {}
    virtual void disableQueuing() {}
    // A controller whose view holds a key view hands the focus to that view; anything else takes it itself.
    virtual bool queueWithFirstResponder(const std::shared_ptr<Responder>& responder);
    virtual void dequeueFirstResponderWith(const Event& /*event*/) {}
    virtual std::shared_ptr<Responder> queuedFirstResponder() const { return nullptr; }
    // The queued responder when there is one, else the first responder: selection emphasis follows the focus the
    // user is about to see.
    virtual std::shared_ptr<Responder> emphasizedResponder() const;
    virtual void onKeyUp(const std::function<void()>& block) { block(); }
    virtual std::shared_ptr<CoreTraitCollection> traitCollection() const; // a new one on every call

    // The host's hook for a left press that reached the frame view over a view that lets the window be dragged
    // (mouseDownCanMoveWindow): the empty part of a title bar the toolkit draws. The host moves the window, or runs
    // the desktop's title-bar action for a double click.
    void setOnTitleBarMouseDown(std::function<void(const Event&)> handler) {
        m_onTitleBarMouseDown = std::move(handler);
    }
    // Whether some view under the point, hidden ones and their subviews aside, lets a press drag the window.
    bool mouseDownCanMoveWindow(Point locationInWindow) const;

    // The host's hook: draw the window soon. Called once per outermost transaction commit with changes.
    void setOnRedrawRequest(std::function<void()> handler) { m_onRedrawRequest = std::move(handler); }
    void requestRedraw();

private:
    friend class Transaction;
    friend class View;

    std::shared_ptr<Window> sharedSelf() const;
    std::vector<std::shared_ptr<View>> keyViewsInReadingOrder() const;

    Rect m_frame;
    unsigned m_styleMask;
    mutable std::shared_ptr<View> m_frameView; // made on first use: the tree needs the window's own pointer
    mutable std::shared_ptr<View> m_contentView;
    std::shared_ptr<ViewController> m_contentViewController;
    std::weak_ptr<Responder> m_firstResponder; // none: the window itself
    std::weak_ptr<View> m_initialFirstResponder;
    bool m_autorecalculatesKeyViewLoop = false;
    bool m_focusRingVisible = false;
    std::vector<std::shared_ptr<Window>> m_childWindows;
    std::weak_ptr<Window> m_parentWindow;
    double m_alphaValue = 1;
    bool m_opaque = true;
    Color m_backgroundColor = Color::white();
    double m_backingScaleFactor = 1;
    Point m_mouseLocation;
    SystemAppearance m_systemAppearance = SystemAppearance::light;
    std::weak_ptr<View> m_mouseDownView;
    std::weak_ptr<View> m_rightMouseDownView;
    std::function<void()> m_onRedrawRequest;
    std::string m_title;
    std::function<void()> m_onTitleChange;
    std::function<void(const Event&)> m_onUnhandledKeyDown;
    std::function<void(const Event&)> m_onTitleBarMouseDown;
    bool m_redrawNoted = false; // already in the transaction's list
};

} // namespace tarvel::ui
