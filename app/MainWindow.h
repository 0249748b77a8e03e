#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/windows/CoreWindow.h"

namespace tarvel::app {

// The main window: three-finger swipes and pinches that no view took become the named gestures the user gives
// actions ("swipe-up", "swipe-down", "swipe-left", "swipe-right", "pinch-open", "pinch-close"). Thread: main.
class MainWindow final : public corekit::CoreWindow {
public:
    using GesturePerformer = std::function<void(const std::string& gesture)>;

    // The content size the window had when the program last ended, {"width", "height"} in points; X11 leaves the
    // window's place to the window manager, so only the size is kept.
    static constexpr std::string_view kSavedSizeKey = "app.window-size";

    static std::shared_ptr<MainWindow> create(ui::Rect contentRect);
    MainWindow(ui::Rect contentRect, unsigned styleMask);

    // The saved size when it is one a window can have, else the fallback.
    static ui::Size savedContentSize(ui::Size fallback);
    // Keeps the content size for the next launch; a full-screen window keeps the size it had before.
    void saveContentSize() const;

    // The gesture handler's perform unless replaced.
    void setGesturePerformer(GesturePerformer performer) { m_performer = std::move(performer); }

    // A diagonal swipe counts by its vertical direction.
    void swipe(const ui::Event& event) override;
    // One pinch fires at most one gesture, once its magnification passes ±0.075.
    void magnify(const ui::Event& event) override;

private:
    bool m_magnifyCanFire = false;
    double m_magnification = 0;
    GesturePerformer m_performer;

    void perform(const std::string& gesture);
};

} // namespace tarvel::app
