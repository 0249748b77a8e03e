/*
 * Shows the viewer over the real page in a GTK window and judges it by the pixels of screenshots.
 * The fixture's open() sets the face, shows the viewer and waits for the page; showHarbour() loads
 * the article, and leadInWindow() finds its paragraph in the window coordinates that the
 * screenshots use. Drawing finishes in its own time, so tests take screenshots in a bounded loop
 * until the awaited ink shows, and then assert on the last one. Three suites share the fixture:
 * one runs once per look, the others start in the light or the dark face.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_TitleView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ShownViewer.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Records the addresses the viewer asks to open, in order, so a click can be checked without
// opening anything.
class OpeningDelegate final : public test::QuietViewerDelegate {
public:
    std::vector<std::string> opened;
    void articleViewerNavigationAction(ArticleViewer&, const platform::NavigationAction& action) override {
        opened.push_back(action.uri);
    }
};

// One way to show the viewer. The name becomes part of a test name and of a screenshot name, so it
// must be unique and made of letters, digits or underscores. The face is a function, called in
// open(), because the parameters are set up before GTK is.
struct Look {
    const char* name;
    std::shared_ptr<corekit::CoreFace> (*face)();
    bool readingAid;
};

// Mean darkness (0 white … 1 black) of the points of a rectangle.
double darkness(const test::Screenshot& shot, ui::Rect rect) {
    double sum = 0;
    int count = 0;
    // Samples lie half a point apart: a rectangle of 10 by 4 points gives 20 * 8 = 160 of them.
    // Points without a pixel are left out of the sum and of the count.
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            if (const auto pixel = shot.at(x, y)) {
                sum += 1 - (pixel->red + pixel->green + pixel->blue) / 3;
                ++count;
            }
    // A rectangle with no pixels gives 0, the same as pure white, instead of dividing by zero.
    return count ? sum / count : 0;
}

// The viewer in a shown window over the real page, with a title block and a short article.
class TitleScreenshotFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        // A function-local static is made once and lasts until the program ends, so the suites
        // built on this fixture share one home directory. The variable is set before open() first
        // touches the settings.
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void open(const Look& look) {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        acquired = true;
        // The reading aid must start switched off, since tests turn it on with a toggle.
        platform::UserDefaults::standard()->removeObject("article.bionic-reader");
        // Has to come before showViewer(), whose background argument is read from the current
        // face.
        corekit::CoreFace::setCurrent(look.face());
        // What the column's material shows behind a translucent page in the program.
        viewer = test::showViewer(window, delegate, corekit::CoreFace::current()->background.color);
        ASSERT_TRUE(test::runMainUntil([&] { return viewer->isReady(); }, 60s)) << "the page never became ready";
    }
    void TearDown() override {
        platform::UserDefaults::standard()->removeObject("article.bionic-reader");
        // The window is still null when open() stopped early, and a window need not have a host.
        if (auto* host = window ? ui::WindowHost::find(*window) : nullptr)
            host->close();
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        if (acquired)
            g_main_context_release(g_main_context_default());
    }
    // Turns the page's asynchronous answer into a return value by running the main loop until it
    // arrives. It is also called inside conditions of runMainUntil(), so the loops can nest. A
    // failed script gives null JSON, which is neither greater than 5 nor equal to true, so such a
    // condition simply asks again.
    nlohmann::json evaluate(const std::string& script) {
        std::optional<Result<nlohmann::json>> answer;
        viewer->page()->evaluate(script, ArticleViewerBase::kScriptWorld,
                                 [&](Result<nlohmann::json> value) { answer = std::move(value); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, 60s));
        return answer && *answer ? **answer : nlohmann::json();
    }
    // Loads the article the tests measure. The id "lead" is what leadInWindow() looks up, and the
    // long words leave the reading aid enough plain letters after a bold beginning.
    void showHarbour() {
        viewer->setContent(ArticleViewer::Content{
            {"id", "1"},
            {"title", "Harbour lights return"},
            {"author", "Ann Reed"},
            {"feedTitle", "Coast Daily"},
            {"date", "1 January 2026"},
            {"link", "https://example.com/harbour"},
            {"html", "<p id=\"lead\">Wonderful illuminations brightened everything along the harbourside "
                     "promenade tonight, delighting thousands of visitors.</p>"}});
        // The paragraph's rectangle means something only once the document has a height.
        ASSERT_TRUE(test::runMainUntil([&] { return viewer->documentHeight() > 0; }, 60s));
    }
    ui::Rect leadInWindow() {
        return inWindow(evaluate("(function() { const r = document.getElementById('lead').getBoundingClientRect();"
                                 "return {x: r.x, y: r.y, width: r.width, height: r.height}; })()"));
    }
    // A page rectangle of the viewport ({x, y, width, height}) in window points, from the top left.
    ui::Rect inWindow(const nlohmann::json& rect) const {
        // The argument must be a JSON object: value() puts 0 for a missing key but throws for
        // other types, null included.
        const ui::Rect page{rect.value("x", 0.0), rect.value("y", 0.0), rect.value("width", 0.0),
                            rect.value("height", 0.0)};
        return viewer->wkWebView()->convertRectToView(page, window->contentView().get());
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<OpeningDelegate> delegate = std::make_shared<OpeningDelegate>();
    // gtest runs TearDown even after a failed SetUp, so the context is released only if it was
    // really acquired.
    bool acquired = false;
};

class ArticleViewerTitleScreenshot : public TitleScreenshotFixture, public testing::WithParamInterface<Look> {
protected:
    void SetUp() override { open(GetParam()); }
};

TEST_P(ArticleViewerTitleScreenshot, TheTitleBlockSitsAboveTheArticleInTheFacesColours) {
    showHarbour();
    if (GetParam().readingAid) {
        viewer->toggleReadingAid();
        // Waits for the page to mark the words before anything is measured, because bold letters
        // are wider and can move the text.
        ASSERT_TRUE(test::runMainUntil(
            [&] { return evaluate("document.querySelectorAll('b.tarvel-bionic').length") > 5; }, 60s));
    }
    const auto& block = *viewer->titleView();
    ASSERT_GT(block.frame().height(), 0);
    const ui::Rect leadRect = leadInWindow();
    // The tap rectangle is in the block's own coordinates; the screenshot needs the window's.
    const ui::Rect tap = block.convertRectToView(block.tapRect(), window->contentView().get());
    EXPECT_GE(leadRect.minY(), tap.maxY()) << "the article starts below the title block";

    auto& host = ui::WindowHost::of(window);
    test::Screenshot shot;
    const auto face = viewer->face();
    // A screenshot holds the blended result, so a translucent title colour must be laid over the
    // background before comparing.
    const ui::Color title = test::over(face->content.head.title.normal, face->background.color);
    // Running out of attempts is no failure in itself; the expectations after the loop judge the
    // last screenshot.
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, std::string("article-title-") + GetParam().name);
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (shot.pointsShowing(tap, title, 0.1) > 20 && darkness(shot, leadRect) > 0.01)
            break;
    }
    EXPECT_TRUE(
        shot.shows("the face's background in the margin", 30, leadRect.maxY() + 40, face->background.color, 0.05));
    EXPECT_GT(shot.pointsShowing(tap, title, 0.1), 20) << "the title's ink inside the title rectangle";
    // A strip 4 points high, beginning 2 below the block. The tolerance is 0.02 instead of 0.1,
    // since a single point that comes near the title's colour would fail the test.
    EXPECT_EQ(shot.pointsShowing(ui::Rect{0, tap.maxY() + 2, 800, 4}, title, 0.02), 0)
        << "nothing of the title below its block";

    if (GetParam().readingAid) {
        // A word's bold beginning against the regular rest beside it, on the same line.
        const auto parts = evaluate(
            "(function() { const b = Array.from(document.querySelectorAll('b.tarvel-bionic')).find(function(e) {"
            "return e.nextSibling && e.nextSibling.nodeType === 3 && e.nextSibling.length >= 4; });"
            "const range = document.createRange(); range.setStart(b.nextSibling, 0); range.setEnd(b.nextSibling, 4);"
            "const r = b.getBoundingClientRect(), t = range.getBoundingClientRect();"
            "return [{x: r.x, y: r.y, width: r.width, height: r.height},"
            "{x: t.x, y: t.y, width: t.width, height: t.height}]; })()");
        // The script takes the first bold run followed by at least four plain letters and measures
        // those four. If there is none it throws, and evaluate() hands null to this check.
        ASSERT_TRUE(parts.is_array() && parts.size() == 2) << parts.dump();
        const double bold = darkness(shot, inWindow(parts[0]));
        const double regular = darkness(shot, inWindow(parts[1]));
        // More ink raises the mean darkness on a light background and lowers it on a dark one, so
        // the comparison has to turn round with the face.
        const bool darkFace = face->background.color.rgba().red < 0.5;
        if (darkFace)
            EXPECT_LT(bold, regular) << "bold ink is lighter on a dark background";
        else
            EXPECT_GT(bold, regular) << "the bold run is darker than the regular one beside it";
    }

    // The picture a page change starts from holds the title block as well as the page.
    const auto picture = viewer->snapshotImageWithScale(1);
    ASSERT_TRUE(picture);
    const ui::Bitmap pixels = ui::bitmapOfSurface((*picture)->surface());
    // The picture starts at the snapshot rectangle's corner, not the window's: a title at y 70
    // with a snapshot from y 50 lies at 20 in the picture.
    const ui::Rect inPicture = tap.offsetBy(-viewer->snapshotRect().minX(), -viewer->snapshotRect().minY());
    // Pixels per point; 1600 pixels for a width of 800 points give 2.
    const double pictureScale = pixels.width / (*picture)->size().width;
    int ink = 0;
    for (int y = static_cast<int>(inPicture.minY() * pictureScale); y < inPicture.maxY() * pictureScale; ++y)
        for (int x = static_cast<int>(inPicture.minX() * pictureScale); x < inPicture.maxX() * pictureScale; ++x)
            if (x >= 0 && y >= 0 && x < pixels.width && y < pixels.height) {
                // Red, green and blue sit in the low 24 bits. Their sum over 3 * 255 gives a grey
                // from 0 to 1, so 0xFFFFFF becomes 765 / 765 = 1.
                const std::uint32_t p = pixels.pixel(x, y);
                const double grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / (3 * 255.0);
                // Red alone stands for the background's grey, which holds as long as the faces'
                // backgrounds are close to neutral.
                const double background = ui::Color::RGBA(face->background.color.rgba()).red;
                ink += std::abs(grey - background) > 0.3 ? 1 : 0;
            }
    EXPECT_GT(ink, 20) << "the title's ink in the picture";

    // The page is a native widget under the block: a real click on the title still reaches the block.
    ASSERT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, tap.midX(), tap.midY()) + " click 1"));
    // The click travels through the window system and the main loop, so the delegate hears of it
    // later.
    ASSERT_TRUE(test::runMainUntil([&] { return !delegate->opened.empty(); }, 10s)) << "the click opened nothing";
    EXPECT_EQ(delegate->opened.front(), "https://example.com/harbour");
    EXPECT_EQ(viewer->wkWebView()->hoverUrl(), "https://example.com/harbour") << "the link bubble shows the address";
}

class ArticleViewerLightScreenshot : public TitleScreenshotFixture {
protected:
    void SetUp() override { open(Look{"light", &corekit::CoreFace::light, false}); }
};

// The desktop turning dark under a shown article: the page's light background gives way to the dark face's and the
// title block reads light on it. A page painted on the processor kept the light pixels it was first drawn with.
TEST_F(ArticleViewerLightScreenshot, TurningDarkRepaintsThePageInTheDarkFace) {
    showHarbour();
    const ui::Rect leadRect = leadInWindow();
    const auto& block = *viewer->titleView();
    const ui::Rect tap = block.convertRectToView(block.tapRect(), window->contentView().get());
    const ui::Color lightBackground = corekit::CoreFace::light()->background.color;
    const ui::Point margin{30, leadRect.maxY() + 40};
    // Points of the page around the title and below the article, clear of any ink.
    const ui::Rect beside{tap.maxX() + 10, tap.minY(), 40, tap.height()};
    auto& host = ui::WindowHost::of(window);
    test::Screenshot shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-theme-light");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (darkness(shot, leadRect) > 0.01)
            break;
    }
    // Without a light start, finding no light points later would prove nothing.
    ASSERT_TRUE(shot.shows("the light page in the margin", margin.x, margin.y, lightBackground, 0.03));

    const auto dark = corekit::CoreFace::dark();
    corekit::CoreFace::setCurrent(dark);
    // The cast is unchecked: the window's content view must be a CoreKitView. The viewer is not
    // called directly; the dark face has to reach it through these calls.
    auto content = std::static_pointer_cast<corekit::CoreKitView>(window->contentView());
    content->setBackground(dark->background.color);
    content->setFace(dark);
    const ui::Color title = test::over(dark->content.head.title.normal, dark->background.color);
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-theme-dark");
        ASSERT_GT(shot.width(), 0) << shot.error();
        // The label is empty because this result only ends the waiting.
        if (shot.shows("", margin.x, margin.y, dark->background.color, 0.05) &&
            shot.pointsShowing(tap, title, 0.1) > 20)
            break;
    }
    EXPECT_TRUE(
        shot.shows("the dark face's background in the margin", margin.x, margin.y, dark->background.color, 0.05));
    EXPECT_TRUE(shot.shows("the dark face's background beside the title", beside.midX(), beside.midY(),
                           dark->background.color, 0.05));
    // The strip runs over the full width from the title's top to 60 points below the article. With
    // a title at 70 and an article ending at 250 it is 250 + 60 - 70 = 240 high.
    EXPECT_EQ(
        shot.pointsShowing(ui::Rect{0, tap.minY(), 800, leadRect.maxY() + 60 - tap.minY()}, lightBackground, 0.03), 0)
        << "nothing of the light background left on the page";
    EXPECT_GT(shot.pointsShowing(tap, title, 0.1), 20) << "the title's light ink on the dark page";
    EXPECT_GT(darkness(shot, leadRect), 0.5) << "the article's text drawn light on dark";
}

// The picture a page change moves away is the pane's: a view laid over the pane (a bar sliding in, a card) stays in
// the window instead of leaving with the picture.
TEST_F(ArticleViewerLightScreenshot, ThePagesPictureLeavesOutWhatLiesOverThePane) {
    showHarbour();
    const ui::Rect leadRect = leadInWindow();
    // Covers the first 200 points of the paragraph's width and leaves the rest visible.
    const ui::Rect over{leadRect.minX(), leadRect.minY(), 200, leadRect.height()};
    auto cover = corekit::CoreKitView::create(over);
    const ui::Color red = ui::Color::sRGB(0.9, 0.1, 0.1);
    cover->setBackground(red);
    // The cover goes into the window's content view, not into the viewer, so it lies over the pane
    // without belonging to it.
    window->contentView()->addSubview(cover);
    auto& host = ui::WindowHost::of(window);
    test::Screenshot shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-picture-covered");
        ASSERT_GT(shot.width(), 0) << shot.error();
        // Shifted 210 points to the right, the sample begins 10 points past the cover and so finds
        // the article's ink, not the red.
        if (darkness(shot, leadRect.offsetBy(210, 0)) > 0.01)
            break;
    }
    ASSERT_TRUE(shot.shows("the view over the pane", over.midX(), over.midY(), red, 0.05));

    const auto picture = viewer->snapshotImageWithScale(1);
    ASSERT_TRUE(picture);
    const ui::Bitmap pixels = ui::bitmapOfSurface((*picture)->surface());
    const double pictureScale = pixels.width / (*picture)->size().width;
    const ui::Point at{(over.midX() - viewer->snapshotRect().minX()) * pictureScale,
                       (over.midY() - viewer->snapshotRect().minY()) * pictureScale};
    // The pixel is read by index, so the point must lie inside the picture first.
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < pixels.width && at.y < pixels.height);
    const std::uint32_t p = pixels.pixel(static_cast<int>(at.x), static_cast<int>(at.y));
    const double r = ((p >> 16) & 0xFF) / 255.0, g = ((p >> 8) & 0xFF) / 255.0;
    // The cover's red exceeds its green by 0.9 - 0.1 = 0.8, while the greys of text and background
    // differ by almost nothing.
    EXPECT_LT(r - g, 0.2) << "the page under the view, not the view, in the picture";
}

class ArticleViewerDarkScreenshot : public TitleScreenshotFixture {
protected:
    void SetUp() override { open(Look{"dark", &corekit::CoreFace::dark, false}); }
};

// The next article on a dark page: the page is transparent there, and painted on the processor the last article's
// lines stayed under the new one's.
TEST_F(ArticleViewerDarkScreenshot, TheNextArticleLeavesNothingOfTheLastOne) {
    showHarbour();
    const ui::Rect leadRect = leadInWindow();
    auto& host = ui::WindowHost::of(window);
    test::Screenshot shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-dark-first");
        ASSERT_GT(shot.width(), 0) << shot.error();
        // An empty dark page averages close to 1; light letters pull the mean down, so a value
        // below 0.9 means the lines are drawn.
        if (darkness(shot, leadRect) < 0.9)
            break;
    }
    ASSERT_LT(darkness(shot, leadRect), 0.9) << "the first article's lines were drawn";

    // leadRect is deliberately not measured again: it marks where the first article's lines were.
    viewer->setContent(ArticleViewer::Content{{"id", "2"}, {"title", "Tide tables"}, {"html", "<p>Low water.</p>"}});
    ASSERT_TRUE(
        test::runMainUntil([&] { return evaluate("document.body.textContent.includes('Low water')") == true; }, 60s));
    // The new article is one short line, far above where the first one's lines were.
    const ui::Color background = corekit::CoreFace::dark()->background.color;
    const int points = static_cast<int>(leadRect.width()) * static_cast<int>(leadRect.height());
    // Points of the rectangle that do not show the background. shot is captured by reference, so
    // each call judges the newest screenshot. The sum works out only if pointsShowing() looks at
    // one point per whole point of width and height: 500 by 40 gives 20000.
    const auto ink = [&] { return points - shot.pointsShowing(leadRect, background, 0.05); };
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-dark-next");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (ink() == 0)
            break;
    }
    EXPECT_EQ(ink(), 0) << "nothing but the dark background where the first article's lines were";
}

// The reading aid look uses the light face with the flag set. The last argument names the tests
// after the look, so a failure reads ".../dark" and not an index.
INSTANTIATE_TEST_SUITE_P(Faces, ArticleViewerTitleScreenshot,
                         testing::Values(Look{"light", &corekit::CoreFace::light, false},
                                         Look{"dark", &corekit::CoreFace::dark, false},
                                         Look{"readingaid", &corekit::CoreFace::light, true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tarvel
