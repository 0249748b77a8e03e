#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corekit/navigation/tests/NavigationTestSupport.h"

namespace tarvel::corekit::nav {
namespace {

using Layout = CoreNavigationViewController::Layout;

class ColumnPanTests : public test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        load(columns);
    }
    test::Columns columns = test::makeColumns({"A", "B", "C", "D"});
};

TEST_F(ColumnPanTests, TheStripRubberBandsOnlyPastTheEndsOfItsScrollRange) {
    struct Case {
        const char* what;
        double stripWidth;
        bool bounces;
        double stored;
        double shown;
        std::optional<double> bounce; // none: left as it was
        bool overscrolled;
    };
    // The view is 1000 pt wide.
    const Case cases[] = {
        {"pulled right past the first column", 1000, true, 100, 52.1327, 52.1327, true},
        {"pulled right without bounces", 1000, false, 100, 0, std::nullopt, true},
        {"inside the range", 1600, true, -300, -300, 0, false},
        {"at the last column", 1600, true, -600, -600, 0, false},
        {"pulled left past the last column", 1600, true, -700, -653.1722, -53.1722, true},
        {"pulled left without bounces", 1600, false, -700, -600, std::nullopt, true},
        {"a narrow strip at rest", 900, true, 0, 0, 0, false},
        {"a narrow strip pulled left", 900, true, -100, -51.8325, -51.8325, true},
        {"a narrow strip pulled left without bounces", 900, false, -100, 0, std::nullopt, true},
        {"a narrow strip pulled right", 900, true, 100, 51.8325, 51.8325, true},
        {"no width to damp against", 0, true, 50, 50, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        navigation->setWidth(c.stripWidth);
        navigation->setBounces(c.bounces);
        navigation->setStoredTranslation(c.stored);
        const double before = navigation->bounce();
        EXPECT_NEAR(navigation->translation(), c.shown, 1e-3);
        EXPECT_NEAR(navigation->bounce(), c.bounce.value_or(before), 1e-3);
        EXPECT_EQ(navigation->isOverscrolled(), c.overscrolled);
    }
}

TEST_F(ColumnPanTests, TheWindowNeverBouncesSoALockDoesNotHoldTheStrip) {
    show();
    navigation->setWidth(1000);
    EXPECT_FALSE(navigation->updateWindowBounce());
    EXPECT_FALSE(navigation->usesWindowBounce());
    navigation->setTranslationLock(0);
    navigation->setStoredTranslation(100);
    EXPECT_NEAR(navigation->translation(), 52.1327, 1e-3) << "the strip itself rubber-bands";
}

TEST_F(ColumnPanTests, APinnableControllerIsAPinHeadOrTheHeadOfTheFirstGroupHoldingIt) {
    auto& l = layout();
    const auto& [a, b, c, d] = std::tie(columns[0], columns[1], columns[2], columns[3]);
    l.pinnableViewControllers = {a, c};
    l.pins = {Layout::Pin({a, b}, l), Layout::Pin({c, b}, l)};
    EXPECT_EQ(l.pinnableViewController(*a), a);
    EXPECT_EQ(l.pinnableViewController(*c), c);
    EXPECT_EQ(l.pinnableViewController(*b), a) << "the first group that holds it";
    EXPECT_EQ(l.pinnableViewController(*d), nullptr);
    const auto stranger = test::FakeColumn::create("A");
    EXPECT_EQ(l.pinnableViewController(*stranger), nullptr) << "by identity, not by id";
}

} // namespace
} // namespace tarvel::corekit::nav
