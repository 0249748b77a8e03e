/*
 * Drives the overlay of a toolkit window directly, without the presentation functions above it,
 * and checks where its card rests, how it is named and drawn, and which controller gets the host's
 * events. The fixture's present() does the steps a presentation needs: it counts the overlay on
 * the host, shows the controller and sets the overlay to full alpha. Controllers write what they
 * are told into a log that the tests compare. Slides and fades stand still until the springs are
 * settled, so a test can look at a state before, during and after a movement.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CorePanableViewController.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/MainThread.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit {
namespace {

using Overlay = CoreWindow::Overlay;
using Transition = Overlay::Transition;

// A controller that logs the calls it gets, in order. Its key handlers return true, which tells
// the sender that the key was used, so the log's last entry names the handler that took it.
class Presented : public ui::ViewController {
public:
    explicit Presented(ui::Size preferred = {}) { setPreferredContentSize(preferred); }
    // Neither at the origin nor of any card's size, so a frame such as (0, 0, 500, 400) found
    // later must have been set by the overlay.
    void loadView() override { setView(CoreKitView::create(ui::Rect(5, 5, 10, 10))); }
    void viewWillAppear() override { told.push_back("will appear"); }
    void viewDidAppear() override { told.push_back("did appear"); }
    void viewWillDisappear() override { told.push_back("will disappear"); }
    void viewDidDisappear() override { told.push_back("did disappear"); }
    bool cancelOperation(ui::Responder* /*sender*/) override {
        told.push_back("cancelled");
        return true;
    }
    bool insertNewline(ui::Responder* /*sender*/) override {
        told.push_back("return");
        return true;
    }
    std::vector<std::string> told;
};

// Logs its default button apart from insertNewline, so a test can tell which of the two ways
// Return took.
class Form final : public Presented, public roles::FormViewController {
public:
    bool pressDefaultButton() override {
        told.push_back("default button");
        return true;
    }
};

// A card that takes no Escape of its own, as the cards without a form.
class Declining final : public Presented {
public:
    bool cancelOperation(ui::Responder* /*sender*/) override { return false; }
};

// A navigation controller with one pinned column. It inherits the logging key handlers, so a key
// handed to it instead of to the column would show up in its own log.
class PannedNavigation final : public Presented,
                               public roles::NavigationViewController,
                               public CorePanableViewController {
public:
    // Empty, which leaves the pinned controller as the one column that can take a key.
    std::vector<std::shared_ptr<ui::ViewController>> visibleViewControllers() const override { return {}; }
    std::shared_ptr<ui::ViewController> pinnedViewController() const override { return pinned; }
    std::string shownTitle() const override { return title; }
    void handlePan(CorePanGestureRecognizer& /*pan*/) override { ++pans; }
    // Agrees to every pan, so the count depends on whether the scroll event got this far.
    bool shouldBeginPan(CorePanGestureRecognizer& /*pan*/, const ui::Event& /*event*/) override { return true; }
    std::shared_ptr<Presented> pinned = std::make_shared<Presented>();
    int pans = 0;
    std::string title;
};

// A host of 1000 × 800 and springs stepped by hand.
class OverlayTest : public testing::Test {
protected:
    test::ManualSprings springs;

    // Puts a controller on a new overlay over the host and returns that overlay. Calls may be
    // stacked, and each raises the host's count by one. A test that needs the host free again
    // calls removeOverlay itself.
    std::shared_ptr<Overlay> present(const std::shared_ptr<ui::ViewController>& controller,
                                     Transition transition = Transition::none,
                                     const std::shared_ptr<ui::ViewController>& sheetParent = nullptr,
                                     const std::shared_ptr<ui::View>& presentingView = nullptr) {
        // While overlays are counted the host refuses to become key, so the count goes up before
        // the overlay is shown.
        host->setOverlaying(host->overlaying() + 1);
        auto overlay = Overlay::create(host);
        overlay->show(controller, transition, sheetParent, presentingView);
        overlay->setAlphaValue(1); // faded in: it takes the host's events
        return overlay;
    }

