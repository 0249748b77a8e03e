/*
 * Draws the same form twice in one window, light at the left and dark at the right, takes a
 * picture and probes single pixels of it. The fixture builds each form and hangs its view in one
 * shared content view; the test then puts that view in the window, passes the faces down, shows
 * the window and lets frames pass before the picture is taken. Each probe adds the form's x to one
 * set of offsets, so both halves are held to the same layout.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/forms/tests/FormTestSupport.h"

namespace tarvel::forms {
namespace {

using corekit::CoreFace;

// A row painted in the form rows' background, as the value rows paint theirs.
class FilledRow final : public FormView::Cell {
public:
    explicit FilledRow(std::string key) : Cell(Size::regular, std::move(key)) {}
    void faceDidChange() override {
        // The base class handles the change first, so the background set after it is the one that
        // stays. It is read from the current face each time, which lets one row type serve both
        // forms.
        Cell::faceDidChange();
        setBackground(face()->form.cell.background);
    }
};

// Whether some pixel of the rectangle shows the colour: a probe for text, whose strokes fall where the font puts
// them.
bool somewhereShows(const tarvel::test::Screenshot& shot, ui::Rect rect, const ui::Color& colour, double tolerance) {
    // Walks the rectangle in steps of one point and leaves out its far edges. A point the picture
    // has no pixel for is passed over, and the three channels must each lie within the tolerance.
    const auto want = colour.rgba();
    for (double y = rect.minY(); y < rect.maxY(); ++y)
        for (double x = rect.minX(); x < rect.maxX(); ++x)
            if (auto got = shot.at(x, y); got && std::abs(got->red - want.red) <= tolerance &&
                                          std::abs(got->green - want.green) <= tolerance &&
                                          std::abs(got->blue - want.blue) <= tolerance)
                return true;
    return false;
}

class FormsScreenshot : public tarvel::test::ToolkitScreenshotTest {
protected:
    FormsScreenshot() : tarvel::test::ToolkitScreenshotTest(ui::Rect(0, 0, 800, 300)) {}
    void SetUp() override {
        tarvel::test::ToolkitScreenshotTest::SetUp();
        // The test probes fixed positions, so the text size is pinned before a form is built.
        corekit::ContentSize::setCategory(2);
    }

    // A header, a grouped block of three rows and a paragraph, in the given face, at x.
    std::shared_ptr<FormViewController> form(std::shared_ptr<CoreFace> face, double x) {
        auto controller = std::make_shared<FormViewController>();
        controller->setFace(std::move(face));
        controller->setHasNavigationBar(false);
        controller->view()->setFrame(ui::Rect(x, 0, 400, 300));
        auto view = controller->formView();
        view->addCell(test::textRow("Account", true));
        for (const char* key : {"user", "password", "server"})
            view->addCell(FormView::Cell::make<FilledRow>(key));
        view->addCell(test::textRow("Your password is kept in the keyring and sent only to the server you name.",
                                    false, true));
        // Only the view goes into the shared content; the caller holds the controller through the
        // returned pointer.
        m_content->addSubview(controller->view());
        return controller;
    }

    std::shared_ptr<corekit::CoreKitView> m_content = corekit::CoreKitView::create(ui::Rect(0, 0, 800, 300));
};

TEST_F(FormsScreenshot, RoundedGroupsShowTheFormThroughTheirCornersAndGaps) {
    const auto light = CoreFace::light();
    const auto dark = CoreFace::black(); // the dark family with plain colours, no material
    auto lightForm = form(light, 0);
    auto darkForm = form(dark, 400);
    m_window->setContentView(m_content);
    m_content->postFaceDidChange();
    auto& host = ui::WindowHost::of(m_window);
    tarvel::test::showAtWindowSize(host);
    // The picture is taken from what has been drawn, so frames must pass after the window is
    // shown.
    tarvel::test::waitForFrames(host.host().widget(), 2);

    const auto shot = tarvel::test::Screenshot::take(*m_window, "forms-foundation");
    ASSERT_GT(shot.width(), 0) << shot.error();
    for (const auto& [face, x] : {std::pair{light, 0.0}, std::pair{dark, 400.0}}) {
        SCOPED_TRACE(x);
        const ui::Color ground = face->form.background.color;
        const ui::Color cell = face->form.cell.background.color;
        // The block: rows at y 41, 82 and 123, 40 tall, from x 15 to 385.
        EXPECT_TRUE(shot.shows("the form just outside the rounded corner", x + 15, 41, ground));
        EXPECT_TRUE(shot.shows("the row just inside the corner", x + 18, 44, cell));
        EXPECT_TRUE(shot.shows("a square corner inside the block", x + 15, 82, cell));
        // The first row ends at 41 + 40 = 81 and the second starts at 82, which leaves y 81 to the
        // form's background.
        EXPECT_TRUE(shot.shows("the form in the 1-point gap", x + 200, 81, ground));
        EXPECT_TRUE(shot.shows("the second row below the gap", x + 200, 83, cell));
        EXPECT_TRUE(shot.shows("the form right of the block", x + 392, 60, ground));
        // The paragraph has no filled row behind it, so its text colour is laid over the form's
        // background before comparing.
        EXPECT_TRUE(somewhereShows(shot, ui::Rect(x + 25, 172, 350, 30), tarvel::test::over(face->cell.text.normal, ground), 0.06))
            << "the paragraph in the cell text colour";
    }
}

} // namespace
} // namespace tarvel::forms
