/*
 * Checks the functions that present and dismiss controllers, from the presenter's relation to its
 * controller down to the overlay that appears among the window's children. Relations and counts
 * change as soon as a call returns, while alpha, key status and the removal of the overlay wait
 * for the springs, so the tests look both before and after settle(). Two tests at the end check a
 * panel's size and flags on their own, without the fixture.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/WindowRoles.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "corekit/windows/PresentationAnimator.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/MainThread.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit {
namespace {

class Screen : public ui::ViewController {
public:
    explicit Screen(ui::Size preferred = {}) { setPreferredContentSize(preferred); }
    void loadView() override { setView(CoreKitView::create(ui::Rect(0, 0, 100, 100))); }
};

// A sheet whose content is shorter than its preferred height, 250 against 500, so a test can tell
// which of the two was used.
class ScrollScreen final : public Screen, public roles::ScrollViewController {
public:
    using Screen::Screen;
    double scrollContentHeight() override { return 250; }
    // Keeps whether the view was loaded at the time of the call, so the flag also proves that the
    // entrance came after loading.
    void animateContentAppearance() override { appeared = isViewLoaded(); }
    bool appeared = false;
};

// A form on a card that counts the clicks and the Escapes it gets.
class CountingForm final : public Screen, public roles::FormViewController {
public:
    class View final : public CoreKitView {
    public:
        explicit View(CountingForm& form) : CoreKitView(ui::Rect(0, 0, 100, 100)), m_form(form) {}
        void mouseDown(const ui::Event& /*event*/) override { ++m_form.clicks; }

    private:
        // Not owned. The form owns this view, so the reference holds as long as nothing else keeps
        // the view beyond the form.
        CountingForm& m_form;
    };
    using Screen::Screen;
    void loadView() override { setView(std::make_shared<View>(*this)); }
    bool cancelOperation(ui::Responder* /*sender*/) override {
        ++escapes;
        return true;
    }
    int clicks = 0;
    int escapes = 0;
};

// A presenting screen filling a toolkit window of 1000 × 800, and springs stepped by hand.
class Presentation : public testing::Test {
protected:
    test::ManualSprings springs;
    void SetUp() override { window->setContentViewController(presenter); }

    // The overlay added last, or null if the window has no children or its last child is of
    // another kind. A dismissed overlay is still returned while it fades out, so settle before
    // asking for a newer one.
    std::shared_ptr<CoreWindow::Overlay> overlay() const {
        return window->childWindows().empty()
                   ? nullptr
                   : std::dynamic_pointer_cast<CoreWindow::Overlay>(window->childWindows().back());
    }

    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 1000, 800));
    std::shared_ptr<Screen> presenter = std::make_shared<Screen>();
};

TEST_F(Presentation, WithoutAnimationTheCardStandsAtOnceWhileTheOverlayFadesIn) {
    auto shown = std::make_shared<Screen>(ui::Size{500, 400});
    present(*presenter, shown, false);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(window->overlaying(), 1);
    EXPECT_EQ(overlay()->backgroundView()->layer()->frame(), ui::Rect(250, 152, 500, 400)) << "no slide";
    // The card is already in place but cannot be seen until the springs have stepped the fade.
    EXPECT_EQ(overlay()->alphaValue(), 0);
    springs.settle();
    EXPECT_EQ(overlay()->alphaValue(), 1);
    EXPECT_EQ(shown->presentingViewController(), presenter);
}

