#pragma once

#include <memory>

#include "article/ArticleViewer.h"
#include "corekit/base/CoreKitView.h"
#include "platform/ui/Window.h"

namespace tarvel::test {

// The viewer filling an 800x600 window of its own, which is not shown.
inline void putViewerInWindow(const std::shared_ptr<ArticleViewer>& viewer, std::shared_ptr<ui::Window>& window) {
    window = ui::Window::create(ui::Rect{0, 0, 800, 600});
    auto content = corekit::CoreKitView::create(ui::Rect{0, 0, 800, 600});
    content->addSubview(viewer);
    window->setContentView(content);
}

} // namespace tarvel::test
