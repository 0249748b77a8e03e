#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/Appearance.h"
#include "corekit/base/CoreVisualEffectView.h"
#include "corekit/windows/CorePanel.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/PrefGeneralViewController.h"
#include "preferences/tests/PrefsTestSupport.h"

namespace tarvel::prefs::test {
namespace {

// What a face paints behind its views: its colour, or its material's flat colour under the overlay.
ui::Color backgroundOf(const corekit::CoreFace& face, ui::SystemAppearance window) {
    const auto& background = face.background;
    if (!background.material)
        return background.color;
    const ui::Color material = corekit::materialColor(*background.material, face.systemAppearance.value_or(window));
    return background.overlay ? tarvel::test::over(*background.overlay, material) : material;
}

// A view's rectangle in the picture: y-down points from the window's top left.
ui::Rect inPicture(const ui::View& view, ui::Rect rect, const ui::Window& window) {
    const ui::Rect r = view.convertRectToView(rect, nullptr);
    return ui::Rect(r.minX(), window.contentView()->bounds().height() - r.maxY(), r.width(), r.height());
}

class PreferencesScreenshotTest : public PrefsTest, public testing::WithParamInterface<bool> {};

TEST_P(PreferencesScreenshotTest, TheWindowWithItsSidebarAndTheGeneralPane) {
    const bool dark = GetParam();
    corekit::Appearance::setCurrent(dark ? corekit::Appearance::dark() : corekit::Appearance::light());
    tarvel::test::drainMainQueue();
    addUser("Feedbin", "Work");
    const auto window = open();
    const auto panel = preferencesPanel();
    ASSERT_TRUE(panel);
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(120);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, dark ? "preferences-general-dark" : "preferences-general");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto sidebarFace = window->sidebarController()->face();
    const ui::Color sidebar = backgroundOf(*sidebarFace, dark ? ui::SystemAppearance::dark : ui::SystemAppearance::light);

    // The selected "General" row stands out of the sidebar; the row under it does not.
    const auto table = window->sectionsController()->tableView();
    const auto& shown = table->tableLayout().cellForIndexPath();
    ASSERT_TRUE(shown.contains(makeIndexPath(0, 0)) && shown.contains(makeIndexPath(0, 1)));
    const ui::Rect general = inPicture(*shown.at(makeIndexPath(0, 0)), shown.at(makeIndexPath(0, 0))->bounds(), *panel);
    const ui::Rect appearance =
        inPicture(*shown.at(makeIndexPath(0, 1)), shown.at(makeIndexPath(0, 1))->bounds(), *panel);
    const double probeX = general.minX() + 180; // right of the title, left of the scroller
    EXPECT_TRUE(shot.shows("the unselected row", probeX, appearance.midY(), sidebar, 0.05));
    const auto selected = shot.at(probeX, general.midY());
    ASSERT_TRUE(selected);
    const ui::Color highlight = sidebarFace->cell.selectedBackground.emphasized.color;
    EXPECT_TRUE(shot.shows("the selected row", probeX, general.midY(), tarvel::test::over(highlight, sidebar), 0.06));

    // The sidebar ends at 240 points, where the pane's background begins.
    const auto pane = shownPane<PrefGeneralViewController>(*window);
    ASSERT_TRUE(pane);
    const ui::Color form = pane->formView()->face()->form.background.color;
    const double y = general.midY();
    EXPECT_TRUE(shot.shows("the sidebar at its edge", PrefSectionsViewController::kWidth - 1.5, 40, sidebar, 0.05));
    EXPECT_TRUE(shot.shows("the pane past the edge", PrefSectionsViewController::kWidth + 1.5, 40, form, 0.05));
    EXPECT_TRUE(shot.shows("the pane beside its rows", PrefSectionsViewController::kWidth + 6, y, form, 0.05));

    // The badge row's value is drawn on the right of its row.
    const auto badge = row<forms::FormView::SelectCell>(*pane, "unread-count");
    ASSERT_TRUE(badge);
    const auto& value = *badge->valueView();
    ASSERT_EQ(value.text(), "Red");
    const ui::Rect valueRect = inPicture(value, value.bounds(), *panel);
    EXPECT_GT(valueRect.maxX(), PrefSectionsViewController::kWidth + 300) << "right-aligned";
    ASSERT_TRUE(value.textColor());
    const ui::Color ink =
        tarvel::test::over(*value.textColor(), pane->formView()->face()->form.cell.background.color);
    EXPECT_GT(shot.pointsShowing(valueRect, ink, 0.12), 0) << "the value text's ink";
}

INSTANTIATE_TEST_SUITE_P(Appearances, PreferencesScreenshotTest, testing::Values(false, true),
                         [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tarvel::prefs::test
