#pragma once

#include <any>
#include <memory>

#include "article/ArticleViewer.h"
#include "corekit/base/CoreKitView.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::test {

// The viewer on the real page from its scheme, filling a shown 800x600 window; the caller waits for it to be ready.
// A background, when given, is what shows behind a translucent page.
inline std::shared_ptr<ArticleViewer> showViewer(std::shared_ptr<ui::Window>& window,
                                                 std::weak_ptr<ArticleViewerDelegate> delegate = {},
                                                 const std::any& background = {}) {
    window = ui::Window::create(ui::Rect{0, 0, 800, 600});
    auto content = corekit::CoreKitView::create(ui::Rect{0, 0, 800, 600});
    if (background.has_value())
        content->setBackground(background);
    auto viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600});
    viewer->setDelegate(std::move(delegate));
    content->addSubview(viewer);
    window->setContentView(content);
    ui::WindowHost::of(window).show();
    return viewer;
}

} // namespace tarvel::test
