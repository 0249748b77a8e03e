/*
 * Checks the native title block over a fake page: its geometry, its texts, and its reaction to the
 * pointer. SetUp brings the viewer to readiness, so a test can go straight to show(), which sets a
 * record and updates the title height, and then read the block through title(). Pointer tests hand
 * made-up events to the block's mouse methods and watch its state, the link bubble's address and
 * the addresses recorded by the delegate.
 */
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_TitleView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ViewerWindow.h"
#include "corekit/base/CoreFace.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/Settings.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using State = ArticleViewer::TitleView::State;

// Keeps the addresses asked for in order, so a test can tell one opening from two.
class OpeningDelegate final : public test::QuietViewerDelegate {
public:
    std::vector<std::string> opened;
    void articleViewerNavigationAction(ArticleViewer&, const platform::NavigationAction& action) override {
        opened.push_back(action.uri);
    }
};

// Settings the title's size and text depend on, cleared before and after a test so that none
// carries over.
constexpr std::string_view kTitleFontKeys[] = {"article.uses-default-font-size", "article.font-size",
                                               "article.title.font-size-multiple", "article.title.uppercased",
                                               "article.title.uses-system-font"};

class ArticleViewerTitleViewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        for (auto key : kTitleFontKeys)
            settings->removeObject(key);
        // Set after the clearing, which would otherwise remove it. It keeps the title on the
        // system font whatever the article font is.
        settings->set(true, "article.title.uses-system-font");
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        viewer->setDelegate(delegate);
        // The viewer needs its window before the load is reported, because the tests convert
        // points to window coordinates and send events through it.
        test::putViewerInWindow(viewer, window);
        page->onLoadChanged(platform::LoadEvent::finished);
        for (int i = 0; i < 4; ++i)
            test::drainMainQueue();
        ASSERT_TRUE(viewer->isReady());
    }
    void TearDown() override {
        // The viewer is released before the drain, so work still queued runs while the face is set
        // and the context is held.
        viewer.reset();
        test::drainMainQueue();
        for (auto key : kTitleFontKeys)
            settings->removeObject(key);
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    // The title's size is the product of the two: 50 with a multiple of 2.0 makes 100 points. The
    // tests call show() afterwards to see the effect.
    void setTitleSize(double fontSize, double multiple) {
        settings->set(false, "article.uses-default-font-size");
        settings->set(fontSize, "article.font-size");
        settings->set(multiple, "article.title.font-size-multiple");
    }
    void show(ArticleViewer::Content record) {
        viewer->setContent(std::move(record));
        // Cleared between the two calls, so lastTitleHeight() finds what updateTitleHeight() sent
        // and not a script from setting the content.
        page->evaluated.clear();
        viewer->updateTitleHeight(false);
    }
    std::string lastTitleHeight() const {
        // Searches from the newest script backwards, as several heights may have been sent. An
        // empty string means there was none.
        for (auto it = page->evaluated.rbegin(); it != page->evaluated.rend(); ++it)
            if (it->first.rfind("tarvel.setTitleHeight(", 0) == 0)
                return it->first;
        return {};
    }
    const ArticleViewer::TitleView& title() const { return *viewer->titleView(); }
    // Fills in the type and the place; the rest of the event keeps its defaults.
    static ui::Event pointer(ui::EventType type, ui::Point at) {
        ui::Event event;
        event.type = type;
        event.locationInWindow = at;
        return event;
    }
    // A point inside the tap area, in window coordinates (the scroll view starts below the top bar's zone).
    ui::Point insideTapArea() const {
        // Computed at each call, since the tap area moves with the record and the title's size.
        // Take the point after show(), not before.
        const ui::Rect tap = title().tapRect();
        return viewer->titleView()->convertPointToView(ui::Point{tap.midX(), tap.midY()}, nullptr);
    }

    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<OpeningDelegate> delegate = std::make_shared<OpeningDelegate>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(ArticleViewerTitleViewTest, PaddingAndInsetsFollowTheTitleFontAndThePageKeepsRoomForTheBlock) {
    const struct {
        double fontSize, multiple;
        double padding, inset;
    } cases[] = {
        {50, 2.0, 45, 50}, // a 100-point title: the padding stops at 45
        {12, 1.0, 12, 20}, // a 12-point title: the insets never go below 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontSize * c.multiple);
        setTitleSize(c.fontSize, c.multiple);
        show({{"id", "1"}, {"title", "A title"}, {"feedTitle", "Feed"}, {"link", "https://example.com/a"}});
        EXPECT_DOUBLE_EQ(title().paddingTop(), c.padding);
        EXPECT_DOUBLE_EQ(title().textInset().horizontal, c.inset);
        EXPECT_DOUBLE_EQ(title().textInset().vertical, c.inset);
        const ui::Rect tap = title().tapRect();
        EXPECT_DOUBLE_EQ(tap.minY(), c.padding);
        // The tap area is the column plus an inset on both sides. For a column of 420 and an inset
        // of 20 that is 460, and it starts at floor((800 - 460) / 2) = 170.
        EXPECT_DOUBLE_EQ(tap.width(), viewer->contentWidth() + 2 * c.inset);
        EXPECT_DOUBLE_EQ(tap.minX(), std::floor((800 - tap.width()) / 2)) << "the tap area is centred";
        EXPECT_EQ(title().backgroundRect(), tap);
        // The frame includes the padding above the tap area, which is why the tap area starts at y
        // = padding and not at 0.
        EXPECT_DOUBLE_EQ(title().frame().height(), c.padding + tap.height());
        // The page keeps room for the block and for two lines of article size: 24 points more at
        // size 12, 100 more at size 50. The stored height is cut to a whole number, so 120.5
        // becomes 120.
        const double height = title().frame().height() + 2 * c.fontSize;
        EXPECT_EQ(viewer->titleHeight(), static_cast<int>(height));
        EXPECT_NE(lastTitleHeight(), "tarvel.setTitleHeight(0.0)");
    }
}

TEST_F(ArticleViewerTitleViewTest, ATapAreaReachingTheEdgeKeepsItsPlateInside) {
    setTitleSize(12, 1.0);
    viewer->setFrameSize(ui::Size{300, 600}); // the column fills the viewer less its padding
    show({{"id", "1"}, {"title", "A title"}});
    const ui::Rect tap = title().tapRect();
    // The column is 300 - 2 * 20 = 260; with two insets of 20 the tap area is 300 wide and begins
    // at the edge.
    ASSERT_LE(tap.minX(), 0);
    // Shrinking by 10 - minX puts the plate's left side at 10 wherever the tap area starts: 0
    // gives an inset of 10, and -4 gives 14.
    const double inset = 10 - tap.minX();
    EXPECT_EQ(title().backgroundRect(), tap.insetBy(inset, inset));
}

TEST_F(ArticleViewerTitleViewTest, ABlankTitleWithoutSourceOrDateIsEmptyAndThePageKeepsNoRoom) {
    settings->set(true, "article.title.uppercased");
    // White space and line breaks count as blank, and an empty author or feed counts as missing.
    show({{"id", "1"}, {"title", " \n "}, {"author", ""}, {"feedTitle", ""}});
    EXPECT_TRUE(title().isEmpty());
    EXPECT_EQ(title().frame(), ui::Rect{});
    EXPECT_EQ(lastTitleHeight(), "tarvel.setTitleHeight(0.0)");

    // A date alone keeps the block, which still accepts no click: there is no title to open.
    show({{"id", "2"}, {"title", ""}, {"date", "1 January 2026"}, {"link", "https://example.com/d"}});
    EXPECT_FALSE(title().isEmpty());
    EXPECT_EQ(title().dateText(), "1 JANUARY 2026");
    EXPECT_GT(title().frame().height(), 0);
    // Press and release are both inside and the record has a link, so the empty title is what
    // stops the opening.
    viewer->titleView()->mouseDown(pointer(ui::EventType::leftMouseDown, insideTapArea()));
    viewer->titleView()->mouseUp(pointer(ui::EventType::leftMouseUp, insideTapArea()));
    EXPECT_TRUE(delegate->opened.empty());
}

TEST_F(ArticleViewerTitleViewTest, TheSourceLineJoinsAuthorAndFeedAndReadsInUpperCase) {
    // Empty parts drop out along with their line break, and an author equal to the feed appears
    // once. The text is in upper case although SetUp cleared the title's own upper-case setting.
    const struct {
        const char *author, *feed, *expected;
    } cases[] = {
        {"Ann", "Daily", "ANN\nDAILY"},
        {"Ann", "", "ANN"},
        {"Same", "Same", "SAME"},
        {"", "Daily", "DAILY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        show({{"id", "1"}, {"title", "T"}, {"author", c.author}, {"feedTitle", c.feed}});
        EXPECT_EQ(title().sourceText(), c.expected);
    }
}

TEST_F(ArticleViewerTitleViewTest, PressAndReleaseInsideOpenTheLinkAndHoverShowsItInTheBubble) {
    show({{"id", "1"}, {"title", "A title"}, {"link", "https://example.com/a"}});
    auto& block = *viewer->titleView();
    const ui::Point inside = insideTapArea();

    // Moving over the tap area highlights the block and shows the link; pressing selects it.
    block.mouseMoved(pointer(ui::EventType::mouseMoved, inside));
    EXPECT_EQ(block.state(), State::highlighted);
    EXPECT_EQ(viewer->wkWebView()->hoverUrl(), "https://example.com/a");
    block.mouseDown(pointer(ui::EventType::leftMouseDown, inside));
    EXPECT_EQ(block.state(), State::selected);
    block.mouseUp(pointer(ui::EventType::leftMouseUp, inside));
    // The link opens on release, not on the press before it.
    EXPECT_EQ(delegate->opened, std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(block.state(), State::highlighted) << "the pointer is still over the title";

    // A second press, let go near the bottom left corner, far from the title: the block drops its
    // state and the bubble's address, and the count of openings stays at 1.
    block.mouseDown(pointer(ui::EventType::leftMouseDown, inside));
    block.mouseUp(pointer(ui::EventType::leftMouseUp, ui::Point{2, 590}));
    EXPECT_EQ(block.state(), State::none);
    EXPECT_EQ(delegate->opened.size(), 1U) << "a release outside opens nothing";
    EXPECT_FALSE(viewer->wkWebView()->hoverUrl());
}

TEST_F(ArticleViewerTitleViewTest, AHighlightLeftBehindByALayoutClearsOnlyAfterTheDelay) {
    // Replaced before any pointer event, so the delay runs on this clock and passes only through
    // advance().
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    show({{"id", "1"}, {"title", "A title"}, {"link", "https://example.com/a"}});
    auto& block = *viewer->titleView();
    block.mouseMoved(pointer(ui::EventType::mouseMoved, insideTapArea()));
    ASSERT_EQ(block.state(), State::highlighted);

    // The pointer stays where it is while the article changes underneath and the tap area moves away from it.
    window->sendEvent(pointer(ui::EventType::mouseMoved, ui::Point{2, 590}));
    // Finds the highlight without a pointer over it, and marks it for a later reset instead of
    // clearing it at once.
    block.updateTapTrackingArea();
    EXPECT_TRUE(block.shouldReset());
    block.mouseExited(pointer(ui::EventType::mouseExited, ui::Point{2, 590}));
    EXPECT_EQ(block.state(), State::highlighted) << "pointer reports wait for the pending reset";

    // The two steps enclose the delay: after 0.64 s the highlight is still there, after 0.64 +
    // 0.02 = 0.66 s it is gone. A changed delay has to move both.
    clock.advance(platform::Clock::seconds(0.64));
    test::drainMainQueue();
    EXPECT_EQ(block.state(), State::highlighted);
    clock.advance(platform::Clock::seconds(0.02));
    test::drainMainQueue();
    EXPECT_EQ(block.state(), State::none);
    // With the reset done the mark is gone too, so pointer reports no longer have to wait for it.
    EXPECT_FALSE(block.shouldReset());
    EXPECT_FALSE(viewer->wkWebView()->hoverUrl());
}

} // namespace
} // namespace tarvel
