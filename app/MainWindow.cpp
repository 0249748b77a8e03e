#include "app/MainWindow.h"

#include "corekit/controls/GestureHandler.h"
#include "platform/ui/Event.h"

namespace tarvel::app {
namespace {

constexpr double kPinchThreshold = 0.075;

} // namespace

std::shared_ptr<MainWindow> MainWindow::create(ui::Rect contentRect) {
    auto window =
        std::make_shared<MainWindow>(contentRect, StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable |
                                                      StyleMask::resizable | StyleMask::fullSizeContentView);
    window->contentViewDidChange();
    return window;
}

MainWindow::MainWindow(ui::Rect contentRect, unsigned styleMask) : CoreWindow(contentRect, styleMask) {
}

void MainWindow::perform(const std::string& gesture) {
    if (m_performer)
        m_performer(gesture);
    else
        corekit::GestureHandler::shared().perform(gesture);
}

void MainWindow::swipe(const ui::Event& event) {
    // Fingers moving up give deltaY above 0, moving left deltaX above 0.
    if (event.deltaY < 0)
        perform("swipe-down");
    else if (event.deltaY > 0)
        perform("swipe-up");
    else if (event.deltaX < 0)
        perform("swipe-right");
    else if (event.deltaX > 0)
        perform("swipe-left");
}

void MainWindow::magnify(const ui::Event& event) {
    if (event.phase == ui::EventPhase::began) {
        m_magnifyCanFire = true;
        m_magnification = 0;
    }
    if (!m_magnifyCanFire)
        return;
    m_magnification += event.magnification;
    if (m_magnification > kPinchThreshold) {
        m_magnifyCanFire = false;
        perform("pinch-open");
    } else if (m_magnification < -kPinchThreshold) {
        m_magnifyCanFire = false;
        perform("pinch-close");
    }
}

} // namespace tarvel::app
