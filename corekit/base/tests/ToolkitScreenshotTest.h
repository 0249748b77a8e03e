#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::test {

// One window of the toolkit's views on the GTK host, closed after the test, with the light face current.
class ToolkitScreenshotTest : public testing::Test {
protected:
    explicit ToolkitScreenshotTest(ui::Rect frame) : m_window(ui::Window::create(frame)) {}
    static void SetUpTestSuite() { initGtk(); }
    void SetUp() override { corekit::CoreFace::setCurrent(corekit::CoreFace::light()); }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*m_window))
            host->close();
        drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
    }

    std::shared_ptr<ui::Window> m_window;
};

} // namespace tarvel::test