    std::shared_ptr<CoreWindow> host = CoreWindow::create(ui::Rect(0, 0, 1000, 800));
};

TEST_F(OverlayTest, ACentredCardSitsALittleAboveTheMiddle) {
    auto controller = std::make_shared<Presented>(ui::Size{500, 400});
    auto overlay = present(controller);
    // The free width of 500 is halved to 250. Of the free height of 400, 152 goes above the card
    // and 248 below, where the exact middle would give 200 each.
    EXPECT_EQ(overlay->backgroundView()->frame(), ui::Rect(250, 152, 500, 400));
    EXPECT_EQ(controller->view()->superview(), overlay->backgroundView());
    EXPECT_EQ(controller->view()->frame(), ui::Rect(0, 0, 500, 400));
    EXPECT_EQ(controller->told, (std::vector<std::string>{"will appear", "did appear"}));
    EXPECT_EQ(overlay->backgroundColor().alpha(), 0.2) << "the tint";

    auto sliding = present(std::make_shared<Presented>(ui::Size{500, 400}), Transition::fromBottom);
    // The slide is seen in the layer's frame: y is 800, the host's height, before a frame is
    // stepped, and 152 once the springs rest.
    const auto& card = sliding->backgroundView();
    EXPECT_EQ(card->layer()->frame().origin.y, 800) << "it starts below the bottom edge";
    springs.settle();
    EXPECT_EQ(card->layer()->frame(), ui::Rect(250, 152, 500, 400));
}

TEST_F(OverlayTest, AControllerWithoutAPreferredSizeGets400By600WithinTheOverlay) {
    // A width of 0 discards the whole preferred size, the height of 300 included, and both
    // defaults apply.
    auto overlay = present(std::make_shared<Presented>(ui::Size{0, 300}));
    EXPECT_EQ(overlay->backgroundView()->frame().size, ui::Size(400, 600));

    host->setFrame(ui::Rect(0, 0, 1000, 500));
    auto low = present(std::make_shared<Presented>(ui::Size{0, 300}));
    // The padding of 10 at top and bottom leaves 480 of the 500, so the default height of 600 is
    // cut while the width stays 400.
    EXPECT_EQ(low->backgroundView()->frame().size, ui::Size(400, 480));
    EXPECT_EQ(overlay->frame(), host->frame()) << "overlays follow their host";
}

// A window made smaller after its card came (the desktop fits it to a small screen) fits the card in again, centred,
// so its bottom row stays in reach; made larger, the card takes its preferred size back.
TEST_F(OverlayTest, ACardFitsTheWindowAgainAfterTheWindowIsResized) {
    auto controller = std::make_shared<Presented>(ui::Size{480, 640});
    auto overlay = present(controller);
    ASSERT_EQ(overlay->backgroundView()->frame().size, ui::Size(480, 640));
    struct Case {
        double height;
        ui::Rect card;
    };
    // At height 600 the padding leaves 580, with 7 above the card and 13 below. Back at 800 the
    // card has its full 640 again, with 61 above and 99 below, which shows that the preferred
    // height outlives the cut. The left edge stays at (1000 - 480) / 2 = 260.
    for (const auto& c : {Case{600, ui::Rect(260, 7, 480, 580)}, Case{800, ui::Rect(260, 61, 480, 640)}}) {
        SCOPED_TRACE(c.height);
        host->setFrame(ui::Rect(0, 0, 1000, c.height));
        EXPECT_EQ(overlay->backgroundView()->frame(), c.card);
        EXPECT_EQ(controller->view()->frame(), ui::Rect(0, 0, c.card.size.width, c.card.size.height));
    }
}

