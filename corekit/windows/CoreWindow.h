#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/windows/CoreWindowBase.h"
#include "platform/ui/EventMonitor.h"

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::corekit {

class CorePanGestureRecognizer;

// The toolkit's window: an empty, transparent title bar with the toolkit's own three window buttons, focus
// queuing for the column navigation, the key-view loop over the visible columns, and its event rules (key-up
// blocks, selection drags over web views, clicks on faded window buttons, horizontal scroll as a column pan).
// Overlays are drawn over it by its own host; while one is up the window cannot become key and reports no
// resizable bit unless in full screen. Thread: main.
class CoreWindow : public CoreWindowBase {
public:
    class Button;
    class Overlay;

    // The height of a bar, which the content's layout rectangle leaves out.
    static constexpr double kBarHeight = 52;
    // Without an end phase a pan ends this long after its last scroll event.
    static constexpr double kPanTimeout = 0.3;

    static std::shared_ptr<CoreWindow> create(ui::Rect contentRect,
                                              unsigned styleMask = StyleMask::titled | StyleMask::closable |
                                                                   StyleMask::miniaturizable | StyleMask::resizable |
                                                                   StyleMask::fullSizeContentView);
    CoreWindow(ui::Rect contentRect, unsigned styleMask);
    ~CoreWindow() override;

    std::string title() const { return {}; } // the toolkit's windows show no title

    // Overlays follow the frame.
    void setFrame(ui::Rect frame) override;
    bool canBecomeKeyWindow() const override;
    unsigned styleMask() const override;
    virtual ui::Rect contentLayoutRect() const;

    // ← and → go to the navigation controller; nothing when there is none.
    bool moveLeft(ui::Responder* sender) override;
    bool moveRight(ui::Responder* sender) override;
    // Escape that nothing before the window took: nothing happens, and no bell rings.
    bool cancelOperation(ui::Responder* sender) override;
    // The content view controller when it is the column navigation controller.
    virtual std::shared_ptr<ui::ViewController> navigationController() const;

    // Focus queuing: while it is on, focus requests are recorded and announced, and the first click, mouse move
    // or key press other than ← and → applies the last one and switches queuing off.
    bool isQueuingEnabled() const override { return m_isQueuingEnabled; }
    void enableQueuing() override;
    void disableQueuing() override;
    // A web view is refused while queuing is on; anything else is queued or, with queuing off, focused now.
    bool makeFirstResponder(const std::shared_ptr<ui::Responder>& responder) override;
    bool queueWithFirstResponder(const std::shared_ptr<ui::Responder>& responder) override;
    void dequeueFirstResponderWith(const ui::Event& event) override;
    std::shared_ptr<ui::Responder> queuedFirstResponder() const override { return m_queuedFirstResponder; }
    // Focuses now unless queuing is on: a controller hands the focus to its view's first key view, nothing moves
    // the focus to the initial first responder after the key-view loop is rebuilt.
    virtual bool makeFirstResponderNow(const std::shared_ptr<ui::Responder>& responder);

    // From the visible columns of the navigation controller, else the window's own reading order.
    void recalculateKeyViewLoop() override;

    void sendEvent(const ui::Event& event) override;
    // Inside a key-down the block waits for that key's key-up; anywhere else it runs now.
    void onKeyUp(const std::function<void()>& block) override;
    bool isProbablySelectingInWebView() const { return m_isProbablySelectingInWebView; }
    // Starts a column pan from a scroll event in phase began; later scroll events drive it and its end phase, a
    // button or key event, the window losing key status or kPanTimeout without scroll events end it.
    virtual bool trackScrollAsPan(const ui::Event& event);
    bool isPanning() const { return m_pan != nullptr; }

    // The toolkit's own close, minimise and maximise buttons, in that order, those the style mask asks for.
    std::vector<std::shared_ptr<Button>> windowButtons() const;
    // Their place is fixed; nothing to lay out.
    virtual void layoutWindowButtons() {}
    // The width the content keeps clear of the buttons.
    virtual double windowButtonsWidth(bool ignoringTransform) const;
    // From the span w between the close button's middle and the zoom button's end, with the margins: none for
    // w ≤ 0, else w + min(w, 16).
    static double windowButtonsWidthFor(double w);
    // What the buttons do, through the window's host.
    void performClose();
    void performMiniaturize();
    void performZoom();

    // Overlays presented over this window; their presentation counts them.
    int overlaying() const { return m_overlaying; }
    void setOverlaying(int count) { m_overlaying = count; }
    // Ends an overlay: it ignores the mouse, fades out and leaves; the window becomes key again after the last.
    void removeOverlay(const std::shared_ptr<Overlay>& overlay);

    std::shared_ptr<ui::CoreTraitCollection> traitCollection() const override { return m_traitCollection; }
    void setTraitCollection(std::shared_ptr<ui::CoreTraitCollection> traits) { m_traitCollection = std::move(traits); }
    virtual void propagateTraitCollectionChange(ui::ViewController& controller,
                                                const std::shared_ptr<ui::CoreTraitCollection>& previous);

    void resignKeyWindow() override;
    void contentViewDidChange() override;

protected:
    // The overlay drawn over this window that takes its events now, if any.
    std::shared_ptr<Overlay> frontOverlay() const;
    // The pan's target: the content view controller when it pans, else the navigation controller when it does.
    std::shared_ptr<ui::ViewController> panTarget() const;
    // Feeds an event to a pan in progress; true when the pan took it.
    bool continuePan(const ui::Event& event);

private:
    void dequeue(const ui::Event* event);
    void endPan(bool cancelled = false);
    void schedulePanTimeout();
    void applyEventRules(const ui::Event& event);

    bool m_recalculatingKeyViewLoop = false;
    bool m_isQueuingEnabled = false;
    ui::EventMonitor m_monitor;
    std::shared_ptr<ui::Responder> m_queuedFirstResponder;
    int m_overlaying = 0;
    std::vector<std::function<void()>> m_onKeyUpHandlers;
    bool m_isProbablySelectingInWebView = false;
    std::shared_ptr<ui::CoreTraitCollection> m_traitCollection;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::shared_ptr<CorePanGestureRecognizer> m_pan;
    std::weak_ptr<ui::ViewController> m_panTarget;
    unsigned m_panGeneration = 0; // which pan the pending time-out belongs to, and how many events it has seen
};

} // namespace tarvel::corekit
