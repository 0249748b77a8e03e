#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Roles.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit {
namespace {

class ScreenshotHeader final : public CoreBackgroundView, public roles::TableHeaderFooterView {
public:
    using CoreBackgroundView::CoreBackgroundView;
};

class ScreenshotWrapper final : public CoreKitView, public roles::NavigationWrapper {
public:
    using CoreKitView::CoreKitView;
};

std::shared_ptr<CoreFace> faceIn(ui::SystemAppearance appearance) {
    auto face = appearance == ui::SystemAppearance::dark ? CoreFace::dark() : CoreFace::light();
    face->systemAppearance = appearance;
    return face;
}

class CoreBackgroundViewScreenshot : public test::ToolkitScreenshotTest {
protected:
    CoreBackgroundViewScreenshot() : ToolkitScreenshotTest(ui::Rect(0, 0, 500, 100)) {}
    // The window shown and its picture kept as "<name>.png"; an empty picture when it never mapped.
    test::Screenshot shown(const std::string& name) {
        auto& host = ui::WindowHost::of(m_window);
        host.show();
        if (!test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }))
            ADD_FAILURE() << "the window never mapped";
        return test::Screenshot::take(*m_window, name);
    }
};

TEST_F(CoreBackgroundViewScreenshot, ColoursMaterialsOverlaysAndAClearViewPaintWhatTheyStandFor) {
    const ui::Color ground = ui::Color::sRGB(1, 0, 1); // a colour no palette or material has
    m_window->setBackgroundColor(ground);
    const auto content = m_window->contentView();
    const ui::Color brick = ui::Color::sRGB(0.7, 0.25, 0.1);
    const ui::Color tint = ui::Color::sRGB(0, 0.4, 1, 0.5);
    const auto sidebar = CoreFace::Background{brick, std::nullopt, CoreFace::Material::sidebar};

    auto colour = CoreBackgroundView::create(ui::Rect(0, 0, 100, 100));
    colour->setBackground(CoreFace::Background{brick, std::nullopt, std::nullopt});
    content->addSubview(colour);

    auto lightSidebar = CoreBackgroundView::create(ui::Rect(100, 0, 100, 100));
    lightSidebar->setFace(faceIn(ui::SystemAppearance::light));
    lightSidebar->setBackground(sidebar);
    content->addSubview(lightSidebar);

    auto darkSidebar = CoreBackgroundView::create(ui::Rect(200, 0, 100, 100));
    darkSidebar->setFace(faceIn(ui::SystemAppearance::dark));
    darkSidebar->setBackground(sidebar);
    content->addSubview(darkSidebar);

    auto overlaid = CoreBackgroundView::create(ui::Rect(300, 0, 100, 100));
    overlaid->setFace(faceIn(ui::SystemAppearance::light));
    overlaid->setBackground(CoreFace::Background{brick, tint, CoreFace::Material::contentBackground});
    content->addSubview(overlaid);

    // A dark sidebar column with a coloured panel; the header on the panel shows the column's material through it.
    auto column = CoreBackgroundView::create(ui::Rect(400, 0, 100, 100));
    column->setFace(faceIn(ui::SystemAppearance::dark));
    column->setBackground(sidebar);
    auto panel = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    panel->setBackgroundColor(brick);
    column->addSubview(panel);
    auto header = std::make_shared<ScreenshotHeader>(ui::Rect(0, 40, 100, 30));
    header->setBackground(sidebar);
    panel->addSubview(header);
    content->addSubview(column);

    const auto shot = shown("backgrounds");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto lightSidebarColour = materialColor(CoreFace::Material::sidebar, ui::SystemAppearance::light);
    const auto darkSidebarColour = materialColor(CoreFace::Material::sidebar, ui::SystemAppearance::dark);
    const auto page = materialColor(CoreFace::Material::contentBackground, ui::SystemAppearance::light);
    EXPECT_TRUE(shot.shows("the plain colour", 50, 50, brick));
    EXPECT_TRUE(shot.shows("the light sidebar material", 150, 50, lightSidebarColour));
    EXPECT_TRUE(shot.shows("the dark sidebar material", 250, 50, darkSidebarColour));
    EXPECT_TRUE(shot.shows("the overlay over the content material", 350, 50, test::over(tint, page)));
    EXPECT_TRUE(shot.shows("the panel beside the header", 450, 20, brick));
    EXPECT_TRUE(shot.shows("the column's material through the header's clear view", 450, 55, darkSidebarColour));
    EXPECT_TRUE(shot.shows("the panel below the header", 450, 85, brick));
}

// A column given the sidebar material where it stood, then moved to the wrapper's left edge (as the list is when a
// narrower window drops the sidebar): the material moves along, and the black behind the columns shows where the
// column was, not where it is.
TEST_F(CoreBackgroundViewScreenshot, AColumnMovedInItsWrapperTakesItsMaterialAlong) {
    m_window->setBackgroundColor(ui::Color::black());
    auto wrapper = std::make_shared<ScreenshotWrapper>(ui::Rect(0, 0, 500, 100));
    m_window->contentView()->addSubview(wrapper);
    auto column = CoreBackgroundView::create(ui::Rect(300, 0, 200, 100));
    wrapper->addSubview(column);
    column->setFace(faceIn(ui::SystemAppearance::light));
    column->setBackground(CoreFace::Background{ui::Color::white(), std::nullopt, CoreFace::Material::sidebar});
    column->setFrame(ui::Rect(0, 0, 250, 100));

    const auto shot = shown("moved-column");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto sidebar = materialColor(CoreFace::Material::sidebar, ui::SystemAppearance::light);
    EXPECT_TRUE(shot.shows("the column's left edge", 5, 50, sidebar));
    EXPECT_TRUE(shot.shows("the column's right edge, grown", 245, 50, sidebar));
    EXPECT_TRUE(shot.shows("where the column stood", 400, 50, ui::Color::black()));
}

} // namespace
} // namespace tarvel::corekit
