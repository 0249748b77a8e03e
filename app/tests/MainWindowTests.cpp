#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "platform/foundation/UserDefaults.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

class MainWindowSizeTest : public ::testing::Test {
protected:
    void SetUp() override { settings().removeObject(MainWindow::kSavedSizeKey); }
    void TearDown() override { settings().removeObject(MainWindow::kSavedSizeKey); }
    static platform::UserDefaults& settings() { return *test::TempStore::programSettings(); }
    static constexpr ui::Size kFallback{1200, 800};
};

TEST_F(MainWindowSizeTest, TheSizeAtTheEndIsTheSizeAtTheNextLaunch) {
    EXPECT_EQ(MainWindow::savedContentSize(kFallback), kFallback) << "nothing saved yet";
    auto window = MainWindow::create(ui::Rect(0, 0, 1000, 700));
    window->setContentSize({1440.4, 900});
    window->saveContentSize();
    EXPECT_EQ(MainWindow::savedContentSize(kFallback), (ui::Size{1440, 900}));

    window->setStyleMask(window->styleMask() | ui::Window::StyleMask::fullScreen);
    window->setContentSize({1920, 1200});
    window->saveContentSize();
    EXPECT_EQ(MainWindow::savedContentSize(kFallback), (ui::Size{1440, 900})) << "full screen keeps the window's size";
}

// A damaged setting opens the window at the program's own size.
TEST_F(MainWindowSizeTest, ASavedSizeNoWindowCouldHaveIsIgnored) {
    using Dictionary = platform::PropertyValue::Dictionary;
    const struct {
        const char* what;
        platform::PropertyValue saved;
    } cases[] = {
        {"not a dictionary", platform::PropertyValue("1440x900")},
        {"no height", Dictionary{{"width", 1440}}},
        {"a text side", Dictionary{{"width", "1440"}, {"height", 900}}},
        {"too small", Dictionary{{"width", 40}, {"height", 900}}},
        {"too large", Dictionary{{"width", 1440}, {"height", 1e9}}},
    };
    for (const auto& c : cases) {
        settings().set(c.saved, MainWindow::kSavedSizeKey);
        EXPECT_EQ(MainWindow::savedContentSize(kFallback), kFallback) << c.what;
    }
    settings().set(Dictionary{{"width", 1024.0}, {"height", 768}}, MainWindow::kSavedSizeKey);
    EXPECT_EQ(MainWindow::savedContentSize(kFallback), (ui::Size{1024, 768})) << "a real side is kept too";
}

class MainWindowPlaceTest : public ::testing::Test {
protected:
    void SetUp() override { settings().removeObject(MainWindow::kSavedPlaceKey); }
    void TearDown() override { settings().removeObject(MainWindow::kSavedPlaceKey); }
    static platform::UserDefaults& settings() { return *test::TempStore::programSettings(); }
};

// A place is kept only when there is one to read: Wayland gives none, and full screen covers the screen.
TEST_F(MainWindowPlaceTest, ThePlaceAtTheEndIsThePlaceAtTheNextLaunch) {
    EXPECT_EQ(MainWindow::savedPlace(), std::nullopt) << "nothing saved yet";
    auto window = MainWindow::create(ui::Rect(0, 0, 1000, 700));
    window->savePlace(ui::Point{50.4, -20});
    EXPECT_EQ(MainWindow::savedPlace(), (ui::Point{50, -20})) << "a frame may start above or left of the screen";
    window->savePlace(std::nullopt);
    EXPECT_EQ(MainWindow::savedPlace(), (ui::Point{50, -20})) << "no place read keeps the last";
    window->setStyleMask(window->styleMask() | ui::Window::StyleMask::fullScreen);
    window->savePlace(ui::Point{0, 0});
    EXPECT_EQ(MainWindow::savedPlace(), (ui::Point{50, -20})) << "full screen keeps the window's place";
}

TEST_F(MainWindowPlaceTest, ASavedPlaceNoScreenCouldHaveIsIgnored) {
    using Dictionary = platform::PropertyValue::Dictionary;
    const struct {
        const char* what;
        platform::PropertyValue saved;
    } cases[] = {
        {"not a dictionary", platform::PropertyValue("50,60")},
        {"no y", Dictionary{{"x", 50}}},
        {"a text coordinate", Dictionary{{"x", "50"}, {"y", 60}}},
        {"past X11's coordinates", Dictionary{{"x", 50}, {"y", 1e6}}},
        {"not a number", Dictionary{{"x", std::nan("")}, {"y", 60}}},
    };
    for (const auto& c : cases) {
        settings().set(c.saved, MainWindow::kSavedPlaceKey);
        EXPECT_EQ(MainWindow::savedPlace(), std::nullopt) << c.what;
    }
}

} // namespace
} // namespace tarvel::app
