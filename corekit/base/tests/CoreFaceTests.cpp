#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Roles.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

// Stand-ins for the later toolkit classes, each a view with its role.
class FaceControl final : public ui::View, public roles::Control {
public:
    explicit FaceControl(unsigned controlState) : ui::View(ui::Rect(0, 0, 20, 20)), m_state(controlState) {}
    unsigned state() const override { return m_state; }

private:
    unsigned m_state;
};

class FaceRow final : public ui::View, public roles::TableViewCell {
public:
    FaceRow(bool highlighted, bool selected)
        : ui::View(ui::Rect(0, 0, 100, 20)), m_highlighted(highlighted), m_selected(selected) {}
    bool isHighlighted() const override { return m_highlighted; }
    bool isSelected() const override { return m_selected; }
    bool acceptsFirstResponder() const override { return true; }

private:
    bool m_highlighted, m_selected;
};

class FaceBarView final : public ui::View, public roles::BarView {};
class FacePlainBar final : public ui::View, public roles::Bar {};
class FaceNavigationBar final : public ui::View, public roles::NavigationBar {};
class FaceToolbar final : public ui::View, public roles::Toolbar {};

// A face whose every button set is told apart by its normal colour's alpha; the other states by their own.
std::shared_ptr<CoreFace> markedFace() {
    auto face = CoreFace::light();
    const auto set = [](double mark) {
        return CoreFace::Button{ui::Color::grey(0, mark), ui::Color::grey(0, mark + 0.01),
                                ui::Color::grey(0, mark + 0.02), ui::Color::grey(0, mark + 0.03)};
    };
    face->button = set(0.1);
    face->navigationBar.button = set(0.2);
    face->toolbar.button = set(0.3);
    face->cell.button = {set(0.4), set(0.5), set(0.6)};
    return face;
}

