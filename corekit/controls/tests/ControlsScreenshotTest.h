#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::test {

// A toolkit screenshot whose window shows one content view of the window's size.
class ControlsScreenshotTest : public ToolkitScreenshotTest {
protected:
    explicit ControlsScreenshotTest(ui::Rect frame)
        : ToolkitScreenshotTest(frame), content(corekit::CoreKitView::create(frame)) {}

    // Shows the content and waits until the host is mapped at its width.
    ui::WindowHost& show() {
        m_window->setContentView(content);
        auto& host = ui::WindowHost::of(m_window);
        host.show();
        const int width = static_cast<int>(content->frame().width());
        EXPECT_TRUE(runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == width;
        }));
        return host;
    }

    std::shared_ptr<corekit::CoreKitView> content;
};

} // namespace tarvel::test