TEST_F(OverlayTest, ASheetRestsOverItsColumnAndAgainstThePresentingView) {
    auto parent = std::make_shared<Presented>();
    host->contentView()->addSubview(parent->view());
    parent->view()->setFrame(ui::Rect(300, 0, 400, 800));
    auto sheet = present(std::make_shared<Presented>(ui::Size{500, 300}), Transition::none, parent);
    // The column spans x 300 to 700. With a padding of 10 the preferred width of 500 is cut to
    // 380, and the sheet rests at the bottom: 800 - 10 - 300 = 490.
    EXPECT_EQ(sheet->backgroundView()->frame(), ui::Rect(310, 490, 380, 300));

    // 60 high with its middle at window y 730: the card is taller, so it rests at the padding.
    auto button = ui::View::create(ui::Rect(20, 40, 100, 60));
    parent->view()->addSubview(button);
    auto against = present(std::make_shared<Presented>(ui::Size{500, 300}), Transition::none, parent, button);
    // The button's middle is 70 below the top. A card of 300 centred there would begin at -80, so
    // it is held at the padding of 10.
    EXPECT_EQ(against->backgroundView()->frame(), ui::Rect(310, 10, 380, 300));

    // The column moves from x 300 to 0, so the sheet's left edge has to go from 310 to 10. It must
    // get there without a spring step, or the sheet would trail behind its column.
    parent->view()->setFrame(ui::Rect(0, 0, 400, 800));
    sheet->layoutSheet();
    EXPECT_EQ(sheet->backgroundView()->layer()->frame().origin.x, 10) << "sideways at once";
    springs.settle();
    EXPECT_EQ(sheet->backgroundView()->layer()->frame(), ui::Rect(10, 490, 380, 300));
}

// A screen reader names the card as it reads: by the content's own name (an alert's message), else by the title
// its bars show; a card with neither gives none. The content's description is the card's. An alert's card is an
// alert, any other a dialog.
TEST_F(OverlayTest, TheCardIsNamedByItsContentOrItsBarTitle) {
    auto alert = std::make_shared<Presented>();
    alert->view()->setAccessibilityName("Mark All in \u201cTech\u201d as Read?");
    alert->view()->setAccessibilityDescription("3 unread articles will be marked as read.");
    alert->view()->setAccessibilityRole(ui::AccessibilityRole::alert);
    auto sheet = std::make_shared<PannedNavigation>();
    // The view of this controller has no accessibility name, so the card has to take the title
    // instead.
    sheet->title = "Add Account\u2026";
    const struct {
        std::shared_ptr<ui::ViewController> controller;
        std::string name, description;
        ui::AccessibilityRole role;
    } cases[] = {
        {alert, "Mark All in \u201cTech\u201d as Read?", "3 unread articles will be marked as read.",
         ui::AccessibilityRole::alert},
        {sheet, "Add Account\u2026", "", ui::AccessibilityRole::dialog},
        {std::make_shared<Presented>(), "", "", ui::AccessibilityRole::dialog},
    };
    for (const auto& c : cases) {
        auto overlay = present(c.controller);
        EXPECT_EQ(overlay->accessibilityName(), c.name);
        EXPECT_EQ(overlay->accessibilityDescription(), c.description) << c.name;
        EXPECT_EQ(overlay->accessibilityRole(), c.role) << c.name;
        // Takes this overlay off the screen before the next case puts up its own.
        overlay->orderOut();
    }
}

TEST_F(OverlayTest, TheCardFollowsTheClassicAppearance) {
    struct Case {
        bool classic;
        double corner, shadowRadius;
        float shadowOpacity;
    };
    for (const Case& c : {Case{true, 7, 2, 0.4f}, Case{false, 10, 15, 0.2f}}) {
        SCOPED_TRACE(c.classic);
        // Set before the card is created, because the card is checked straight after its creation,
        // with no later update.
        platform::UserDefaults::standard()->set(c.classic, "appearance.classic");
        auto card = Overlay::BackgroundView::create(ui::Rect(0, 0, 200, 100));
        EXPECT_EQ(card->layer()->cornerRadius(), c.corner);
        EXPECT_EQ(card->shadowLayer()->cornerRadius(), c.corner);
        EXPECT_EQ(card->shadowLayer()->shadowRadius(), c.shadowRadius);
        EXPECT_EQ(card->shadowLayer()->shadowOpacity(), c.shadowOpacity);
        EXPECT_FALSE(card->layer()->masksToBounds()) << "the shadow shows";
    }
    // The standard defaults are shared by the whole process, so a value left here would reach
    // other tests. The checks above are EXPECTs, which let a failing run get this far.
    platform::UserDefaults::standard()->removeObject("appearance.classic");
}

