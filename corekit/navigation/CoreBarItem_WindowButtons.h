#pragma once

#include <memory>

#include "corekit/navigation/CoreBarItem.h"

namespace tarvel::ui {
class Window;
}

namespace tarvel::corekit::nav {

// The window's own close, minimise and maximise buttons, moved and faded by the column layout as if they were a
// bar item: they slide left no further than their width, spreading apart as they go, and fade to what is left
// of them on screen. Without a window the setters only store the shift and the opacity. The item's own x and
// alpha are not kept. Thread: main.
class CoreBarItem::WindowButtons final : public CoreBarItem {
public:
    explicit WindowButtons(const std::shared_ptr<ui::Window>& window);

    std::shared_ptr<ui::Window> window() const { return m_window.lock(); }
    double tx() const { return m_tx; }         // the shift applied to the buttons
    double talpha() const { return m_talpha; } // the opacity applied to them

    // The buttons' width in a toolkit window, else 0.
    double width() const override;
    void setX(double x) override;
    void setAlpha(double alpha) override;

private:
    std::weak_ptr<ui::Window> m_window;
    double m_tx = 0;
    double m_talpha = 1;
};

} // namespace tarvel::corekit::nav
