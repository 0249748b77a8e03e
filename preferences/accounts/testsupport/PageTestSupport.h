#pragma once

// What the tests of the settings pages share: rows by key, and a page alone in a window for its pictures.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::test {

// The keys of the page's rows, top to bottom.
inline std::vector<std::string> rowKeys(forms::FormViewController& page) {
    std::vector<std::string> result;
    for (const auto& cell : page.formView()->cells())
        result.push_back(cell->key());
    return result;
}

// The first row with the key that is of the given kind.
template <typename T> std::shared_ptr<T> rowWithKey(forms::FormViewController& page, std::string_view key) {
    for (const auto& cell : page.formView()->cells())
        if (cell->key() == key)
            if (auto typed = std::dynamic_pointer_cast<T>(cell))
                return typed;
    return nullptr;
}

// A window of the size holding the page alone, without a bar, laid out.
inline std::shared_ptr<ui::Window> windowWithPage(forms::FormViewController& page, ui::Size size) {
    auto window = ui::Window::create(ui::Rect(0, 0, size.width, size.height));
    page.setHasNavigationBar(false);
    page.view()->setFrame(window->contentView()->bounds());
    window->contentView()->addSubview(page.view());
    page.formView()->layoutCells();
    return window;
}

// A view's rectangle in a picture of its window: y-down points from the top left.
inline ui::Rect rectInPicture(const ui::View& view, const ui::Window& window) {
    const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
    return ui::Rect(r.minX(), window.contentView()->bounds().height() - r.maxY(), r.width(), r.height());
}

} // namespace tarvel::test
