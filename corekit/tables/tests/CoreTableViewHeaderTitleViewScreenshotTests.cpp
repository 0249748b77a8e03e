/*
 * Renders one pinned and one unpinned section header in a real GTK window and checks single pixels
 * of the screenshot. A manual clock and a manual display link drive the pin animation to its end
 * before the picture is taken, so the result does not hang on real time. The face, the link source
 * and the clock are replaced for the test; the first two are shared state and are cleared again at
 * the end.
 */
#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::tables {
namespace {

TEST(CoreTableViewHeaderTitleViewScreenshot, APinnedHeaderShowsItsLineAndBackgroundAndTheTitleInks) {
    test::initGtk();
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    ui::ManualDisplayLinkSource source{60};
    anim::DisplayLinkManager::shared().setSource(&source);

    // The colours differ clearly from each other and from the white window, so one pixel tells
    // which surface is on top.
    const ui::Color ground = ui::Color::sRGB(0.9, 0.95, 1.0), headerGround = ui::Color::sRGB(1.0, 0.95, 0.85);
    const ui::Color separator = ui::Color::sRGB(0.8, 0.2, 0.2);
    auto face = CoreFace::light();
    face->background = {ground, std::nullopt, std::nullopt};
    face->header.background = {headerGround, std::nullopt, std::nullopt};
    face->header.separator = separator;
    face->header.title = ui::Color::black();
    CoreFace::setCurrent(face);

    // Two 28-point headers at 0 and 40 leave white strips at 28 to 40 and 68 to 72, where a line
    // under either header would show.
    auto window = ui::Window::create(ui::Rect(0, 0, 320, 72));
    window->setBackgroundColor(ui::Color::white());
    auto pinned = CoreTableViewHeaderTitleView::create("header");
    auto unpinned = CoreTableViewHeaderTitleView::create("header");
    pinned->setFrame(ui::Rect(0, 0, 320, 28));
    unpinned->setFrame(ui::Rect(0, 40, 320, 28));
    pinned->setTitle("Today");
    unpinned->setTitle("Yesterday");
    window->contentView()->addSubview(pinned);
    window->contentView()->addSubview(unpinned);
    pinned->updateAppearance();
    unpinned->updateAppearance();
    pinned->setPinned(true);
    // Stops once no animation needs the link any more; the limit of 300 ticks keeps an animation
    // that never ends from hanging the test.
    for (int i = 0; i < 300 && !anim::DisplayLinkManager::shared().isPaused(); ++i)
        source.tick();
    ui::Transaction::flush();

    auto& host = ui::WindowHost::of(window);
    // A fatal failure inside a helper returns only from that helper, so it has to be checked for
    // here to stop the test too.
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    const auto shot = test::Screenshot::take(*window, "table_headers");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The line hangs one pixel under the pinned header's bottom edge.
    EXPECT_TRUE(shot.shows("the pinned header's line", 160, 28, separator));
    EXPECT_TRUE(shot.shows("the pinned header's background", 160, 27, headerGround));
    EXPECT_TRUE(shot.shows("the unpinned header's background", 160, 40 + 27, ground));
    EXPECT_TRUE(shot.shows("no line under the unpinned header", 160, 40 + 28, ui::Color::white()));
    // Dark ink inside the first glyph's box at the 20-point left inset, in both headers.
    for (const double top : {0.0, 40.0}) {
        // Starts at white and keeps the lowest mean of the three channels. The two backgrounds
        // have means of about 0.93 and 0.95, so only title ink can bring it below 0.4.
        double darkest = 1;
        for (double y = top + 8; y < top + 20; y += 0.5)
            for (double x = 20; x < 28; x += 0.5)
                if (const auto rgba = shot.at(x, y))
                    darkest = std::min(darkest, (rgba->red + rgba->green + rgba->blue) / 3);
        EXPECT_LT(darkest, 0.4) << "the title's first glyph in the header at " << top;
    }

    host.close();
    test::drainMainQueue();
    // The shared manager holds the address of a local source, so it must let go before this
    // function returns.
    anim::DisplayLinkManager::shared().setSource(nullptr);
    CoreFace::setCurrent(nullptr);
}

} // namespace
} // namespace tarvel::corekit::tables