TEST(CoreFace, ButtonColorTakesDisabledThenHighlightedThenSelected) {
    const auto face = markedFace();
    struct StateCase {
        unsigned state;
        double alpha;
    };
    const StateCase cases[] = {
        {0, 0.1},
        {roles::Control::selected, 0.12},
        {roles::Control::highlighted | roles::Control::selected, 0.11},
        {roles::Control::disabled | roles::Control::highlighted, 0.13},
        {roles::Control::disabled | roles::Control::selected, 0.13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto control = std::make_shared<FaceControl>(c.state);
        EXPECT_DOUBLE_EQ(face->buttonColor(*control).alpha(), c.alpha);
    }
}

TEST(CoreFace, ButtonColorPrefersTheRowThenABarViewInsideABar) {
    const auto face = markedFace();
    auto window = ui::Window::create(ui::Rect(0, 0, 300, 200));
    const auto alphaIn = [&](const std::shared_ptr<ui::View>& container) {
        auto control = std::make_shared<FaceControl>(0);
        container->addSubview(control);
        return face->buttonColor(*control).alpha();
    };

    // A row inside a bar: the row wins, by its state and emphasis.
    auto navigationBar = std::make_shared<FaceNavigationBar>();
    auto barView = std::make_shared<FaceBarView>();
    window->contentView()->addSubview(navigationBar);
    navigationBar->addSubview(barView);
    auto idleRow = std::make_shared<FaceRow>(false, false);
    barView->addSubview(idleRow);
    EXPECT_DOUBLE_EQ(alphaIn(idleRow), 0.4);
    auto selectedRow = std::make_shared<FaceRow>(false, true);
    barView->addSubview(selectedRow);
    EXPECT_DOUBLE_EQ(alphaIn(selectedRow), 0.6) << "selected, but the window is not key";
    window->makeKeyWindow();
    ASSERT_TRUE(window->makeFirstResponder(selectedRow));
    EXPECT_DOUBLE_EQ(alphaIn(selectedRow), 0.5) << "selected and emphasized";
    auto highlightedRow = std::make_shared<FaceRow>(true, false);
    barView->addSubview(highlightedRow);
    EXPECT_DOUBLE_EQ(alphaIn(highlightedRow), 0.6) << "highlighted, outside the emphasized responder";

    // Bars: only a bar view whose superview is a bar counts, and only the two kinds have colours of their own.
    auto nested = ui::View::create(ui::Rect());
    barView->addSubview(nested);
    EXPECT_DOUBLE_EQ(alphaIn(nested), 0.2);
    auto toolbar = std::make_shared<FaceToolbar>();
    auto toolbarView = std::make_shared<FaceBarView>();
    toolbar->addSubview(toolbarView);
    EXPECT_DOUBLE_EQ(alphaIn(toolbarView), 0.3);
    auto plainBar = std::make_shared<FacePlainBar>();
    auto plainBarView = std::make_shared<FaceBarView>();
    plainBar->addSubview(plainBarView);
    EXPECT_DOUBLE_EQ(alphaIn(plainBarView), 0.1);
    auto looseBarView = std::make_shared<FaceBarView>();
    auto wrapper = ui::View::create(ui::Rect());
    wrapper->addSubview(looseBarView);
    navigationBar->addSubview(wrapper);
    EXPECT_DOUBLE_EQ(alphaIn(looseBarView), 0.1) << "a bar view inside a bar, but not directly";
    EXPECT_DOUBLE_EQ(alphaIn(ui::View::create(ui::Rect())), 0.1);
}

TEST(CoreFace, NamesParseExactlyTheirRawStrings) {
    struct NameCase {
        std::string raw;
        std::optional<CoreFace::Name> name;
    };
    const NameCase cases[] = {
        {"tintedLight", CoreFace::Name::tintedLight},
        {"tintedLightBlackBar", CoreFace::Name::tintedLightBlackBar},
        {"black", CoreFace::Name::black},
        {"TintedLight", std::nullopt},
        {"Light", std::nullopt},
        {"light ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(CoreFace::nameFromRawValue(c.raw), c.name);
        if (c.name) {
            EXPECT_EQ(CoreFace::rawValue(*c.name), c.raw);
        }
    }
}

TEST(CoreFace, TheCurrentFaceStartsFromTheApplicationsAppearance) {
    CoreFace::setCurrent(nullptr);
    CoreFace::setApplicationAppearanceSource([] { return ui::SystemAppearance::dark; });
    const auto first = CoreFace::current();
    EXPECT_EQ(first->name, CoreFace::Name::dark);
    EXPECT_EQ(first->systemAppearance, ui::SystemAppearance::dark);
    EXPECT_EQ(CoreFace::current(), first) << "computed once";

    const auto shared = CoreFace::sharedLight();
    CoreFace::setCurrent(shared);
    EXPECT_EQ(CoreFace::current(), shared);

    CoreFace::setCurrent(nullptr);
    CoreFace::setApplicationAppearanceSource([] { return ui::SystemAppearance::light; });
    EXPECT_EQ(CoreFace::current()->name, CoreFace::Name::light);
    EXPECT_EQ(CoreFace::current()->systemAppearance, ui::SystemAppearance::light);
    CoreFace::setApplicationAppearanceSource(nullptr);
    CoreFace::setCurrent(nullptr);
}

TEST(CoreFace, BackgroundsCompareAndHashByColourOverlayAndMaterial) {
    using FaceBackground = CoreFace::Background;
    const std::hash<FaceBackground> hash;
    const FaceBackground a{ui::Color::grey(0, 0.1), std::nullopt, 7};
    const FaceBackground same{ui::Color::grey(0, 0.1), std::nullopt, 7};
    EXPECT_EQ(a, same);
    EXPECT_EQ(hash(a), hash(same));
    EXPECT_NE(a, (FaceBackground{ui::Color::grey(0, 0.1), std::nullopt, std::nullopt}));
    EXPECT_NE((FaceBackground{ui::Color::clear(), std::nullopt, 0}),
              (FaceBackground{ui::Color::clear(), std::nullopt, {}}));
    EXPECT_NE(hash(FaceBackground{ui::Color::clear(), std::nullopt, 0}),
              hash(FaceBackground{ui::Color::clear(), {}, {}}))
        << "an absent material hashes apart from raw value 0";
    EXPECT_NE(a, (FaceBackground{ui::Color::sRGB(0, 0, 0, 0.1), std::nullopt, 7})) << "a grey is not the same RGB";
}

} // namespace
} // namespace tarvel::corekit
