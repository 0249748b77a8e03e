/*
 * Drives an article viewer over a fake page that records the scripts it is sent, and checks how
 * settings, face and size turn into layout and style scripts. SetUp clears the stored settings
 * before it creates the viewer; makeReady() then puts the viewer in a window, reports the load as
 * finished and empties the record. The tests act on the viewer and read the outcome through
 * scripts() and the counting delegate. Those that skip makeReady() see the viewer as it is before
 * its page is ready.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ViewerWindow.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/readingaid/ReadingAidSettings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/Settings.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

class CountingDelegate final : public test::QuietViewerDelegate {
public:
    int toggles = 0;
    int entered = 0;
    int exited = 0;
    void articleViewerPointerEnteredBars(ArticleViewer&) override { ++entered; }
    void articleViewerPointerExitedBars(ArticleViewer&) override { ++exited; }
    void articleViewerDidToggleReadingAid(ArticleViewer&) override { ++toggles; }
};

// Settings that can change the results below. They are removed before and after a test, so a test
// that writes a further key should add it here, or the value can reach the next test.
constexpr std::string_view kKeys[] = {"article.bionic-reader",          "article.max.width", "article.font",
                                      "article.uses-default-font-size", "article.font-size", "bionic.opacity",
                                      "article.title.uses-system-font"};

class ArticleViewerStyleTest : public testing::Test {
protected:
    void SetUp() override {
        // The thread owns the default GLib context for the length of the test; the release in
        // TearDown balances this.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        // The face is set before the viewer is created, so the viewer starts with the light
        // colours that the tests compare against.
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        for (auto key : kKeys)
            settings->removeObject(key);
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        viewer->setDelegate(delegate);
    }
    void TearDown() override {
        // The viewer goes first; the drain then runs what is still queued while the settings and
        // the face are in place.
        viewer.reset();
        test::drainMainQueue();
        for (auto key : kKeys)
            settings->removeObject(key);
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    void makeReady() {
        test::putViewerInWindow(viewer, window);
        page->onLoadChanged(platform::LoadEvent::finished);
        // Readiness comes through queued work after the load event, so the main queue is run
        // several times before the check.
        for (int i = 0; i < 4; ++i)
            test::drainMainQueue();
        ASSERT_TRUE(viewer->isReady());
        // Drops what readiness itself sent, so a test sees just the scripts its own calls cause.
        page->evaluated.clear();
    }
    // What the page was sent, less the web view's own scroll position.
    std::vector<std::string> scripts() const {
        std::vector<std::string> texts;
        // rfind() with position 0 can match at the start alone, which makes this a prefix test.
        // The second half of the pair, the script world, is ignored.
        for (const auto& [text, world] : page->evaluated)
            if (text.rfind("window.scroll(", 0) != 0)
                texts.push_back(text);
        return texts;
    }
    // A fixed article size, independent of the desktop's text size.
    void setFontSize(double size) {
        settings->set(false, "article.uses-default-font-size");
        settings->set(size, Settings::rawValue(Settings::Key::articleFontSize));
    }

    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewer> viewer;
    // gtest builds a new fixture object for each test, so the counters start at zero.
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    // Stays empty until makeReady(); tests that do without it run the viewer outside a window.
    std::shared_ptr<ui::Window> window;
};

TEST_F(ArticleViewerStyleTest, LayoutSendsOnlyChangedValuesInsideOneRender) {
    setFontSize(15);
    makeReady();
    // With true as the last argument the three values go out although readiness has already laid
    // the page out; the same call with false, further down, sends nothing.
    viewer->layoutPage(false, 0, true, true);
    ASSERT_EQ(scripts().size(), 1U);
    // The column is 35 times the font size here: 15 * 35 = 525, which fits into the 800-point
    // viewer less 50 on both sides (700).
    EXPECT_EQ(scripts()[0], "render(function() { \n"
                            "document.documentElement.style.setProperty('--def-max-content-width', '525px');\n"
                            "document.documentElement.style.setProperty('--def-min-content-padding', '50px');\n"
                            "document.documentElement.style.setProperty('--def-max-overflow', '52px');\n"
                            "})");
    EXPECT_EQ(viewer->contentWidth(), 525);

    page->evaluated.clear();
    viewer->layoutPage(false, 0, true, false);
    EXPECT_TRUE(scripts().empty()) << "an unchanged layout sends nothing";

    // A width of 600 stands in for the viewer's own 800: 600 - 2 * 50 = 500 is less than 525, so
    // the stored column shrinks while the page hears nothing.
    viewer->layoutPage(false, 600, false, false);
    EXPECT_TRUE(scripts().empty()) << "the width alone changes only the stored column";
    EXPECT_EQ(viewer->contentWidth(), 500);

    // The resize lays out by itself; the padding is all that changes at the narrow viewer's edge.
    for (const auto& [width, padding] : {std::pair{474.0, "'20px'"}, std::pair{475.0, "'50px'"}}) {
        page->evaluated.clear();
        // 475 is the first width with the wide padding; at 474 it is still 20. A change of that
        // limit has to move both numbers.
        viewer->setFrameSize(ui::Size{width, 600});
        ASSERT_FALSE(scripts().empty());
        EXPECT_NE(scripts().back().find("'--def-min-content-padding', " + std::string(padding)), std::string::npos);
        // The maximum is the 525 that the page already has, so it must not be sent again.
        EXPECT_EQ(scripts().back().find("--def-max-content-width"), std::string::npos);
    }
}

TEST_F(ArticleViewerStyleTest, BeforeReadinessTheLayoutStoresTheColumnAndTheTitleHeightButRendersNothing) {
    setFontSize(18);
    settings->set(std::int64_t{33}, "article.max.width");
    // The fake page has not reported a load. The column is 18 * 33 = 594, below the 700 available,
    // and it is stored at once because contentWidth() must answer before the page can render.
    viewer->layoutPage(true, 0, true, false);
    EXPECT_EQ(viewer->contentWidth(), 594);
    EXPECT_EQ(scripts(), std::vector<std::string>{"tarvel.setTitleHeight(0.0)"});
    EXPECT_EQ(viewer->titleHeight(), 0);
}

TEST_F(ArticleViewerStyleTest, StyleReloadSendsTheLayoutThenEveryVariableTheClassAndTheRefresh) {
    setFontSize(15);
    settings->set(std::int64_t{90}, "bionic.opacity");
    makeReady();
    viewer->reloadStyle();
    const auto sent = scripts();
    ASSERT_EQ(sent.size(), 2U); // the title height; the layout is unchanged since readiness
    EXPECT_EQ(sent[0], "tarvel.setTitleHeight(0.0)");
    const auto variables = viewer->styleVariables();
    ASSERT_EQ(variables.size(), 33U);
    // The expected text is built from styleVariables() itself, so the comparison fixes the order,
    // the wrapping and the closing calls. The three searches below pin actual values, such as an
    // opacity of 90 arriving as 0.9.
    std::string expected;
    for (const auto& [name, value] : variables)
        expected += setVarStatement(name, value) + "\n";
    expected += "document.documentElement.classList.remove('increase-contrast');\n"
                "tarvel.forceRefresh()\ntarvel.didReloadStyle()";
    EXPECT_EQ(sent[1], expected);
    EXPECT_NE(sent[1].find("tarvel.setVar(\"--max-width\",\"525px\");"), std::string::npos);
    EXPECT_NE(sent[1].find("tarvel.setVar(\"--bionic-opacity\",\"0.9\");"), std::string::npos);
    EXPECT_NE(sent[1].find("tarvel.setVar(\"--background-color\",\"" +
                           corekit::cssRGBA(corekit::CoreFace::light()->background.color) + "\");"),
              std::string::npos);
}

TEST_F(ArticleViewerStyleTest, TheFaceAndTheReadingAidSettingsRestyleAReadyPage) {
    makeReady();
    // Counts reloads since makeReady(). The record is not cleared between the steps, so the
    // expected numbers add up: 1, 2, 3.
    const auto reloads = [&] {
        int n = 0;
        for (const auto& text : scripts())
            n += text.find("tarvel.didReloadStyle()") != std::string::npos ? 1 : 0;
        return n;
    };
    Settings::postDidChange(Settings::Key::anyReadingAidSetting);
    EXPECT_EQ(reloads(), 1);
    platform::ReadingAidSettings::shared().setOpacity(85);
    EXPECT_EQ(reloads(), 2);
    EXPECT_NE(scripts().back().find("tarvel.setVar(\"--bionic-opacity\",\"0.85\");"), std::string::npos);
    corekit::CoreFace::setCurrent(corekit::CoreFace::dark());
    // Setting the face and telling the viewer must together give one reload, not two.
    viewer->faceDidChange();
    EXPECT_EQ(reloads(), 3);
    EXPECT_NE(scripts().back().find("tarvel.setVar(\"--background-color\",\"rgba(0,0,0,0.0)\");"), std::string::npos);
    EXPECT_EQ(page->backgroundColor, corekit::CoreFace::dark()->background.color)
        << "the transparent dark page is painted on the face's own colour";
}

TEST_F(ArticleViewerStyleTest, TheTitleTakesTheArticleFontOnlyInASansSerifDesign) {
    // Reads the variables afresh at each call, so a changed setting shows without a reload. An
    // unknown name gives an empty string, which fails the comparison instead of passing unnoticed.
    const auto variable = [&](const std::string& name) {
        for (const auto& [key, value] : viewer->styleVariables())
            if (key == name)
                return value;
        return std::string();
    };
    // A sans-serif article font is passed on to the title, either by name or as the generic
    // rounded family; both serif fonts leave the title on system-ui.
    struct Case {
        const char *font, *title;
    } cases[] = {
        {"San Francisco Rounded", "ui-rounded, sans-serif"},
        {"New York", "system-ui"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"DejaVu Serif", "system-ui"},
    };
    for (const auto& c : cases) {
        settings->set(std::string(c.font), "article.font");
        EXPECT_EQ(variable("--title-font"), c.title) << c.font;
    }
    settings->set(true, "article.title.uses-system-font");
    EXPECT_EQ(variable("--title-font"), "system-ui");
}

TEST_F(ArticleViewerStyleTest, TogglingTheReadingAidTwiceRestoresTheSetting) {
    viewer->toggleReadingAid();
    EXPECT_TRUE(settings->boolValue("article.bionic-reader"));
    viewer->toggleReadingAid();
    EXPECT_FALSE(settings->boolValue("article.bionic-reader"));
    // The exact list shows that toggling reaches the page even before readiness and brings no
    // other script with it.
    EXPECT_EQ(scripts(), (std::vector<std::string>{"tarvel.setBionic(true)", "tarvel.setBionic(false)"}));
    EXPECT_EQ(delegate->toggles, 2);
}

TEST_F(ArticleViewerStyleTest, ThePageTemplateCarriesEscapedVariables) {
    const auto text = viewer->variablesText();
    EXPECT_NE(text.find("--font-size: "), std::string::npos);
    EXPECT_NE(text.find("--background-color: rgba("), std::string::npos);
    EXPECT_NE(text.find("--def-placeholder-top: 52px"), std::string::npos) << "the stream's headings clear the bar";
    // One line for each variable: the same 33 that the style reload test counts, so a new variable
    // changes both numbers.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 33);
}

TEST_F(ArticleViewerStyleTest, AResizeLaysTheReadyPageOutForTheNewWidth) {
    setFontSize(15);
    makeReady();
    viewer->setFrameSize(ui::Size{600, 600});
    // 600 - 2 * 50 = 500, and below the padding limit 400 - 2 * 20 = 360; both are under the 525
    // maximum for this font size.
    EXPECT_EQ(viewer->contentWidth(), 500);
    viewer->setFrameSize(ui::Size{400, 600});
    EXPECT_EQ(viewer->contentWidth(), 360);
    const auto sent = scripts();
    // One title height for each of the two resizes.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "tarvel.setTitleHeight(0.0)"), 2);
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("'--def-min-content-padding', '20px'"), std::string::npos);
    page->evaluated.clear();
    viewer->setFrameOrigin(ui::Point{5, 5});
    EXPECT_TRUE(scripts().empty()) << "a move alone lays nothing out";
}

TEST_F(ArticleViewerStyleTest, ThePointerOverTheBarsHidesTheLinkBubbleUntilItLeaves) {
    // The clock has to be replaced before the viewer schedules anything. It is declared before the
    // override, so it is destroyed after it.
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    makeReady();
    const auto& webView = viewer->wkWebView();
    webView->setHoverUrl("https://example.com/a", false);
    ASSERT_TRUE(webView->hoverView());
    // The bars take 52 points at the top and at the bottom of the 600-point viewer: 52 and 548 are
    // inside, 547 is outside. Going from the top bar straight to the bottom one (10 to 590) is not
    // a second entry.
    struct Step {
        double y;
        int entered, exited;
        bool bubble;
    } steps[] = {
        {300, 0, 0, true},  {52, 1, 0, false},  {10, 1, 0, false},
        {590, 1, 0, false}, {548, 1, 0, false}, {547, 1, 1, false}, // the bubble waits for the next frame
    };
    for (const auto& step : steps) {
        // The hit test itself is what tells the viewer where the pointer is; no event is sent.
        viewer->hitTest(ui::Point{400, step.y});
        EXPECT_EQ(delegate->entered, step.entered) << step.y;
        EXPECT_EQ(delegate->exited, step.exited) << step.y;
        EXPECT_EQ(webView->hoverView() != nullptr, step.bubble) << step.y;
    }
    // The first step of 0.01 s is not enough, the second brings the bubble back with the address
    // it had before.
    clock.advance(platform::Clock::seconds(0.01));
    test::drainMainQueue();
    EXPECT_FALSE(webView->hoverView());
    clock.advance(platform::Clock::seconds(0.01));
    test::drainMainQueue();
    EXPECT_TRUE(webView->hoverView());
    EXPECT_EQ(webView->hoverUrl(), "https://example.com/a");
}

} // namespace
} // namespace tarvel
