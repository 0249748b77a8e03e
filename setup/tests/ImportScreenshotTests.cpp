/*
 * Draws two pages of the import in a real window and probes the pictures for expected colours.
 * Each test writes an export, opens the import page, posts the finished notification to reach the
 * selection and captures once frames have passed. Expected text colours are laid over the page's
 * background first, because the picture holds only the blended result.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/FaceLookup.h"
#include "corekit/controls/CoreButton.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "setup/tests/ImportTestSupport.h"

namespace tarvel::setup::test {
namespace {

using tarvel::test::over;
using tarvel::test::Screenshot;

// Adds to the import fixture the closing of the toolkit window and the conversion from view to
// picture coordinates.
class ImportScreenshotTest : public ImportTest {
protected:
    void TearDown() override {
        // The window is missing when a test stops before showing one, and the host when none was
        // made for it. The host is closed before the base class takes down what its views use.
        if (window)
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
        ImportTest::TearDown();
    }
    ui::Rect onScreen(const ui::View& view) const {
        // Window y grows upwards and picture y downwards, so the top edge is the height less maxY:
        // in a 720 high window, a view with maxY 700 starts at 20.
        const ui::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
        const double height = window->contentView()->bounds().height();
        return ui::Rect(inWindow.minX(), height - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
};

TEST_F(ImportScreenshotTest, TheSelectionWithAChosenAccountAndAPresentOne) {
    // Puts "Feedbin/here" in the store before the page is built, so that the export's account of
    // that id counts as already present.
    Store::IO::writer()->performAndWait(true, [](platform::Database& database) {
        ASSERT_TRUE(database.add(std::make_shared<User>(database.object<Service>("Feedbin"), "here")).has_value());
    });
    User::StreamsBackup content;
    // More than a thousand feeds are needed for the label to show a grouping separator: 1204 must
    // read "1,204".
    for (int i = 0; i < 1204; ++i)
        content.feeds.push_back(feed("f" + std::to_string(i), true));
    content.starredItems.push_back(starred("s", "f0"));
    // Only "shot" gets a streams file, so the two other accounts are listed without content.
    writeExport({{"Local/shot", "shot", "On this computer", "Local", "My Feeds", false},
                 {"Feedbin/new", "new", "ann@example.com", "Feedbin", "Feedbin", false},
                 {"Feedbin/here", "here", "bob@example.com", "Feedbin", "Feedbin at work", false}},
                {{"shot", content}});
    // Must precede the page, whose row text is formatted with it.
    platform::setFormattingLocale("en_US"); // the user's locale groups the thousands
    show(480, 720);
    auto& hosted = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(hosted);
    ASSERT_TRUE(openImportPage());
    auto select = exportDidFinish<SelectPage>();
    ASSERT_TRUE(select);
    auto chosen = toggleRow(*select, "Local/shot");
    press(*chosen);
    frames(120);
    tarvel::test::waitForFrames(hosted.host().widget(), 3);
    const auto shot = Screenshot::take(*window, "import-select");
    ASSERT_GT(shot.width(), 0) << shot.error();

    EXPECT_EQ(chosen->button()->text.value_or(""), "On this computer with 1,204 streams and 1 starred article");
    const auto accent = corekit::CoreButton::accentColor();
    EXPECT_GT(shot.pointsShowing(onScreen(*chosen), accent, 0.03), 0) << "the chosen account's dot in the accent";
    // Zero points are allowed within the same 0.03 tolerance that finds the chosen dot, so these
    // checks fail on any accent coloured pixel in the row.
    EXPECT_EQ(shot.pointsShowing(onScreen(*toggleRow(*select, "Feedbin/new")), accent, 0.03), 0)
        << "an account not chosen shows no accent";
    EXPECT_EQ(shot.pointsShowing(onScreen(*toggleRow(*select, "Feedbin/here")), accent, 0.03), 0)
        << "a present account is shown chosen but disabled, not in the accent";
    const auto face = corekit::face(*select->formView());
    ASSERT_TRUE(face);
    const auto header = std::dynamic_pointer_cast<forms::FormView::TextCell>(select->formView()->cells().front());
    ASSERT_TRUE(header && header->labelView()->textColor());
    EXPECT_GT(shot.pointsShowing(onScreen(*header->labelView()),
                                 over(*header->labelView()->textColor(), face->background.color), 0.05),
              0)
        << "the header's text";
}

} // namespace
} // namespace tarvel::setup::test

namespace tarvel::setup::test {
namespace {

TEST_F(ImportScreenshotTest, TheRequestPageWaitingAndTheImportingPageSpinning) {
    writeExport({{"Local/spin", "spin", "", "Local", "Feeds", false}}, {{"spin", {{feed("a", true)}, {}}}});
    show(480, 720);
    auto& hosted = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(hosted);
    auto page = openImportPage();
    ASSERT_TRUE(page);
    // Pressing the button brings the page to its waiting state, which is what the first picture
    // shows.
    press(*page->buttonCell());
    frames(60);
    tarvel::test::waitForFrames(hosted.host().widget(), 3);
    const auto waiting = Screenshot::take(*window, "import-request");
    ASSERT_GT(waiting.width(), 0) << waiting.error();
    const auto face = corekit::face(*page->formView());
    ASSERT_TRUE(face);
    const auto& first = dynamic_cast<forms::FormView::TextCell&>(*page->formView()->cells().front());
    ASSERT_TRUE(first.labelView()->textColor());
    EXPECT_GT(waiting.pointsShowing(onScreen(*first.labelView()),
                                    over(*first.labelView()->textColor(), face->background.color), 0.05),
              0)
        << "the first explanation";
    // A single line of this text is less than 20 high, so a greater height shows that it wrapped.
    EXPECT_GT(onScreen(*first.labelView()).height(), 20) << "wrapped over two lines, not cut to one";

    auto select = exportDidFinish<SelectPage>();
    ASSERT_TRUE(select);
    press(*toggleRow(*select, "Local/spin"));
    // Taken before the press, because the importing page is recognised as the one pushed after
    // this one.
    const auto before = navigation->viewControllers().back();
    // The vector holds its own references to the rows, so they outlive whatever a press does to
    // the form.
    for (const auto& row : rows<forms::FormView::ButtonCell>(*select))
        if (row->key() == SelectPage::kImportKey)
            press(*row);
    auto importing = pushedPage<ImportingPage>(before);
    ASSERT_TRUE(importing);
    // Written and committed, the page spins on for its second before the flow closes.
    ASSERT_TRUE(runMainUntil([] { return Store::realm()->object<User>("Local/spin") != nullptr; }));
    // Half of the page's second on the manual clock: the spinner has turned, but the flow isn't
    // due to close. Stepping a full second here would lose the page before the picture.
    wait(0.5);
    tarvel::test::waitForFrames(hosted.host().widget(), 3);
    const auto spinning = Screenshot::take(*window, "importing");
    ASSERT_GT(spinning.width(), 0) << spinning.error();
    ASSERT_TRUE(importing->spinner());
    const ui::Rect area = onScreen(*importing->spinner());
    // Compared with the form's own centre, within one unit to allow for rounding.
    EXPECT_NEAR(area.midX(), onScreen(*importing->formView()).midX(), 1) << "centred";
    EXPECT_GT(spinning.pointsShowing(area, over(face->title, face->background.color), 0.05), 0)
        << "the brightest spoke";
}

} // namespace
} // namespace tarvel::setup::test
