#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::test {

// A navigation controller for a window shown under the display, in the light face; the host is closed afterwards.
class ShownNavigationTest : public ::testing::Test {
protected:
    explicit ShownNavigationTest(std::shared_ptr<corekit::CoreWindow> shown) : window(std::move(shown)) {}
    static void SetUpTestSuite() { initGtk(); }
    void SetUp() override { corekit::CoreFace::setCurrent(corekit::CoreFace::light()); }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        window->setContentViewController(nullptr);
        drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
    }

    std::shared_ptr<corekit::CoreWindow> window;
    std::shared_ptr<GroupedNavigation> navigation = std::make_shared<GroupedNavigation>();
};

} // namespace tarvel::test
