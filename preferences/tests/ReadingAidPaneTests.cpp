/*
 * Drives the reading-aid pane through its form rows and compares the results with the stored
 * settings, the number of preview renders and the pixels drawn. The fixture adds a plain window
 * and a pane to PrefsTest, and removes the four stored aid settings before and after a test so
 * that it starts from the defaults. Slider moves leave their render on the main queue, so tests
 * choose when to drain it before they read the count. The markup splitting is tested without a
 * fixture, and its function later tells the screenshot test which letters of the sentence are
 * bold.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/DefaultBrowser.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/windows/CorePanel.h"
#include "platform/readingaid/ReadingAidSettings.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefReadingAidViewController.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "store/Settings.h"

namespace tarvel::prefs::test {
namespace {

using forms::FormValue;
using forms::FormView;
using PreviewRun = ReadingAidPreviewRun;

// Takes the place of the desktop's launcher. Both launch calls keep the address and report
// success, so a click on the info button starts no program, and the test need not know which of
// the two calls the button makes.
class LaunchRecorder final : public app::AppInfoProvider {
public:
    std::vector<std::string> opened;
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return std::nullopt; }
    bool launch(std::string_view, std::string_view url) override { return record(url); }
    bool launchDefault(std::string_view url) override { return record(url); }

private:
    bool record(std::string_view url) {
        opened.emplace_back(url);
        return true;
    }
};

// Tests call show() before they use the pane or renders(), since the pane is null until then. The
// screenshot test is the exception: it opens the whole preference window and leaves both members
// alone.
class ReadingAidPaneTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        clear();
    }
    void TearDown() override {
        clear();
        PrefsTest::TearDown();
    }
    // With nothing stored the pane shows its defaults, such as saccade 1 and the toolbar switch
    // on, and the tests count on these. A value left by one test would change the starting
    // positions in the next.
    static void clear() {
        for (const auto* key : {"bionic.fixation", "bionic.saccade", "bionic.opacity", "bionic.toolbar"})
            settings().removeObject(key);
    }
    // The pane in a window, so that its sliders can be dragged, its first render done.
    std::shared_ptr<PrefReadingAidViewController> show() {
        pane = std::make_shared<PrefReadingAidViewController>();
        window->setContentView(pane->view());
        pane->view()->setFrame(window->contentView()->bounds());
        // The width is that of the window created below, so the rows get the size they would have
        // in it.
        pane->formView()->layoutCells(500);
        // The first render waits on the main queue. Running it here gives the tests a settled
        // count to compare with.
        tarvel::test::drainMainQueue();
        return pane;
    }
    std::size_t renders() const { return pane->previewCell()->preview()->renderCount(); }

    // Both members go when the fixture is destroyed, which is after TearDown but before the base
    // class's store and frame source.
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 500, 900));
    std::shared_ptr<PrefReadingAidViewController> pane;
};

TEST(ReadingAidPreviewRuns, SplitsTheAidsMarkupIntoBoldAndPlainRuns) {
    struct Case {
        std::string_view markup;
        std::vector<PreviewRun> runs;
    };
    // The cases fix the edges of the splitting: tags match in either case and may carry
    // attributes, a tag that merely starts with b, such as br, stays text, an unclosed bold run
    // reaches the end, an unfinished tag is kept as typed, and empty markup gives no runs at all.
    const Case cases[] = {
        {"<b>Wi</b>th <b>Bio</b>nic", {{"Wi", true}, {"th ", false}, {"Bio", true}, {"nic", false}}},
        {"<B style=\"opacity:0.8\">re</B>ad", {{"re", true}, {"ad", false}}},
        {"a < b <br> c", {{"a < b <br> c", false}}},
        {"<b>open to the end", {{"open to the end", true}}},
        {"plain <b", {{"plain <b", false}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(readingAidPreviewRuns(c.markup), c.runs);
    }
}

TEST_F(ReadingAidPaneTest, RowsShowTheAidsSettingsAndAnOutOfRangeValueWritesNothing) {
    settings().set(std::int64_t{4}, "bionic.fixation");
    settings().set(std::int64_t{50}, "bionic.opacity"); // below the range
    show();
    std::vector<std::string> keys;
    for (const auto& cell : pane->formView()->cells())
        keys.push_back(cell->key());
    EXPECT_EQ(keys, (std::vector<std::string>{"info-header", "info-button", "preview-header", "preview", "fixation",
                                              "saccade", "opacity", "enabled-header", "enabled"}));
    EXPECT_EQ(row<FormView::SliderCell>(*pane, "fixation")->value(), FormValue(std::int64_t{4}));
    EXPECT_EQ(row<FormView::SliderCell>(*pane, "saccade")->value(), FormValue(std::int64_t{1}));
    const auto opacity = row<FormView::SliderCell>(*pane, "opacity");
    // The whole numbers from 80 to 100, both ends included, make 100 - 80 + 1 = 21 values. The
    // slider's own number is a position in this list and not the percentage, so position 0 means
    // 80.
    ASSERT_EQ(opacity->values().size(), 21u);
    EXPECT_EQ(opacity->values().front(), FormValue(std::int64_t{80}));
    EXPECT_EQ(opacity->values().back(), FormValue(std::int64_t{100}));
    EXPECT_EQ(opacity->slider()->doubleValue(), 0) << "the first position";
    EXPECT_EQ(settings().integer("bionic.opacity"), 50) << "kept until the slider moves";
    EXPECT_TRUE(row<FormView::ToggleCell>(*pane, "enabled")->toggle()->isOn()) << "on when nothing is stored";
    EXPECT_EQ(pane->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"navback.*", "title.bionicreading", "dummy.bionicreading"}));

    // The preview holds the aid's own markup of the sample sentence.
    EXPECT_EQ(pane->previewCell()->preview()->text(),
              platform::readingAidHTML(PrefReadingAidViewController::kSampleSentence,
                                       platform::ReadingAidSettings::shared().options()));

    // Declared before the override that refers to it, so it is destroyed after it.
    LaunchRecorder launches;
    app::AppInfoProvider::Override installed(launches);
    row<FormView::MultiButtonCell>(*pane, "info-button")
        ->button()
        ->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(launches.opened, std::vector<std::string>{std::string(PrefReadingAidViewController::kInfoAddress)});
}

TEST_F(ReadingAidPaneTest, SlidersWriteTheAidAndTenMovesInOneTurnRenderOnce) {
    show();
    const auto before = renders();
    slide(*row<FormView::SliderCell>(*pane, "opacity"), 0);
    EXPECT_EQ(settings().integer("bionic.opacity"), 80) << "the left end";
    // Positions count from 0 while the fixation values start at 1, so position 4 stores 5.
    slide(*row<FormView::SliderCell>(*pane, "fixation"), 4);
    EXPECT_EQ(platform::ReadingAidSettings::shared().fixation(), 5);
    // Even turns go to position 2 and odd ones to position 1, so from the default position 0 every
    // move changes the value. The last turn, i = 7, ends at position 1, which is saccade 2. With
    // the two moves above this makes ten.
    for (int i = 0; i < 8; ++i)
        slide(*row<FormView::SliderCell>(*pane, "saccade"), i % 2 ? 1 : 2);
    EXPECT_EQ(platform::ReadingAidSettings::shared().saccade(), 2);
    // slide() delivers its mouse events directly and the queue has not run since show(), so a
    // render counted here would have happened inside a move.
    EXPECT_EQ(renders(), before) << "nothing rendered inside the moves";
    tarvel::test::drainMainQueue();
    EXPECT_EQ(renders(), before + 1);
    EXPECT_EQ(pane->previewCell()->preview()->text(),
              platform::readingAidHTML(PrefReadingAidViewController::kSampleSentence,
                                       {.fixation = 5, .saccade = 2, .opacity = 80}));

    // Settings changed while the pane was covered show as soon as it is pinned again.
    platform::ReadingAidSettings::shared().setFixation(1);
    // The queue is not drained before the next check, so the count has to rise without waiting for
    // it.
    pane->columnWillPin();
    EXPECT_EQ(renders(), before + 2);
    EXPECT_EQ(pane->previewCell()->preview()->text(),
              platform::readingAidHTML(PrefReadingAidViewController::kSampleSentence,
                                       {.fixation = 1, .saccade = 2, .opacity = 80}));
}

TEST_F(ReadingAidPaneTest, TheToolbarSwitchStoresItsStateAndPostsItsKey) {
    show();
    int posted = 0;
    // The observation is held in a variable to keep the observer registered during the flip. It
    // changes posted by reference, so posted is declared first.
    const auto observation =
        Settings::addObserver(Settings::Key::readingAidToolbar, [&](const platform::Notification&) { ++posted; });
    flip(*row<FormView::ToggleCell>(*pane, "enabled"));
    // Checked before the value because a missing setting reads as on in the pane. The test needs a
    // stored false, not an absent one.
    ASSERT_TRUE(settings().hasValue("bionic.toolbar"));
    EXPECT_FALSE(settings().boolValue("bionic.toolbar"));
    EXPECT_EQ(posted, 1);
}

TEST_F(ReadingAidPaneTest, ANarrowerWindowMakesThePreviewTaller) {
    show();
    const auto& cell = *pane->previewCell();
    // The margin of 10 asks for a real difference in height, not one of rounding.
    EXPECT_GT(cell.height(200), cell.height(500) + 10) << "the sentence wraps onto more lines";
    const auto index = prefPaneIndex("Bionic Reading");
    ASSERT_TRUE(index);
    ASSERT_TRUE(prefPanes()[*index].make) << "listed with a pane";
}

// The share of a rectangle's points the text darkens, weighted by how much darker than the background each is.
double inkDensity(const tarvel::test::Screenshot& shot, ui::Rect area, const ui::Color& background) {
    const auto bg = background.rgba();
    // Lightness is the plain mean of the three channels, worked out the same way for the
    // background and for the points.
    const double bgLight = (bg.red + bg.green + bg.blue) / 3;
    double sum = 0;
    int points = 0;
    for (double y = area.minY(); y < area.maxY(); y += 0.5)
        for (double x = area.minX(); x < area.maxX(); x += 0.5) {
            const auto c = shot.at(x, y);
            // Points without a colour in the picture are left out of the count too, so they don't
            // thin the average.
            if (!c)
                continue;
            // On a background of lightness 1.0 a point of 0.25 adds 0.75. A point lighter than the
            // background adds 0, so it can't cancel ink found elsewhere.
            sum += std::max(0.0, bgLight - (c->red + c->green + c->blue) / 3);
            ++points;
        }
    // An area with no readable points gives 0, which the test's lower limit for the tail then
    // rejects.
    return points ? sum / points : 0;
}

TEST_F(ReadingAidPaneTest, TheScreenshotShowsBoldWordBeginningsDarkerThanTheirTails) {
    corekit::Appearance::setCurrent(corekit::Appearance::light());
    tarvel::test::drainMainQueue();
    // The options are set before the window opens, so the pane is built with them.
    platform::ReadingAidSettings::shared().setOpacity(100);
    platform::ReadingAidSettings::shared().setFixation(1);
    const auto prefs = open();
    const auto index = prefPaneIndex("Bionic Reading");
    ASSERT_TRUE(index);
    prefs->selectPane(*index);
    frames(60);
    const auto shown = shownPane<PrefReadingAidViewController>(*prefs);
    ASSERT_TRUE(shown);
    const auto panel = preferencesPanel();
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    tarvel::test::drainMainQueue();
    frames(60);
    // frames() steps only the tests' own clock. The widget's painting is waited for separately, or
    // the picture could be taken too early.
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, "preferences-reading-aid");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto& preview = *shown->previewCell()->preview();
    const auto runs = readingAidPreviewRuns(preview.text());
    // Two words with a bold beginning and a plain tail make four runs. The measurements below use
    // the first two.
    ASSERT_GE(runs.size(), 4u);
    ASSERT_TRUE(runs[0].bold);
    const ui::Color background = shown->formView()->face()->form.cell.background.color;
    const ui::Rect area = tarvel::test::inPicture(preview, preview.bounds(), *panel);
    // Finding the plain background here first shows that the area and the colour are right, which
    // both ink values depend on.
    EXPECT_TRUE(shot.shows("the preview row's background right of the sentence", area.maxX() - 8, area.minY() + 4,
                           background, 0.05));

    // The first word of the first line: its bold beginning, then its plain tail, measured as the preview sets them.
    const auto regular = corekit::fonts::preferredFont("body");
    auto bold = ui::Font::named(regular->familyName(), regular->pointSize(), ui::FontWeight::bold);
    ASSERT_TRUE(bold);
    const double boldWidth = ui::TextLayout(runs[0].text, *bold).widestLineWidth();
    // A plain run goes on past the word's end, so "th " is cut to "th". The blank would widen the
    // rectangle and lower the tail's density. Without a space the whole run is taken.
    const std::string tail = runs[1].text.substr(0, runs[1].text.find(' '));
    ASSERT_FALSE(tail.empty());
    const double tailWidth = ui::TextLayout(tail, *regular).widestLineWidth();
    const double left = area.minX() + PrefReadingAidViewController::PreviewCell::Preview::kHorizontalInset;
    const double lineHeight = regular->lineHeight();
    const ui::Rect boldRect(left, area.minY(), boldWidth, lineHeight);
    // Starts where the bold part ends and has the same height. Density is an average over the
    // area, so the two can be compared although their widths differ.
    const ui::Rect tailRect(left + boldWidth, area.minY(), tailWidth, lineHeight);
    const double boldInk = inkDensity(shot, boldRect, background);
    const double tailInk = inkDensity(shot, tailRect, background);
    EXPECT_GT(tailInk, 0.02) << "the plain tail is drawn";
    // The factor leaves room for the letters' shapes: a tail of 0.10 needs a beginning above 0.12.
    EXPECT_GT(boldInk, tailInk * 1.2) << "the bold beginning \"" << runs[0].text << "\" is darker than \"" << tail
                                      << "\"";
}

} // namespace
} // namespace tarvel::prefs::test
