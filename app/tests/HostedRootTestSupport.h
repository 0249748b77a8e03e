#pragma once

#include "app/MainWindow.h"
#include "app/RootColumns.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::test {

// A root test (RootTest or one made from it) whose root stands in a real, hosted window on the display.
template <class Base> class HostedRootTest : public Base {
protected:
    static void SetUpTestSuite() { initGtk(); }

    // The root in a hosted window of the size, shown at that size: hosted first, as the launch does, so the content
    // sizes its host.
    void showHosted(double width, double height = 800) {
        this->root = app::RootColumns::create(this->factory);
        this->window = app::MainWindow::create(ui::Rect(0, 0, width, height));
        auto& hosted = ui::WindowHost::of(this->window);
        this->window->setContentViewController(this->root);
        showAtWindowSize(hosted);
    }
    // Closes the window's host, if it has one.
    void closeHost() {
        if (this->window)
            if (auto* host = ui::WindowHost::find(*this->window))
                host->close();
    }
};

} // namespace tarvel::test
