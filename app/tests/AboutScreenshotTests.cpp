/*
 * Shows the About screen in real GTK windows and checks its size, colours, closing, change of face
 * and back navigation. The fixture sets the process-wide face, text size and display link source
 * before each test, and clears the face and the source afterwards. Tests reach the screen through
 * a weak pointer that showAbout() fills, while the panel or window is held by the fixture.
 * Animation frames come from a source the tests step by hand, so a test ticks before it looks at a
 * settled state.
 */
#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/AboutViewController.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::app {
namespace {

using tarvel::test::inkIn;
using tarvel::test::inPicture;

using corekit::nav::CoreBarItem;

class AboutPanelTest : public testing::Test {
protected:
    // GTK is started once for the suite, before the first test makes a window.
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        auto face = corekit::CoreFace::light();
        face->systemAppearance = ui::SystemAppearance::light;
        corekit::CoreFace::setCurrent(face);
        corekit::ContentSize::setCategory(2);
        // The manager gets a pointer to a member of this fixture, so TearDown has to take it back
        // before the fixture is destroyed.
        corekit::anim::DisplayLinkManager::shared().setSource(&frames);
    }
    // Hosts are closed while their windows still exist, since the host is looked up from the
    // window. The queue is drained after the windows are released and before the frame source
    // goes, so work they left behind does not run in the next test.
    void TearDown() override {
        for (const auto& shown : {std::static_pointer_cast<ui::Window>(panel), window})
            if (shown)
                if (auto* host = ui::WindowHost::find(*shown))
                    host->close();
        panel.reset();
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
        test::drainMainQueue();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
    }
    // Steps the hand-driven source, so the test decides how many frames pass.
    void tick(int count) {
        for (int i = 0; i < count; ++i)
            frames.tick();
    }

    ui::ManualDisplayLinkSource frames{60};
    // Does not own the screen: lock() gives null once nothing else holds it, which is how the
    // tests see whether it still lives.
    std::weak_ptr<AboutViewController> about;
    std::shared_ptr<corekit::CorePanel> panel;
    std::shared_ptr<ui::Window> window;
};

TEST_F(AboutPanelTest, TheAboutPanelAtTheFormsSize) {
    panel = showAbout(about, nullptr);
    ASSERT_TRUE(panel);
    const auto screen = about.lock();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(panel->isResizable());
    const ui::Size preferred = screen->preferredContentSize();
    auto& host = ui::WindowHost::of(panel);
    // Showing, ticking and waiting for drawn frames come before the measurements and the picture,
    // which need the final layout.
    test::showAtWindowSize(host);
    tick(120);
    test::waitForFrames(host.host().widget(), 3);
    EXPECT_EQ(panel->contentView()->bounds().size, preferred) << "the panel takes the form's size";
    EXPECT_EQ(screen->navigationBarItemIdentifiers().front(), "close.*");

    const auto shot = test::Screenshot::take(*panel, "about");
    // A width of 0 marks a picture that could not be taken, and the error text says why. The
    // colour checks below would mean nothing without a picture.
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto face = screen->face();
    EXPECT_EQ(face->name, corekit::CoreFace::sharedLight()->name) << "the light chrome face on a light background";
    const ui::Color background = test::backgroundOf(*face, ui::SystemAppearance::light);

    const auto title =
        std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*screen, AboutViewController::kTitleIdentifier));
    ASSERT_TRUE(title) << "the bar made the form's title item";
    const auto& large = *title->labels()->large;
    ASSERT_TRUE(title->labels()->largeTitleVisible);
    EXPECT_TRUE(inkIn(shot, "the large title", inPicture(large, large.bounds(), *panel),
                      test::over(face->navigationBar.title, background)));

    const auto& cells = screen->formView()->cells();
    const auto realm = std::find_if(cells.begin(), cells.end(), [](const auto& c) { return c->key() == "realm"; });
    ASSERT_NE(realm, cells.end());
    const auto& button = *dynamic_cast<const forms::FormView::MultiButtonCell&>(**realm).button();
    // The chevron sits in the 16 points the decoration keeps at the right of the content.
    const double right = button.bounds().maxX() - button.horizontalInset();
    // With button bounds from 0 to 300 and an inset of 10, `right` is 290 and the searched strip
    // runs from 274 to 290 over the button's full height.
    const ui::Rect arrow(right - 16, button.bounds().minY(), 16, button.bounds().height());
    const ui::Color rowColour = face->form.cell.background.color;
    EXPECT_TRUE(inkIn(shot, "the link row's arrow", inPicture(button, arrow, *panel),
                      test::over(face->cell.button.normal.disabled, rowColour)));
    const ui::Rect row = inPicture(**realm, (*realm)->bounds(), *panel);
    // The sample lies halfway between the panel's left edge and the row: a row that begins at 40
    // is sampled at 20, where only the form's own background shows.
    EXPECT_TRUE(shot.shows("the form beside the rows", row.minX() / 2, row.midY(), face->form.background.color, 0.03));
}

