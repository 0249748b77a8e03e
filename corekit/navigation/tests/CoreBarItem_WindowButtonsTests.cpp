#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreBarItem_WindowButtons.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using Kind = CoreWindow::Button::Kind;

// A toolkit window whose buttons take a width the test chooses.
class SizedWindow final : public CoreWindow {
public:
    using CoreWindow::CoreWindow;
    double windowButtonsWidth(bool) const override { return buttonsWidth; }
    double buttonsWidth = 80;
};

std::shared_ptr<SizedWindow> window(unsigned styleMask = ui::Window::StyleMask::titled |
                                                         ui::Window::StyleMask::closable |
                                                         ui::Window::StyleMask::miniaturizable |
                                                         ui::Window::StyleMask::resizable) {
    auto made = std::make_shared<SizedWindow>(ui::Rect(0, 0, 800, 600), styleMask);
    made->contentViewDidChange();
    return made;
}

TEST(WindowButtonsItem, TheButtonsSlideNoFurtherThanTheirWidthSpreadingAndFadingAsTheyGo) {
    auto host = window();
    ASSERT_EQ(host->windowButtons().size(), 3u);
    CoreBarItem::WindowButtons item(host);
    EXPECT_EQ(item.width(), 80);
    const struct {
        double x;
        double tx;
        double alpha;
    } moves[] = {{-200, -80, 0}, {-40, -40, 0.5}, {0, 0, 1}};
    for (const auto& m : moves) {
        item.setX(m.x);
        EXPECT_EQ(item.tx(), m.tx) << m.x;
        EXPECT_DOUBLE_EQ(item.talpha(), m.alpha) << m.x;
        for (const auto& button : host->windowButtons()) {
            const double spread = button->kind() == Kind::close ? 1 : button->kind() == Kind::miniaturize ? 1.15 : 1.3;
            EXPECT_DOUBLE_EQ(button->layer()->transform().m41, spread * m.tx) << m.x;
            EXPECT_FLOAT_EQ(button->layer()->opacity(), static_cast<float>(m.alpha)) << m.x;
            EXPECT_EQ(button->isHidden(), m.alpha == 0) << m.x;
        }
    }
    EXPECT_EQ(item.x(), 0) << "the item's own x is not kept";
    EXPECT_EQ(item.alpha(), 1);
}

TEST(WindowButtonsItem, WithoutButtonsOrWindowTheOpacityIsOnlyStored) {
    auto bare = window(ui::Window::StyleMask::closable);
    ASSERT_TRUE(bare->windowButtons().empty());
    bare->buttonsWidth = 0;
    CoreBarItem::WindowButtons item(bare);
    item.setAlpha(0.3);
    item.setX(-50);
    EXPECT_EQ(item.talpha(), 0.3) << "no visible fraction of no width";
    EXPECT_FALSE(std::isnan(item.talpha()));

    auto plain = ui::Window::create(ui::Rect(0, 0, 400, 300));
    CoreBarItem::WindowButtons other(plain);
    EXPECT_EQ(other.width(), 0) << "not a toolkit window";

    auto gone = window();
    CoreBarItem::WindowButtons orphan(gone);
    const auto buttons = gone->windowButtons();
    gone.reset();
    orphan.setAlpha(0);
    EXPECT_EQ(orphan.talpha(), 0);
    EXPECT_FALSE(buttons[0]->isHidden()) << "a released window is left alone";
}

} // namespace
} // namespace tarvel::corekit::nav
