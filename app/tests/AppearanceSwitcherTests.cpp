#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppearanceSwitcher.h"
#include "app/tests/RootTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Settings.h"

namespace tarvel::app {
namespace {

using Name = corekit::Appearance::Name;

constexpr std::string_view kSwitchKeys[] = {"app.appearance", "app.appearance.opaque", "app.grayscale-favicons",
                                            "app.item-order", "app.item-group-by-feed"};

// The root in a window of recording columns, the switcher installed, the desktop's light or dark under the test's
// hand, and every settings notice of the switches counted.
class AppearanceSwitcherTest : public test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        clearSwitchKeys();
        corekit::CoreFace::setApplicationAppearanceSource([this] { return system; });
        AppearanceSwitcher::shared().install();
        for (auto key : {Settings::Key::appearance, Settings::Key::layout, Settings::Key::unreadItemOrder,
                         Settings::Key::itemGroupByFeed, Settings::Key::grayscaleFavicons})
            notices.push_back(Settings::addObserver(key, [this, key](const platform::Notification&) {
                posted.push_back(std::string(Settings::rawValue(key)));
            }));
    }
    void TearDown() override {
        notices.clear();
        RootColumnsBase::setAppearanceHooks({});
        corekit::CoreFace::setApplicationAppearanceSource(nullptr);
        corekit::Appearance::setCurrent(corekit::Appearance::light());
        clearSwitchKeys();
        RootTest::TearDown();
    }
    static void clearSwitchKeys() {
        for (auto key : kSwitchKeys)
            settings().removeObject(key);
    }
    // The root shown, the notices of showing it forgotten.
    void showRoot(double width) {
        show(width);
        posted.clear();
    }
    void storeTheme(int theme) { settings().set(static_cast<std::int64_t>(theme), "app.appearance"); }
    Name currentName() const { return corekit::Appearance::current()->name; }
    void resize(double width) {
        window->setFrame(ui::Rect(0, 0, width, 800));
        root->view()->setFrame(ui::Rect(0, 0, width, 800));
        root->layout();
    }
    void flipSystem(ui::SystemAppearance to) {
        system = to;
        platform::NotificationCenter::defaultCenter().post("SystemAppearance.DidChange");
    }

    ui::SystemAppearance system = ui::SystemAppearance::light;
    std::vector<platform::NotificationCenter::Observation> notices;
    std::vector<std::string> posted;
};

TEST_F(AppearanceSwitcherTest, FixedThemesGiveTheirAppearanceAndUnknownNumbersFallBackToTheStoredChoice) {
    showRoot(1000); // large
    struct Case {
        int theme;
        Name name;
    } const cases[] = {{11, Name::light},
                       {12, Name::vibrantLight},
                       {13, Name::opaqueLight},
                       {14, Name::opaqueLightWithDarkBar},
                       {15, Name::opaqueLightWithBlackBar},
                       {21, Name::dark},
                       {22, Name::vibrantDark},
                       {23, Name::opaqueDark},
                       {31, Name::tarvel},
                       {32, Name::darkTarvel},
                       {41, Name::black}};
    for (const auto& c : cases) {
        AppearanceSwitcher::shared().applyAppearance(c.theme);
        EXPECT_EQ(currentName(), c.name) << c.theme;
    }
    // 99 has no theme: the stored 10 decides by the class (large: vibrant).
    storeTheme(10);
    AppearanceSwitcher::shared().applyAppearance(99);
    EXPECT_EQ(currentName(), Name::vibrantLight);
    // A stored number that names no automatic choice applies nothing.
    storeTheme(11);
    const auto before = corekit::Appearance::current();
    AppearanceSwitcher::shared().applyAppearance(7);
    EXPECT_EQ(corekit::Appearance::current(), before);
}

TEST_F(AppearanceSwitcherTest, LayoutDependentThemesFollowTheClassAcrossResizes) {
    storeTheme(20);
    showRoot(400); // small
    AppearanceSwitcher::shared().applyAppearance();
    EXPECT_EQ(currentName(), Name::opaqueDark);
    resize(1000); // large
    EXPECT_EQ(currentName(), Name::vibrantDark);

    storeTheme(0);
    AppearanceSwitcher::shared().applyAppearance();
    EXPECT_EQ(currentName(), Name::vibrantLight) << "0 in large is 2, which follows the light desktop";
    resize(400);
    EXPECT_EQ(currentName(), Name::opaqueLight);
    resize(700); // medium
    EXPECT_EQ(currentName(), Name::light);

    storeTheme(30);
    resize(1000);
    AppearanceSwitcher::shared().applyAppearance();
    EXPECT_EQ(currentName(), Name::darkTarvel);
    resize(1300); // larger
    EXPECT_EQ(currentName(), Name::tarvel);

    // A fixed theme stays put across classes.
    storeTheme(21);
    AppearanceSwitcher::shared().applyAppearance();
    const auto fixed = corekit::Appearance::current();
    resize(400);
    EXPECT_EQ(corekit::Appearance::current(), fixed);
}

