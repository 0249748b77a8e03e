/*
 * Takes three pictures of one list title: large, collapsed into the bar, and pulled until the
 * refresher is ready. build assembles the views and must run first, since it also sets the face.
 * scroll then moves the list and resizes the bar to match, and shoot settles the frames before it
 * captures. Text is checked by searching a box for ink, flat areas by sampling one point.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/controls/tests/ControlsScreenshotTest.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "corekit/navigation/tests/TitleTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

using Title = CoreBarItem::Title;

constexpr double kWidth = 400;
// A runtime value, so it cannot be constexpr. kHeight reads it and must stay below it, because
// these constants are initialised in the order they are declared.
const double kSpacing = Title::regularHeaderHeightShort();
const double kPull = 100;
const double kHeight = 52 + kSpacing + kPull; // room for the bar pulled open

// Reports itself enabled and accepts each trigger, so the title has a delegate that allows pulling
// to refresh.
class Refreshing final : public CoreBarItemTitleRefreshable {
public:
    bool titleRefresherIsEnabled() override { return true; }
    bool titleRefresherDidTrigger() override { return true; }
};

// A list's title in a stand-in navigation bar that grows with the list's visible header, as the bar does.
class TitleScreenshot : public test::ControlsScreenshotTest {
protected:
    TitleScreenshot() : ControlsScreenshotTest(ui::Rect(0, 0, kWidth, kHeight)) {}

    void build() {
        // The face is null until this line; colours are read from it only after build.
        face = CoreFace::current();
        content->setBackgroundColor(face->background.color);
        content->addSubview(bar);
        bar->addSubview(segment);
        segment->setBackgroundColor(face->navigationBar.background.color);
        segment->addSubview(fixture.item->container());
        // The fixture's owner member keeps the delegate alive for the whole test, whether or not
        // the item holds on to it.
        fixture.item->delegate = owner;
        fixture.labels()->setTitle("Articles");
    }

    // The list scrolled so `visible` points of its header show, the bar following.
    void scroll(double visible) {
        // The list moves first, then the bar and container take their new height, and the labels
        // are laid out last so that they see both.
        fixture.place(visible);
        // A fully scrolled header (visible 0) leaves 52 points, a pull of 100 beyond the header
        // gives exactly kHeight, and a negative value still keeps 52.
        const double height = std::max(52 + visible, 52.0);
        segment->setFrame(ui::Rect(0, 0, kWidth, height));
        fixture.item->container()->setFrame(ui::Rect(0, 0, kWidth, height));
        fixture.labels()->layoutLabels();
    }

    test::Screenshot shoot(ui::WindowHost& host, const std::string& name) {
        frames.settle();
        test::waitForFrames(host.host().widget(), 2);
        return test::Screenshot::take(*m_window, name);
    }

    // The box of the large title's first glyph, "A".
    ui::Rect firstGlyph() const {
        // Measures an "A" in the large title's font to get the glyph's width; position and height
        // come from the real label, so the box depends on the title starting with that letter.
        const auto probe = CoreLabel::create();
        probe->setFont(fonts::largeTitleBold());
        probe->setText("A");
        const ui::Rect large = fixture.labels()->large->frame();
        return ui::Rect(large.minX(), large.minY(), probe->textWidth(), large.height());
    }

    testing::AssertionResult inkIn(const test::Screenshot& shot, std::string_view what, ui::Rect box,
                                   const ui::Color& ink) const {
        // Samples the middle of each one-point square and stops at the first match. A search is
        // needed because the exact place of a stroke is not known; the wide tolerance also admits
        // partly covered pixels.
        for (double y = box.minY(); y < box.maxY(); y += 1)
            for (double x = box.minX(); x < box.maxX(); x += 1)
                if (shot.shows(what, x + 0.5, y + 0.5, ink, 0.15))
                    return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no ink of " << what << " in its box";
    }

    // Declared first among the members, so it is destroyed after the views.
    test::ManualFrames frames;
    std::shared_ptr<CoreFace> face;
    test::TitleFixture fixture{kSpacing, Title::SizeMode::regular, kWidth};
    std::shared_ptr<Refreshing> owner = std::make_shared<Refreshing>();
    std::shared_ptr<test::TestNavigationBar> bar =
        std::make_shared<test::TestNavigationBar>(ui::Rect(0, 0, kWidth, kHeight));
    std::shared_ptr<test::TestBarSegment> segment =
        std::make_shared<test::TestBarSegment>(ui::Rect(0, 0, kWidth, kHeight));
};

TEST_F(TitleScreenshot, TheLargeTitleCollapsesIntoTheBarAndAPullReadiesTheRefresher) {
    build();
    auto& host = show();
    scroll(kSpacing);
    const ui::Color background = face->navigationBar.background.color;
    const ui::Color title = test::over(face->navigationBar.title, background);
    // Taken while the large title is showing and kept, so that the check after the collapse
    // searches the place where the title used to be.
    const ui::Rect glyph = firstGlyph();
    {
        const auto shot = shoot(host, "title_large");
        ASSERT_GT(shot.width(), 0) << shot.error();
        // The 15 is the default location of the fixture's TitledList.
        EXPECT_EQ(glyph.minX(), 15) << "the large title starts at the list's location";
        EXPECT_TRUE(inkIn(shot, "the large title's A", glyph, title));
        const ui::Rect regular = fixture.labels()->regular->frame();
        EXPECT_TRUE(
            shot.shows("the bar where the hidden regular title is", regular.midX(), regular.midY(), background, 0.02));
    }

    scroll(0);
    ASSERT_FALSE(fixture.labels()->largeTitleVisible);
    {
        const auto shot = shoot(host, "title_regular");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_FALSE(inkIn(shot, "the collapsed large title's A", glyph, title));
        const ui::Rect regular = fixture.labels()->regular->frame();
        // A box of 12 by 8 points around the label's centre, wide enough to meet a stroke even if
        // the exact centre falls between two letters.
        ui::Rect centre(regular.midX() - 6, regular.midY() - 4, 12, 8);
        EXPECT_TRUE(inkIn(shot, "the regular title at its centre", centre, title));
    }

    // The header is fully shown again before the drag begins, so the pull starts from rest and
    // goes through 50 to 100 points.
    scroll(kSpacing);
    fixture.scrollView->willBeginDragging();
    scroll(kSpacing + kPull / 2);
    scroll(kSpacing + kPull);
    ASSERT_TRUE(fixture.labels()->refresherView()->ready());
    {
        const auto shot = shoot(host, "title_refresher");
        ASSERT_GT(shot.width(), 0) << shot.error();
        const ui::Color& button = face->navigationBar.button.normal;
        // The backdrop is the button colour at a tenth of its own alpha, laid over the bar.
        const ui::Color backdrop = test::over(button.withAlpha(button.rgba().alpha * 0.1), background);
        // The 26 is half of the bar's 52 points without the header, so the refresher stays in the
        // top strip although the bar has been pulled taller.
        EXPECT_TRUE(shot.shows("the refresher's backdrop at the bar's centre", kWidth / 2, 26, backdrop, 0.02));
        EXPECT_TRUE(shot.shows("the bar beside the backdrop", kWidth / 2 + 20, 26, background, 0.02));
        // Spans x 194 to 206 and y 20 to 32, centred on the same point as the backdrop, but looks
        // for the button colour at full strength.
        EXPECT_TRUE(
            inkIn(shot, "the sync arrow", ui::Rect(kWidth / 2 - 6, 20, 12, 12), test::over(button, background)));
    }
    // Ends the drag begun above, so the list is not torn down in the middle of a gesture.
    fixture.scrollView->didEndDragging(false);
}

} // namespace
} // namespace tarvel::corekit::nav
