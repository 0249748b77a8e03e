#include "app/MainWindow.h"

#include <cmath>
#include <optional>
#include <string>

#include "corekit/controls/GestureHandler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"

namespace tarvel::app {
namespace {

constexpr double kPinchThreshold = 0.075;
// A stored size or place outside these is a damaged setting, not a window anyone had.
constexpr double kMinSavedSide = 200, kMaxSavedSide = 16384;
constexpr double kMaxSavedCoordinate = 32767; // X11's own limit

std::optional<double> numberIn(const platform::PropertyValue::Dictionary& saved, const std::string& key, double least,
                               double most) {
    const auto found = saved.find(key);
    if (found == saved.end())
        return std::nullopt;
    const std::optional<double> value = found->second.doubleValue(); // an integer reads as well
    if (!value || !std::isfinite(*value) || *value < least || *value > most)
        return std::nullopt;
    return std::round(*value);
}

std::optional<double> sideOf(const platform::PropertyValue::Dictionary& saved, const std::string& key) {
    return numberIn(saved, key, kMinSavedSide, kMaxSavedSide);
}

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

ui::Size MainWindow::savedContentSize(ui::Size fallback) {
    const auto saved = platform::UserDefaults::standard()->dictionary(kSavedSizeKey);
    if (!saved)
        return fallback;
    const auto width = sideOf(*saved, "width"), height = sideOf(*saved, "height");
    return width && height ? ui::Size(*width, *height) : fallback;
}

void MainWindow::saveContentSize() const {
    if (styleMask() & StyleMask::fullScreen)
        return;
    const ui::Size size = this->size();
    platform::UserDefaults::standard()->set(
        platform::PropertyValue::Dictionary{{"width", std::lround(size.width)}, {"height", std::lround(size.height)}},
        kSavedSizeKey);
}

std::optional<ui::Point> MainWindow::savedPlace() {
    const auto saved = platform::UserDefaults::standard()->dictionary(kSavedPlaceKey);
    if (!saved)
        return std::nullopt;
    const auto x = numberIn(*saved, "x", -kMaxSavedCoordinate, kMaxSavedCoordinate);
    const auto y = numberIn(*saved, "y", -kMaxSavedCoordinate, kMaxSavedCoordinate);
    if (!x || !y)
        return std::nullopt;
    return ui::Point{*x, *y};
}

void MainWindow::savePlace(std::optional<ui::Point> place) const {
    if (!place || (styleMask() & StyleMask::fullScreen) || !std::isfinite(place->x) || !std::isfinite(place->y))
        return;
    platform::UserDefaults::standard()->set(
        platform::PropertyValue::Dictionary{{"x", std::lround(place->x)}, {"y", std::lround(place->y)}},
        kSavedPlaceKey);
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
