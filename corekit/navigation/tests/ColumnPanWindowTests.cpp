#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreNavigationViewController-PushPop.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::corekit::nav {
namespace {

using test::FakeColumn;

// A field in a column that takes the keyboard focus.
class Field final : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
};

class ColumnPanWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override { CoreFace::setCurrent(CoreFace::light()); }
    void TearDown() override {
        test::drainMainQueue();
        CoreFace::setCurrent(nullptr);
    }
};

TEST_F(ColumnPanWindow, EscapeInsideACancellablePushPopClosesItsPanel) {
    for (bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "plain push-pop");
        auto page = FakeColumn::create("page", 400);
        auto stack = cancellable ? CoreNavigationViewController::ModalCancellablePushPop::create()
                                 : CoreNavigationViewController::PushPop::create();
        stack->setViewControllers({page});
        auto panel = presentInPanel(stack, nullptr);
        ASSERT_TRUE(test::runMainUntil([&] { return panel->isVisible() && page->parent() == stack; }));
        auto field = std::make_shared<Field>(ui::Rect(10, 60, 100, 20));
        page->view()->addSubview(field);
        ASSERT_TRUE(panel->makeFirstResponder(field));

        panel->sendEvent(ui::Event{.type = ui::EventType::keyDown, .characters = {0x1B},
                                   .charactersIgnoringModifiers = {0x1B}});
        EXPECT_EQ(panel->isVisible(), !cancellable);
        ui::WindowHost::find(*panel)->close();
        panel->setContentViewController(nullptr);
        test::drainMainQueue();
    }
}

} // namespace
} // namespace tarvel::corekit::nav
