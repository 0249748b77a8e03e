#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/windows/CoreWindow.h"

namespace tarvel::app {

// The main window: three-finger swipes and pinches that no view took become the named gestures the user gives
// actions ("swipe-up", "swipe-down", "swipe-left", "swipe-right", "pinch-open", "pinch-close"). Thread: main.
class MainWindow final : public corekit::CoreWindow {
public:
    using GesturePerformer = std::function<void(const std::string& gesture)>;

    // The content size the window had when the program last ended, {"width", "height"} in points.
    static constexpr std::string_view kSavedSizeKey = "app.window-size";
    // Where the window's frame had its top-left corner on the screen then, {"x", "y"} in points. Only X11 lets a
    // program read and choose it; under Wayland the size alone is kept.
    static constexpr std::string_view kSavedPlaceKey = "app.window-place";

    static std::shared_ptr<MainWindow> create(ui::Rect contentRect);
    MainWindow(ui::Rect contentRect, unsigned styleMask);

    // The saved size when it is one a window can have, else the fallback.
    static ui::Size savedContentSize(ui::Size fallback);
    // Keeps the content size for the next launch; a full-screen window keeps the size it had before.
    void saveContentSize() const;
    // The saved place when it is one a screen can have, else none.
    static std::optional<ui::Point> savedPlace();
    // Keeps the frame's place for the next launch; a full-screen window, or no place to read (none given), keeps
    // the last one.
    void savePlace(std::optional<ui::Point> place) const;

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
