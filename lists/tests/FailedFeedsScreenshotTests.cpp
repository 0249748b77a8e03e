#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <glib.h>
#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/windows/CoreWindow.h"
#include "lists/FailedFeedsPage.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using lists::FailedFeedsPage;

using tarvel::test::inPicture;

// The bar's own colour, right of the close button and the title.
ui::Color colourAtTopRight(const test::Screenshot& shot) {
    return test::colourAt(shot, shot.width() - 10, 110);
}

// Some points of the area are not the background: text whose exact colour (dimmed, or the bar's) the test does not
// pin.
testing::AssertionResult drawnIn(const test::Screenshot& shot, std::string_view what, ui::Rect area,
                                 const ui::Color& background) {
    return test::drawnIn(shot, what, area, background, 10);
}

// Two failed feeds of an account, the second being unsubscribed, on the page alone in a window.
class FailedFeedsScreenshotTest : public test::ModelTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        test::SubscriptionFixture streams(m_user);
        for (const char* title : {"Alpha Daily", "Bravo Weekly"}) {
            auto feed = streams.add<Feed>(title, 0);
            write([&] {
                database()
                    ->object<Feed>(feed->id())
                    ->setUrl("https://" + std::string(title).substr(0, 5) + ".example/feed.xml");
            });
            streams.setRequestError(*feed);
        }
        corekit::anim::DisplayLinkManager::shared().setSource(&m_frames);
    }
    void TearDown() override {
        if (window)
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
        navigation.reset();
        page.reset();
        ASSERT_TRUE(test::drainMainQueue());
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        ModelTest::TearDown();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            m_frames.tick();
    }
    std::shared_ptr<FailedFeedsPage::Cell> cellAt(std::int64_t row) const {
        const auto& cells = page->tableView()->tableLayout().cellForIndexPath();
        const auto found = cells.find(makeIndexPath(0, row));
        return found == cells.end() ? nullptr : std::dynamic_pointer_cast<FailedFeedsPage::Cell>(found->second);
    }

    void showPage(ui::SystemAppearance system) {
        auto appearance =
            system == ui::SystemAppearance::dark ? corekit::Appearance::dark() : corekit::Appearance::light();
        corekit::Appearance::setCurrent(appearance);
        face = appearance->streams;
        face->systemAppearance = system;
        corekit::CoreFace::setCurrent(face);
        navigation = std::make_shared<test::GroupedNavigation>();
        window = corekit::CoreWindow::create(ui::Rect(0, 0, 480, 520), ui::Window::StyleMask::resizable);
        window->setSystemAppearance(system);
        page = FailedFeedsPage::create(*m_user);
        navigation->setViewControllers({page});
        window->setContentViewController(navigation);
        navigation->setFace(face);
        test::showAtWindowSize(ui::WindowHost::of(window));
        ASSERT_TRUE(test::drainMainQueue());
        frames(60);
    }

    ui::ManualDisplayLinkSource m_frames{60};
    platform::ManualClock m_clock;
    platform::ClockOverride m_useClock{m_clock};
    std::shared_ptr<corekit::CoreFace> face;
    std::shared_ptr<test::GroupedNavigation> navigation;
    std::shared_ptr<corekit::CoreWindow> window;
    std::shared_ptr<FailedFeedsPage> page;
};

TEST_F(FailedFeedsScreenshotTest, TwoFailedFeedsOneBeingUnsubscribed) {
    showPage(ui::SystemAppearance::light);
    auto& host = ui::WindowHost::of(window);
    ASSERT_EQ(page->collection().count(), 2u);
    EXPECT_EQ(page->navigationBarItemIdentifiers(), (std::vector<std::string>{"close.*", "title.fail"}))
        << "the first page of its navigation closes it";
    auto alpha = cellAt(0), bravo = cellAt(1);
    ASSERT_TRUE(alpha && bravo);
    bravo->setUnsubscribing(true);
    frames(30);
    test::waitForFrames(host.host().widget(), 3);
    auto shot = test::Screenshot::take(*window, "failed-feeds");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const ui::Color background = face->background.color;
    // The first pill: a white wash with the error colour's title.
    const auto& pill = *alpha->unsubscribeButton();
    const ui::Rect pillArea = inPicture(pill, pill.bounds(), *window);
    EXPECT_GE(pillArea.height(), 22);
    EXPECT_TRUE(shot.shows("the pill's wash", pillArea.minX() + 12, pillArea.minY() + 3,
                           test::over(ui::Color::white().withAlpha(0.85), background), 0.06));
    EXPECT_TRUE(inkIn(shot, "the pill's title", pillArea.insetBy(8, 4),
                      test::over(face->errorColor().withAlpha(0.75), ui::Color::white().withAlpha(0.85)), 0.15));
    // The second: the page's own background, its title in the rows' text colour.
    const auto& busy = *bravo->unsubscribeButton();
    EXPECT_EQ(busy.title(0), "UNSUBSCRIBING…");
    const ui::Rect busyArea = inPicture(busy, busy.bounds(), *window);
    EXPECT_GT(busyArea.width(), pillArea.width()) << "the longer title widens the pill";
    EXPECT_TRUE(shot.shows("the busy pill's background", busyArea.minX() + 12, busyArea.minY() + 3, background, 0.06));
    EXPECT_TRUE(drawnIn(shot, "the busy pill's title", busyArea.insetBy(8, 4), background));

    // The caption under the large title.
    auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(
        corekit::barItem(*page, FailedFeedsPage::kTitleIdentifier));
    ASSERT_TRUE(title);
    const auto& caption =
        title->labels()->largeTitleVisible ? *title->labels()->largeCaption : *title->labels()->regularCaption;
    const ui::Color bar = colourAtTopRight(shot);
    EXPECT_TRUE(drawnIn(shot, "the caption", inPicture(caption, caption.bounds(), *window), bar));
}

// On the dark page both pills are a faint lightening of it, their titles in the page's own strong colours.
TEST_F(FailedFeedsScreenshotTest, ThePillsReadOnTheDarkPage) {
    showPage(ui::SystemAppearance::dark);
    ASSERT_EQ(page->collection().count(), 2u);
    auto alpha = cellAt(0);
    ASSERT_TRUE(alpha);
    test::waitForFrames(ui::WindowHost::of(window).host().widget(), 3);
    auto shot = test::Screenshot::take(*window, "failed-feeds-dark");
    ASSERT_GT(shot.width(), 0) << shot.error();

    // The row's own background, as shown left of the first pill.
    const auto& first = *alpha->unsubscribeButton();
    const ui::Rect firstArea = inPicture(first, first.bounds(), *window);
    const ui::Color row = test::colourAt(shot, firstArea.minX() - 4, firstArea.midY());
    ASSERT_LT(row.rgba().red, 0.3) << "a dark page";
    const ui::Color plate = test::over(ui::Color::white().withAlpha(0.14), row);
    for (const auto* button : {alpha->unsubscribeButton().get(), alpha->tryAgainButton().get()}) {
        SCOPED_TRACE(button->title(0).value_or(""));
        const ui::Rect area = inPicture(*button, button->bounds(), *window);
        EXPECT_TRUE(shot.shows("the pill's dark plate", area.minX() + 12, area.minY() + 3, plate, 0.04));
    }
    const auto& retry = *alpha->tryAgainButton();
    EXPECT_TRUE(inkIn(shot, "Try Again's light title", inPicture(retry, retry.bounds(), *window).insetBy(8, 4),
                      test::over(face->cell.title.normal.withAlpha(0.75), plate), 0.15));
}

} // namespace
} // namespace tarvel
