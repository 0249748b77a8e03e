#pragma once

#include <memory>
#include <optional>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/windows/CoreWindow.h"

namespace tarvel::corekit {

// A presented controller on a card over its host window, which the overlay dims with 20 % black. GTK cannot lay a
// window over another, so the overlay is a window of the model that the host's own widget draws above its content
// at the overlay's alpha, and the host hands it its events while it is up. The card sits a little above the middle
// or, as a sheet, over the presenting column against a given view; card frames are in the flipped content view,
// sheet rectangles of the presenting views in window coordinates (y up), as the placement has always used them.
// Escape goes to the presented controller and closes the card when the controller does not take it; Return goes to
// a form's default button; a horizontal scroll pans the controller, and a drag on the overlay moves the host window
// (not in full screen). Thread: main.
class CoreWindow::Overlay final : public CoreWindow {
public:
    enum class Transition { none, fromBottom };
    class ContentView;
    class BackgroundView;

    // Made empty and transparent and laid over the host as its child window; key once its fade-in shows it.
    static std::shared_ptr<Overlay> create(const std::shared_ptr<CoreWindow>& host);
    Overlay(const std::shared_ptr<CoreWindow>& host, bool isFullScreen);

    // Puts the controller on a new card (its preferred size, else 400 × 600, within the overlay less the padding)
    // and brings the card in.
    void show(const std::shared_ptr<ui::ViewController>& controller, Transition transition,
              const std::shared_ptr<ui::ViewController>& sheetParent, const std::shared_ptr<ui::View>& presentingView);
    // Starts taking the card out.
    void hide(Transition transition);
    // Places a sheet's card again, after the host's columns moved.
    void layoutSheet();
    // Sizes and centres a card that is no sheet again within the overlay, after the overlay's size changed.
    void fitCard();
    // Takes the controller's view off the card and hides the overlay.
    void orderOut();

    // Where a card of the size goes: centred, a little above the middle of the bounds.
    static ui::Rect centredFrame(ui::Rect bounds, ui::Size size);
    // Where a sheet's card of the size goes over the parent, given in window coordinates with its bounds' height,
    // against the presenting view (window coordinates) when there is one.
    static ui::Rect sheetFrame(ui::Rect bounds, ui::Size padding, ui::Rect parentInWindow, double parentHeight,
                               std::optional<ui::Rect> presentingInWindow, ui::Size size);

    bool drawsInParentHost() const override { return m_orderedIn; }
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores) { m_ignoresMouseEvents = ignores; }
    bool isFullScreen() const { return m_isFullScreen; }
    ui::Size padding() const { return m_padding; }
    std::shared_ptr<CoreWindow> host() const { return m_host.lock(); }
    const std::shared_ptr<BackgroundView>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<ui::ViewController>& attachedViewController() const { return m_attachedViewController; }

    // Published for a screen reader as the card reads: a dialog, or an alert when its content is one (the host
    // folds the content into the card, so the message is spoken once), named by the content's own name (an
    // alert's message), else the title its bars show.
    ui::AccessibilityRole accessibilityRole() const override;
    std::string accessibilityName() const override;
    std::string accessibilityDescription() const override; // the content's (what an alert goes on to say)
    bool canBecomeMainWindow() const override { return false; }
    bool canBecomeKeyWindow() const override { return childWindows().empty() && isShownInParentHost(); }
    void alphaValueDidChange() override;
    ui::Rect contentLayoutRect() const override;
    ui::Rect constrainFrameRect(ui::Rect proposed) const;
    bool cancelOperation(ui::Responder* sender) override;
    bool insertNewline(ui::Responder* sender) override;
    void sendEvent(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;
    std::shared_ptr<ui::ViewController> navigationController() const override;

private:
    void placeSheet(bool animated);
    ui::Rect sheetPlacement() const;

    ui::Size m_padding{10, 10};
    bool m_isFullScreen = false;
    bool m_orderedIn = true;
    bool m_ignoresMouseEvents = false;
    bool m_keyWhenShown = false;
    std::weak_ptr<CoreWindow> m_host;
    std::shared_ptr<ui::ViewController> m_parentViewControllerForSheet;
    std::shared_ptr<BackgroundView> m_backgroundView;
    std::shared_ptr<ui::ViewController> m_attachedViewController;
    std::shared_ptr<ui::View> m_presentingView;
};

// The overlay's content view; the cards lie in it.
class CoreWindow::Overlay::ContentView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void resizeSubviewsWithOldSize(ui::Size oldSize) override; // fits its overlay's card again
};

// The card: the current face's background with rounded corners and a soft shadow, squarer and harder in the
// classic appearance ("appearance.classic").
class CoreWindow::Overlay::BackgroundView final : public CoreKitView {
public:
    static std::shared_ptr<BackgroundView> create(ui::Rect frame);
    explicit BackgroundView(ui::Rect frame);
    const std::shared_ptr<CoreLayer>& shadowLayer() const { return m_shadowLayer; }

private:
    std::shared_ptr<CoreLayer> m_shadowLayer;
};

} // namespace tarvel::corekit