TEST_F(AppearanceSwitcherTest, ADesktopFlipReappliesTheSystemThemesOnly) {
    showRoot(700);
    const std::pair<int, std::pair<Name, Name>> followers[] = {{1, {Name::light, Name::dark}},
                                                               {2, {Name::vibrantLight, Name::vibrantDark}},
                                                               {3, {Name::opaqueLight, Name::opaqueDark}}};
    for (const auto& [theme, names] : followers) {
        flipSystem(ui::SystemAppearance::light);
        storeTheme(theme);
        AppearanceSwitcher::shared().applyAppearance();
        EXPECT_EQ(currentName(), names.first) << theme;
        flipSystem(ui::SystemAppearance::dark);
        EXPECT_EQ(currentName(), names.second) << theme;
    }
    storeTheme(20);
    AppearanceSwitcher::shared().applyAppearance();
    const auto dark = corekit::Appearance::current();
    flipSystem(ui::SystemAppearance::light);
    EXPECT_EQ(corekit::Appearance::current(), dark) << "20 does not follow the desktop";
}

TEST_F(AppearanceSwitcherTest, LayoutSwitchTakesTagsZeroToFourAndElseTheAutomaticLayout) {
    showRoot(1300);
    const std::pair<int, AppLayout> cases[] = {
        {3, AppLayout::Regular}, {7, AppLayout::Automatic}, {1, AppLayout::Single}, {-1, AppLayout::Automatic}};
    for (const auto& [tag, layout] : cases) {
        AppearanceSwitcher::shared().switchLayout(tag);
        EXPECT_EQ(root->appLayout(), layout) << tag;
        EXPECT_EQ(settings().integer("app.layout"), rawValue(layout)) << tag;
    }
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "app.layout"), 4);
}

TEST_F(AppearanceSwitcherTest, SortingAndGroupingStoreAndTellTheListOnlyOnARealChange) {
    showRoot(1300);
    log.clear();
    AppearanceSwitcher::shared().switchItemSorting(-1);
    EXPECT_FALSE(settings().hasValue("app.item-order")) << "-1 is what an unset order reads as";
    EXPECT_TRUE(posted.empty());
    AppearanceSwitcher::shared().switchItemSorting(1);
    EXPECT_EQ(settings().integer("app.item-order"), 1);
    EXPECT_EQ(AppearanceSwitcher::itemOrder(), 1);

    AppearanceSwitcher::shared().switchItemGrouping(1);
    AppearanceSwitcher::shared().switchItemGrouping(1);
    EXPECT_TRUE(settings().boolValue("app.item-group-by-feed"));
    AppearanceSwitcher::shared().switchItemGrouping(2);
    EXPECT_FALSE(settings().boolValue("app.item-group-by-feed")) << "any tag but 1 turns grouping off";
    EXPECT_EQ(posted, (std::vector<std::string>{"app.item-order", "app.item-group-by-feed", "app.item-group-by-feed"}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"items: order changed", "items: grouping changed", "items: grouping changed"}));
}

// GTK's own menus follow the window: dark for a dark theme, and for a theme that follows the desktop, the desktop's.
TEST_F(AppearanceSwitcherTest, GtksWidgetsHearWhetherTheWindowIsDark) {
    std::vector<bool> heard;
    AppearanceSwitcher::shared().setToolkitAppearanceFollower([&](bool dark) { heard.push_back(dark); });
    showRoot(700);
    const std::pair<int, bool> cases[] = {{21, true}, {11, false}, {41, true}, {1, false}};
    for (const auto& [theme, dark] : cases) {
        heard.clear();
        AppearanceSwitcher::shared().switchFace(theme);
        EXPECT_EQ(heard, std::vector<bool>{dark}) << theme;
    }
    heard.clear();
    flipSystem(ui::SystemAppearance::dark);
    EXPECT_EQ(heard, std::vector<bool>{true}) << "1 follows the desktop";
    AppearanceSwitcher::shared().setToolkitAppearanceFollower(nullptr);
}

TEST_F(AppearanceSwitcherTest, FaceAndOpaqueSwitchesStoreAnnounceAndApply) {
    showRoot(700);
    AppearanceSwitcher::shared().switchFace(21);
    EXPECT_EQ(settings().integer("app.appearance"), 21);
    EXPECT_EQ(currentName(), Name::dark);
    EXPECT_EQ(posted, std::vector<std::string>{"app.appearance"});

    const auto before = corekit::Appearance::current();
    AppearanceSwitcher::shared().toggleAppearanceOpaque();
    EXPECT_TRUE(settings().boolValue("app.appearance.opaque"));
    EXPECT_NE(corekit::Appearance::current(), before) << "the sidebars are built again with the new setting";
    AppearanceSwitcher::shared().toggleGrayscaleFavicons();
    AppearanceSwitcher::shared().toggleGrayscaleFavicons();
    EXPECT_FALSE(settings().boolValue("app.grayscale-favicons"));
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "app.grayscale-favicons"), 2);
}

} // namespace
} // namespace tarvel::app