// A stalled fade (no frames at all) must not leave an unseen screen holding the window's keys and clicks.
TEST_F(Presentation, AScreenIsKeyAndTakesInputOnlyOnceItsFadeShowsIt) {
    // Gives the window the key status first, so the checks below show that it keeps it.
    window->makeKeyWindow();
    auto form = std::make_shared<CountingForm>(ui::Size{500, 400});
    present(*presenter, form, false);
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    // The card covers y 152 to 552 from the top, so its middle is at 352, or 800 - 352 = 448
    // counted from the bottom.
    click.locationInWindow = {500, 448}; // the card's middle, y up
    ui::Event escape;
    escape.type = ui::EventType::keyDown;
    escape.characters = U"\x1b";
    escape.keyCode = ui::keyCode::escape;

    ASSERT_EQ(overlay()->alphaValue(), 0);
    EXPECT_FALSE(overlay()->isKeyWindow());
    EXPECT_TRUE(window->isKeyWindow()) << "the window keeps the keys";
    window->sendEvent(click);
    window->sendEvent(escape);
    EXPECT_EQ(form->clicks, 0) << "a card not yet seen takes no click";
    EXPECT_EQ(form->escapes, 0);

    springs.settle();
    EXPECT_TRUE(overlay()->isKeyWindow()) << "key once shown";
    // The same two events as before, so the fade is the one thing that makes the difference.
    window->sendEvent(click);
    window->sendEvent(escape);
    EXPECT_EQ(form->clicks, 1);
    EXPECT_EQ(form->escapes, 1);

    // Taken out before it was ever shown: it never becomes key.
    auto unseen = std::make_shared<CountingForm>(ui::Size{500, 400});
    dismissFromPresenter(*form);
    // Lets the first overlay leave, so that overlay() below can only find the new one.
    springs.settle();
    present(*presenter, unseen, false);
    auto stalled = overlay();
    dismissFromPresenter(*unseen);
    // Acts as a late step of the fade on an overlay already dismissed. Reaching a visible alpha
    // must not take the keys from the window.
    stalled->setAlphaValue(0.5);
    EXPECT_FALSE(stalled->isKeyWindow());
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(Presentation, DismissingAChildOfASheetDismissesTheSheetAndFreesTheHost) {
    auto sheet = std::make_shared<ScrollScreen>(ui::Size{300, 500});
    auto child = std::make_shared<Screen>();
    sheet->addChild(child);
    presentSheet(*presenter, sheet, nullptr, true);
    EXPECT_TRUE(sheet->appeared) << "a scroll controller's content makes its entrance";
    // The width of 300 is the preferred one, but the content's 250 replaces the preferred height
    // of 500.
    EXPECT_EQ(overlay()->backgroundView()->frame().size, ui::Size(300, 250)) << "a sheet takes its content's height";
    springs.settle();
    EXPECT_FALSE(window->canBecomeKeyWindow());

    // The child was not presented itself. The call finds the sheet that contains it and dismisses
    // that.
    dismissFromPresenter(*child);
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    // The count is back to 0 at once, though the overlay stays a child of the window until its
    // fade has ended.
    EXPECT_EQ(window->overlaying(), 0);
    springs.settle();
    EXPECT_TRUE(window->childWindows().empty());
    EXPECT_TRUE(window->isKeyWindow());

    // A second call finds nothing presented and must leave the window and its count alone.
    dismissFromPresenter(*child); // shown nowhere now
    EXPECT_TRUE(window->childWindows().empty());
}

TEST_F(Presentation, APresenterOutsideAToolkitWindowShowsNothing) {
    // A plain window, not a CoreWindow, so it has no overlays to show a card on.
    auto plain = ui::Window::create(ui::Rect(0, 0, 400, 300));
    auto other = std::make_shared<Screen>();
    plain->setContentViewController(other);
    present(*other, std::make_shared<Screen>(ui::Size{100, 100}), true);
    EXPECT_TRUE(plain->childWindows().empty());
}

TEST(CorePanel, ItsSizeComesFromThePreferredSizeWithinTheWorkArea) {
    struct Case {
        ui::Size preferred;
        std::optional<double> workArea;
        ui::Size size;
    };
    // A zero in either dimension gives the default of 480 × 640. Otherwise the preferred size
    // holds, even below the default as with 320 × 200, and a known work area caps the height: 2000
    // becomes 1000, but stays 2000 without one.
    const Case cases[] = {
        {{300, 0}, 1000, {480, 640}},     {{0, 300}, std::nullopt, {480, 640}},
        {{600, 2000}, 1000, {600, 1000}}, {{600, 2000}, std::nullopt, {600, 2000}},
        {{320, 200}, 1000, {320, 200}},
    };
    for (const auto& c : cases) {
        auto controller = std::make_shared<Screen>(c.preferred);
        EXPECT_EQ(CorePanel::contentSizeFor(*controller, c.workArea), c.size)
            << c.preferred.width << " × " << c.preferred.height;
        // The preferred size is set to zero once the panel has taken it over. Where the default
        // was used, this is left unchecked.
        if (c.size != CorePanel::kDefaultSize) {
            EXPECT_EQ(controller->preferredContentSize(), ui::Size(0, 0)) << "spent";
        }
    }
}

TEST(CorePanel, ResizingAndStatusFlagsChangeOnlyTheirOwnBits) {
    using Mask = ui::Window::StyleMask;
    const unsigned mask = Mask::titled | Mask::closable | Mask::resizable | Mask::fullSizeContentView;
    auto panel = CorePanel::create(ui::Rect(0, 0, 480, 640), mask);
    // Clears one bit of the mask. The comparison with the whole mask shows that the title, the
    // close button and the full-size content are kept.
    panel->setResizable(false);
    EXPECT_EQ(panel->styleMask(), mask & ~Mask::resizable);
    EXPECT_TRUE(panel->canBecomeKeyWindow());
    panel->setCanBecomeKeyWindow(false);
    panel->setCanBecomeMainWindow(false);
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    EXPECT_FALSE(panel->canBecomeMainWindow());
}

} // namespace
} // namespace tarvel::corekit