TEST_F(OverlayTest, EscapeThroughTheHostReachesTheFormOrThePinnedColumn) {
    ui::Event escape;
    escape.type = ui::EventType::keyDown;
    escape.characters = U"\x1b";
    escape.keyCode = ui::keyCode::escape;

    auto form = std::make_shared<Form>();
    auto overlay = present(form);
    host->sendEvent(escape); // the host's widget gets the keys and hands them on
    EXPECT_EQ(form->told.back(), "cancelled");
    // A copy keeps the type keyDown, so the characters and the key code are all that has to
    // change.
    ui::Event enter = escape;
    enter.characters = U"\r";
    enter.keyCode = ui::keyCode::returnKey;
    host->sendEvent(enter);
    EXPECT_EQ(form->told.back(), "default button") << "Return takes the form's default button";
    // The form's overlay has to be gone before the next part, or it could still take the host's
    // keys.
    host->removeOverlay(overlay);
    springs.settle();

    // A card that leaves Escape alone is closed, as its close button would close it.
    auto presenter = std::make_shared<Presented>();
    auto card = std::make_shared<Declining>();
    // Sets up the relation between presenter and card that Escape is to end. The overlay itself is
    // put up by the fixture's present().
    presenter->presentViewController(card, nullptr);
    ASSERT_EQ(presenter->presentedViewControllers().size(), 1u);
    overlay = present(card);
    host->sendEvent(escape);
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    host->removeOverlay(overlay);
    springs.settle();

    auto navigation = std::make_shared<PannedNavigation>();
    present(navigation);
    host->sendEvent(escape);
    EXPECT_EQ(navigation->pinned->told, std::vector<std::string>{"cancelled"});
    // This log also holds the appearance calls, so it is searched for the one entry and not
    // compared whole, as the pinned column's log is.
    EXPECT_TRUE(std::find(navigation->told.begin(), navigation->told.end(), "cancelled") == navigation->told.end())
        << "a navigation controller is no form";
    host->sendEvent(enter);
    EXPECT_EQ(navigation->pinned->told, (std::vector<std::string>{"cancelled", "return"}))
        << "Return reaches the page the card shows, as Escape does";
    EXPECT_TRUE(std::find(navigation->told.begin(), navigation->told.end(), "return") == navigation->told.end());

    ui::Event pan;
    pan.type = ui::EventType::scrollWheel;
    pan.phase = ui::EventPhase::began;
    pan.scrollingDeltaX = -20;
    host->sendEvent(pan);
    EXPECT_EQ(navigation->pans, 1) << "a horizontal scroll pans the presented controller";
}

TEST_F(OverlayTest, TheHostBecomesKeyAgainWhenTheLastOverlayHasFadedOut) {
    auto controller = std::make_shared<Presented>(ui::Size{300, 200});
    auto overlay = present(controller);
    EXPECT_TRUE(overlay->isKeyWindow());
    // Has no effect while an overlay is counted: the keys belong to the card in front.
    host->makeKeyWindow();
    EXPECT_FALSE(host->isKeyWindow());

    // hide() starts the fade, and removeOverlay() then gives the host its key status back without
    // waiting for the fade to end.
    overlay->hide(Transition::fromBottom);
    host->removeOverlay(overlay);
    EXPECT_TRUE(host->isKeyWindow());
    // The fading card still covers the host, so clicks have to pass through it.
    EXPECT_TRUE(overlay->ignoresMouseEvents());
    EXPECT_EQ(host->childWindows().size(), 1u) << "still fading";
    springs.settle();
    EXPECT_TRUE(host->childWindows().empty());
    EXPECT_FALSE(overlay->drawsInParentHost());
    // The view has left the card by the time the fade is over, which leaves the controller free to
    // be shown elsewhere.
    EXPECT_EQ(controller->view()->superview(), nullptr);
    EXPECT_EQ(controller->told.back(), "did disappear");
}

} // namespace
} // namespace tarvel::corekit