TEST_F(AboutPanelTest, TheCommandRaisesTheOpenScreenAndTheCloseItemHidesIt) {
    panel = showAbout(about, nullptr);
    ASSERT_TRUE(panel);
    auto& host = ui::WindowHost::of(panel);
    test::showAtWindowSize(host);
    const auto first = about.lock();
    // The item is a new one that merely carries the identifier, not the one in the bar, so the
    // form has to decide by identifier.
    EXPECT_TRUE(first->performActionForItem(*CoreBarItem::Button::create("close.*"), {}));
    EXPECT_FALSE(panel->isVisible()) << "closing hides the panel that holds the form";

    // An empty result here means the existing panel was raised, not that showing failed. The weak
    // pointer must still lock to the same screen afterwards, so closing may hide the panel but not
    // destroy the form.
    EXPECT_FALSE(showAbout(about, nullptr)) << "no second panel while the first lives";
    EXPECT_TRUE(panel->isVisible()) << "shown again";
    EXPECT_EQ(about.lock(), first);
}

TEST_F(AboutPanelTest, AnAppearanceChangeGivesTheOpenScreenTheChromeFaceOfTheNewBackground) {
    panel = showAbout(about, nullptr);
    ASSERT_TRUE(panel);
    const auto screen = about.lock();
    ASSERT_EQ(screen->face()->name, corekit::CoreFace::sharedLight()->name);
    auto dark = corekit::CoreFace::dark();
    dark->systemAppearance = ui::SystemAppearance::dark;
    // updateAboutFace() is passed only the screen, so the new face has to be the current one
    // before the call.
    corekit::CoreFace::setCurrent(dark);
    updateAboutFace(about);
    EXPECT_EQ(screen->face()->name, corekit::CoreFace::sharedDark()->name);
    // The pointer form of any_cast gives null when the background holds another type, which the
    // assertion below turns into a readable failure.
    const auto* shown = std::any_cast<corekit::CoreFace::Background>(
        &dynamic_cast<const corekit::CoreBackgroundView&>(*screen->view()).currentBackground());
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, corekit::CoreFace::sharedDark()->form.background) << "the form took the new face";
}

TEST_F(AboutPanelTest, BelowAnotherColumnBackStepsBackOnlyWhilePinned) {
    auto pages = std::make_shared<test::GroupedNavigation>();
    auto settings = test::FakeColumn::create("settings");
    auto shown = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 500));
    // Kept in the fixture so that TearDown detaches the pages and closes the window even when an
    // assertion ends the test early.
    window = shown;
    shown->setContentViewController(pages);
    pages->view()->setFrame(ui::Rect(0, 0, 900, 500));
    pages->setViewControllers({settings});
    pages->layout();
    // Settings is pinned first so that there is a page to go back to. The push then moves the pin
    // to the About column, which the assertion confirms before back is tried.
    pages->pin(settings, nullptr, false);
    auto pushed = AboutViewController::create();
    auto column = forms::FormColumn::create(pushed);
    pages->push(column, false);
    ASSERT_EQ(pages->pinned(), column);
    EXPECT_EQ(pushed->navigationBarItemIdentifiers().front(), "navback.*");
    auto back = CoreBarItem::Button::create("navback.*");
    EXPECT_TRUE(pushed->performActionForItem(*back, {}));
    // Gives the step back its frames before the pin is read.
    tick(300);
    EXPECT_EQ(pages->pinned(), settings) << "back to the settings page";
    // The same item is refused the second time: the form is still alive through `pushed`, but its
    // column is no longer pinned, and false tells the caller that nothing was handled.
    EXPECT_FALSE(pushed->performActionForItem(*back, {})) << "no longer in the current pin group";
}

} // namespace
} // namespace tarvel::app
