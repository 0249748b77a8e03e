/*
 * Slides and fades a window's own buttons by writing to their layers. setX clamps and stores the
 * shift, moves each button by its own factor and hands the fraction still visible to setAlpha,
 * which may also hide or show the buttons. Both look the buttons up anew through the weakly held
 * window; a window that is gone or of another type gives an empty list and a width of 0.
 */
#include "corekit/navigation/CoreBarItem_WindowButtons.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using Kind = CoreWindow::Button::Kind;

std::string describe(const ui::Window* window) {
    char text[48];
    std::snprintf(text, sizeof text, "<CoreWindow: %p>", static_cast<const void*>(window));
    return text;
}

// How far each button moves for a shift of 1, so that the three spread apart as they slide.
double spread(Kind kind) {
    switch (kind) {
    case Kind::close:
        return 1;
    case Kind::miniaturize:
        return 1.15;
    case Kind::zoom:
        return 1.3;
    }
    return 1;
}

std::vector<std::shared_ptr<CoreWindow::Button>> buttonsOf(const std::shared_ptr<ui::Window>& window) {
    const auto* toolkit = dynamic_cast<const CoreWindow*>(window.get());
    return toolkit ? toolkit->windowButtons() : std::vector<std::shared_ptr<CoreWindow::Button>>();
}

} // namespace

CoreBarItem::WindowButtons::WindowButtons(const std::shared_ptr<ui::Window>& window)
    : CoreBarItem(describe(window.get())), m_window(window) {
}

double CoreBarItem::WindowButtons::width() const {
    const auto shown = window();
    const auto* toolkit = dynamic_cast<const CoreWindow*>(shown.get());
    return toolkit ? toolkit->windowButtonsWidth(true) : 0;
}

void CoreBarItem::WindowButtons::setX(double x) {
    const double w = width();
    // At a width of 70, x = -35 shifts close by -35, miniaturize by -40.25 and zoom by -45.5, and
    // the alpha becomes (70 - 35) / 70 = 0.5. An x below -70 is held at -70, which makes the alpha
    // exactly 0, the value that hides the buttons.
    m_tx = std::max(x, -w);
    for (const auto& button : buttonsOf(window())) {
        button->setWantsLayer(true);
        button->layer()->setTransform(ui::Transform3D::makeTranslation(spread(button->kind()) * m_tx, 0, 0));
    }
    // Without buttons there is no visible fraction; the opacity stays as it was.
    if (w > 0)
        setAlpha((w + m_tx) / w);
}

void CoreBarItem::WindowButtons::setAlpha(double alpha) {
    m_talpha = alpha;
    const auto buttons = buttonsOf(window());
    std::shared_ptr<CoreWindow::Button> close;
    for (const auto& button : buttons) {
        button->setWantsLayer(true);
        button->layer()->setOpacity(static_cast<float>(alpha));
        if (button->kind() == Kind::close)
            close = button;
    }
    if (!close)
        return;
    // The close button stands for the whole set, so setHidden runs just when the state has to
    // change. Without a close button only the opacity is applied.
    const bool hide = alpha == 0 && !close->isHidden();
    const bool show = alpha > 0 && close->isHidden();
    if (hide || show)
        for (const auto& button : buttons)
            button->setHidden(hide);
}

} // namespace tarvel::corekit::nav
