#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit {
namespace {

// A swatch painted in one colour of its face, chosen by the caller, and repainted on each face change.
class FaceSwatch final : public CoreKitView {
public:
    using Pick = ui::Color (*)(const CoreFace&);
    FaceSwatch(ui::Rect frame, Pick pick) : CoreKitView(frame), m_pick(pick) {}
    void faceDidChange() override { setBackgroundColor(m_pick(*face())); }

private:
    Pick m_pick;
};

ui::Color titleOf(const CoreFace& face) {
    return face.title;
}
ui::Color textOf(const CoreFace& face) {
    return face.text;
}
ui::Color buttonOf(const CoreFace& face) {
    return face.button.normal;
}

class CoreKitViewScreenshot : public test::ToolkitScreenshotTest {
protected:
    CoreKitViewScreenshot() : ToolkitScreenshotTest(ui::Rect(0, 0, 300, 100)) {}
};

TEST_F(CoreKitViewScreenshot, ViewsPaintTheirFaceAndRepaintWhenTheContainersFaceChanges) {
    m_window->setBackgroundColor(ui::Color::sRGB(1, 0, 1)); // a colour no palette has
    auto container = CoreKitView::create(ui::Rect(0, 0, 300, 100));
    container->setOnFaceChange([](CoreKitView& view) { view.setBackground(view.face()->background); });
    container->addSubview(std::make_shared<FaceSwatch>(ui::Rect(0, 0, 100, 100), titleOf));
    container->addSubview(std::make_shared<FaceSwatch>(ui::Rect(100, 0, 100, 100), textOf));
    container->addSubview(std::make_shared<FaceSwatch>(ui::Rect(200, 0, 100, 50), buttonOf));
    m_window->contentView()->addSubview(container); // entering the window paints them in the current face

    auto& host = ui::WindowHost::of(m_window);
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    test::waitForFrames(host.host().widget());
    const auto light = CoreFace::current();
    {
        const auto shot = test::Screenshot::take(*m_window, "views_faces_light");
        ASSERT_GT(shot.width(), 0) << shot.error();
        const ui::Color ground = light->background.color;
        EXPECT_TRUE(shot.shows("the light title colour", 50, 50, test::over(light->title, ground)));
        EXPECT_TRUE(shot.shows("the light text colour", 150, 50, test::over(light->text, ground)));
        EXPECT_TRUE(shot.shows("the light button colour", 250, 25, test::over(light->button.normal, ground)));
        EXPECT_TRUE(shot.shows("the light background beside the button", 250, 75, ground));
    }

    const auto dark = CoreFace::dark();
    container->setFace(dark);
    ui::Transaction::flush();
    test::waitForFrames(host.host().widget());
    const auto shot = test::Screenshot::take(*m_window, "views_faces");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color ground = dark->background.color;
    EXPECT_TRUE(shot.shows("the dark title colour", 50, 50, test::over(dark->title, ground)));
    EXPECT_TRUE(shot.shows("the dark text colour", 150, 50, test::over(dark->text, ground)));
    EXPECT_TRUE(shot.shows("the dark button colour", 250, 25, test::over(dark->button.normal, ground)));
    EXPECT_TRUE(shot.shows("the dark background beside the button", 250, 75, ground));
}

} // namespace
} // namespace tarvel::corekit
