#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "corekit/navigation/tests/TitleTestSupport.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::nav {
namespace {

using Title = CoreBarItem::Title;
using SizeMode = Title::SizeMode;
using test::TitleFixture;

// Where the labels' sublayer transform puts a point.
ui::Point shown(const Title::Labels& labels, ui::Point point) {
    return labels.sublayerTransform3D().apply(point).value_or(ui::Point(NAN, NAN));
}

double runningStiffness(const ui::View& view) {
    const auto running = anim::Animator::View::sublayerTransform3DAnimations().current(view);
    const auto base = std::dynamic_pointer_cast<anim::Animator::View::Base<ui::Transform3D>>(running);
    return base && base->animator ? base->animator->stiffness() : 0;
}

bool animating(const std::shared_ptr<ui::View>& view) {
    return anim::AnimatableViewAnimator::Checker(view).isAnimating();
}

TEST(TitleLayout, APullWithoutAHeaderScalesAboutTheTitlesBottomAndMovesItDownDamped) {
    const struct {
        double pull;
        double scale;
        double drop; // d' = H·0.55·d / (H + 0.55·d), H = 52 + d
    } cases[] = {{0, 1, 0},
                 {100, 1.05, 152 * 55.0 / (152 + 55)},
                 {200, 1.1, 252 * 110.0 / (252 + 110)},
                 {300, 1.1, 352 * 165.0 / (352 + 165)}};
    for (const auto& c : cases) {
        TitleFixture fixture(0);
        fixture.labels()->setTitle("Articles");
        fixture.pull(c.pull);
        const auto& labels = *fixture.labels();
        if (c.pull == 0) {
            EXPECT_TRUE(labels.sublayerTransform3D().isIdentity()) << "at rest";
            continue;
        }
        EXPECT_NEAR(labels.sublayerTransform3D().m11, c.scale, 1e-9) << c.pull;
        const ui::Rect title = labels.regular->frame();
        const ui::Point anchor(title.midX(), title.maxY());
        const ui::Point moved = shown(labels, anchor);
        EXPECT_NEAR(moved.x, anchor.x, 1e-9) << c.pull;
        EXPECT_NEAR(moved.y - anchor.y, c.drop, 1e-9) << c.pull;
    }
    EXPECT_NEAR(152 * 55.0 / (152 + 55), 40.39, 0.005);
}

TEST(TitleLayout, AHeaderAtRestOrPulledMovesTheLargeTitleUpAndOnlyAPullTransforms) {
    TitleFixture fixture(Title::regularHeaderHeightShort());
    fixture.labels()->setTitle("Articles");
    EXPECT_TRUE(fixture.labels()->sublayerTransform3D().isIdentity()) << "H equal to R";
    fixture.pull(100);
    const auto& labels = *fixture.labels();
    const ui::Rect large = labels.large->frame();
    const double H = Title::regularHeaderHeightShort() + 152;
    const ui::Point anchor(large.minX(), large.maxY()); // left-aligned large title
    const ui::Point moved = shown(labels, anchor);
    EXPECT_NEAR(moved.x, anchor.x, 1e-9);
    EXPECT_NEAR(anchor.y - moved.y, H * 55 / (H + 55), 1e-9);
    fixture.rest();
    EXPECT_TRUE(labels.sublayerTransform3D().isIdentity());
}

TEST(TitleLayout, ALargeTitleHeldAtItsLimitCollapsesWithASpringAsStiffAsTheScrollIsFast) {
    test::ManualFrames frames;
    const double S = Title::regularHeaderHeightShort();
    TitleFixture fixture(S);
    auto& labels = *fixture.labels();
    labels.setTitle("Articles");
    EXPECT_TRUE(labels.largeTitleVisible);
    EXPECT_EQ(labels.large->alpha(), 1);
    EXPECT_EQ(labels.regular->alpha(), 0);
    EXPECT_DOUBLE_EQ(*fixture.item->contentWidth(), 400 - 96);

    // Scrolled up by 60 points in one pass: Δ = 60, so the spring is max(3000, 1000).
    fixture.show(S - 60);
    EXPECT_EQ(labels.large->frame().minY(), 36) << "held at its limit, not above";
    EXPECT_FALSE(labels.largeTitleVisible);
    EXPECT_EQ(labels.large->alpha(), 0);
    EXPECT_EQ(labels.regular->alpha(), 1);
    EXPECT_DOUBLE_EQ(labels.currentVelocity, 60);
    EXPECT_DOUBLE_EQ(runningStiffness(*labels.regular), 3000);
    EXPECT_EQ(*fixture.item->contentWidth(), labels.regular->frame().width());

    // Back down slowly: Δ = 5 gives the floor of 1000.
    for (double v = S - 55; v <= S; v += 5)
        fixture.show(v);
    EXPECT_TRUE(labels.largeTitleVisible);
    EXPECT_DOUBLE_EQ(runningStiffness(*labels.large), 1000);
    frames.settle();
    EXPECT_TRUE(labels.large->sublayerTransform3D().isIdentity());
}

TEST(TitleLayout, TheFirstPassSetsTheAlphasWithoutAnimating) {
    for (const bool collapsed : {false, true}) {
        const double S = Title::regularHeaderHeightShort();
        TitleFixture fixture(S, SizeMode::regular, 400, collapsed ? 0 : S);
        auto& labels = *fixture.labels();
        labels.setTitle("Articles");
        EXPECT_EQ(labels.largeTitleVisible, !collapsed);
        EXPECT_EQ(labels.large->alpha(), collapsed ? 0 : 1);
        EXPECT_EQ(labels.regular->alpha(), collapsed ? 1 : 0);
        for (const auto& label : {labels.large, labels.regular, labels.largeCaption, labels.regularCaption})
            EXPECT_FALSE(animating(label)) << collapsed;
    }
}

TEST(TitleLayout, WithoutAHeaderTheRegularCaptionShowsInEveryPass) {
    for (const bool autohides : {false, true}) {
        TitleFixture fixture(0);
        auto& labels = *fixture.labels();
        labels.autohidesSubtitle = autohides;
        labels.setTitle("Articles");
        labels.setCaption("12 unread");
        for (const double pull : {0.0, 40.0, 0.0}) {
            fixture.pull(pull);
            EXPECT_EQ(labels.regularCaption->alpha(), 1) << autohides << " " << pull;
            EXPECT_EQ(labels.large->alpha(), 0);
            EXPECT_FALSE(labels.largeTitleVisible);
        }
    }
}

// The bar's caption too wide for the room between the bar's sides shrinks, down to 9 points, until it is whole; with
// room again it takes its full size back. The sidebar's "Today, 4:04 AM" lost its end in a narrow column.
TEST(TitleLayout, ACaptionTooWideForTheBarShrinksUntilWhole) {
    const std::string caption = "Today, 12:53 AM";
    double fullWidth = 0;
    {
        TitleFixture wide(0, SizeMode::regularWithCaption, 600);
        wide.labels()->setCaption(caption);
        fullWidth = wide.labels()->regularCaptionTextWidth();
    }
    ASSERT_GT(fullWidth, 0);
    const struct {
        double room; // of the caption's full width
        bool shrinks;
    } cases[] = {{1.5, false}, {0.9, true}, {0.85, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "room for " << c.room << " of it");
        TitleFixture fixture(0, SizeMode::regularWithCaption, 2 * 15 + std::floor(fullWidth * c.room));
        auto& labels = *fixture.labels();
        labels.setTitle("Feeds");
        labels.setCaption(caption);
        const double size = labels.regularCaption->font()->pointSize();
        if (c.shrinks) {
            EXPECT_LT(size, 11);
            EXPECT_GE(size, 9);
        } else {
            EXPECT_EQ(size, 11);
        }
        EXPECT_GE(labels.regularCaption->frame().width() + 0.5, labels.regularCaptionTextWidth()) << "cut at " << size;
        labels.setCaption("2 new");
        EXPECT_EQ(labels.regularCaption->font()->pointSize(), 11) << "a caption that fits has the full size again";
    }
}

TEST(TitleLayout, AnAutohidingSubtitleShowsOnlyWithTheLargeTitleAndFadesInWithIt) {
    test::ManualFrames frames;
    const double S = Title::regularHeaderHeight();
    TitleFixture fixture(S, SizeMode::regularWithCaption, 400, 0,
                         [](Title::Labels& labels) { labels.autohidesSubtitle = true; });
    auto& labels = *fixture.labels();
    labels.setTitle("Articles");
    labels.setCaption("12 unread");
    EXPECT_FALSE(labels.largeTitleVisible);
    EXPECT_EQ(labels.regularCaption->alpha(), 0);

    for (double v = 10; v <= S; v += 10)
        fixture.show(v);
    ASSERT_TRUE(labels.largeTitleVisible);
    EXPECT_LT(labels.largeCaption->alpha(), 1) << "fading in, not set";
    EXPECT_TRUE(animating(labels.largeCaption));
    frames.settle();
    EXPECT_NEAR(labels.largeCaption->alpha(), 1, 1e-3);
    EXPECT_EQ(labels.regularCaption->alpha(), 0);

    fixture.show(0);
    EXPECT_FALSE(labels.largeTitleVisible);
    frames.settle();
    EXPECT_NEAR(labels.regularCaption->alpha(), 0, 1e-3) << "it follows the title into the bar and fades out";
    EXPECT_EQ(labels.largeCaption->alpha(), 0);
}

TEST(TitleLayout, ACentredCaptionEndingInAnEllipsisShiftsByHalfOfIt) {
    const auto ellipsis = CoreLabel::create();
    ellipsis->setFont(fonts::regular11());
    ellipsis->setText("\u2026");
    const double half = std::floor(ellipsis->textWidth() / 2);
    ASSERT_GT(half, 0);

    for (const auto alignment : {TextAlignment::center, TextAlignment::left}) {
        TitleFixture fixture(0);
        auto& labels = *fixture.labels();
        labels.alignment = alignment;
        labels.setTitle("Articles");
        labels.setCaption("Updating\u2026");
        const double width = labels.regularCaptionTextWidth();
        const double expected = alignment == TextAlignment::center ? std::floor((400 - width) / 2) + half : 15;
        EXPECT_EQ(labels.regularCaption->frame().minX(), expected);
    }
}

TEST(TitleLayout, TheRegularTitleKeepsClearOfTheLeftItemsWhileTheLargeOneStartsAtItsLocation) {
    TitleFixture fixture(Title::regularHeaderHeightShort());
    fixture.controller->location = 20;
    auto& labels = *fixture.labels();
    labels.alignment = TextAlignment::left;
    const auto back = std::make_shared<test::TraitItem>("navback.x", 48);
    const auto share = std::make_shared<test::TraitItem>("share.x", 48);
    fixture.item->setSurroundingItems({back, share}, {}, 10);
    labels.setTitle("Articles");
    EXPECT_EQ(labels.regular->frame().minX(), 10 + 48 + 48);
    EXPECT_EQ(labels.large->frame().minX(), 20);
}

TEST(TitleLayout, HolderFramesSnapToThePixelGrid) {
    const auto holder = Title::TransformableLabel::create();
    holder->layer()->setContentsScale(2);
    holder->setFrame(ui::Rect(10.3, 4.6, 99.2, 18.1));
    EXPECT_EQ(holder->frame(), ui::Rect(10.5, 4.5, 99.5, 18.5));
    EXPECT_EQ(holder->label()->frame(), ui::Rect(0, 0, 99.5, 18.5));
}

TEST(TitleLayout, ABlankCaptionCountsAsNone) {
    TitleFixture fixture(Title::regularHeaderHeight(), SizeMode::regularWithCaption);
    auto& labels = *fixture.labels();
    labels.setTitle("Articles");
    const double plainWidth = labels.regularTextWidth();
    const double H = Title::regularHeaderHeight() + 52;
    const double h = labels.large->font()->lineHeight();
    const double c = labels.largeCaption->font()->lineHeight();

    labels.setCaption(" \n\t ");
    EXPECT_EQ(labels.regular->font()->pointSize(), 15);
    EXPECT_EQ(labels.large->frame().minY(), std::round((H - h - c) * 2) / 2) << "no line for the caption";

    labels.setCaption("12 unread");
    EXPECT_EQ(labels.regular->font()->pointSize(), 13);
    EXPECT_LT(labels.regularTextWidth(), plainWidth) << "measured again in the smaller font";
    EXPECT_EQ(labels.large->frame().minY(), std::round((H - h - 2 * c) * 2) / 2);

    labels.setCaption(std::nullopt);
    EXPECT_EQ(labels.regular->font()->pointSize(), 15);
    EXPECT_EQ(labels.regularTextWidth(), plainWidth);
}

class TitleFonts : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        platform::UserDefaults::standard()->removeObject(kContentSizeCategoryKey);
        ContentSize::forgetCachedCategory();
    }
};

TEST_F(TitleFonts, AContentSizeChangeRecomputesTheHeaderHeight) {
    TitleFixture regular(40, SizeMode::regular);
    TitleFixture withCaption(40, SizeMode::regularWithCaption);
    TitleFixture noHeader(0, SizeMode::regular);
    regular.labels()->setTitle("Articles");
    const double before = Title::regularHeaderHeightShort();
    const double widthBefore = regular.labels()->largeTextWidth();

    ContentSize::setCategory(ContentSize::category() + 3);
    EXPECT_GT(Title::regularHeaderHeightShort(), before);
    EXPECT_EQ(regular.scrollView->spacingTop(), Title::regularHeaderHeightShort());
    EXPECT_EQ(withCaption.scrollView->spacingTop(), Title::regularHeaderHeight());
    EXPECT_EQ(noHeader.scrollView->spacingTop(), 0) << "a list without a header keeps none";
    EXPECT_GT(regular.labels()->largeTextWidth(), widthBefore);
    EXPECT_EQ(regular.labels()->large->font(), fonts::largeTitleBold());
}

// A large title that does not fit its column shrinks until it is whole, to half its size at most; a title that
// fits takes the full size back. Under the largest text size "Preferences" lost its end in a 240-point sidebar.
TEST_F(TitleFonts, ALargeTitleTooWideForItsColumnShrinksUntilWhole) {
    ContentSize::setCategory(ContentSize::category() + 5);
    const double full = fonts::largeTitleBold()->pointSize();
    const struct {
        const char* title;
        double width;
        bool shrinks;
    } cases[] = {
        {"Articles", 400, false},
        {"Preferences", 240, true},
        {"Actions and Sharing", 240, true},
        {"Preferences", 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " in " + std::to_string(c.width));
        TitleFixture fixture(Title::regularHeaderHeightShort(), SizeMode::regular, c.width);
        auto& labels = *fixture.labels();
        labels.setTitle(c.title);
        const double size = labels.large->font()->pointSize();
        if (c.shrinks) {
            EXPECT_LT(size, full);
            EXPECT_GE(size, std::ceil(full / 2));
        } else {
            EXPECT_EQ(labels.large->font(), fonts::largeTitleBold());
        }
        EXPECT_GE(labels.large->frame().width() + 0.5, labels.largeTextWidth()) << "cut at " << size;

        labels.setTitle("A");
        EXPECT_EQ(labels.large->font()->pointSize(), full) << "a title that fits has the full size again";
    }
}

// A title too wide even at half its size, as the subscribe sheet's address is, takes two lines of that size in the
// header's room for one: whole, and still the large title, at the normal and the largest text sizes.
TEST_F(TitleFonts, ATitleTooWideAtItsLeastSizeWrapsToTwoLines) {
    const std::string address = "127.0.0.1:37231/feeds/donthitsave.xml";
    for (const int larger : {0, 5}) {
        SCOPED_TRACE(larger ? "the largest text size" : "the normal text size");
        ContentSize::setCategory(ContentSize::category() + larger);
        TitleFixture fixture(Title::regularHeaderHeightShort(), SizeMode::regular, 300);
        auto& labels = *fixture.labels();
        labels.setTitle(address);
        fixture.show(Title::regularHeaderHeightShort());
        const auto& large = *labels.large;
        EXPECT_TRUE(large.label()->isMultiLine());
        EXPECT_GE(large.frame().height(), 2 * large.font()->lineHeight() - 0.5) << "room for both lines";
        EXPECT_GE(2 * large.frame().width(), labels.largeTextWidth()) << "the two lines hold the whole address";
        EXPECT_TRUE(labels.largeTitleVisible) << "the header still shows the large title";

        labels.setTitle("Feeds");
        fixture.show(Title::regularHeaderHeightShort());
        EXPECT_FALSE(large.label()->isMultiLine()) << "a title that fits keeps one line";
        reset();
    }
}

// A caption wider than the column (a failed sync with the last good one, beside the accounts column) takes the
// header's spare line instead of losing the date; one that fits keeps one line.
TEST_F(TitleFonts, ACaptionTooWideForItsColumnWrapsIntoTheSpareLine) {
    TitleFixture fixture(Title::compactHeaderHeight(), SizeMode::compactWithCaption, 216);
    auto& labels = *fixture.labels();
    labels.setTitle("Feeds");
    labels.setCaption("Couldn't reach the server \u00b7 Today, 6:54 PM");
    fixture.show(Title::compactHeaderHeight());
    const auto& caption = *labels.largeCaption;
    EXPECT_TRUE(caption.label()->isMultiLine());
    EXPECT_GE(caption.frame().height(), 2 * caption.font()->lineHeight() - 0.5) << "room for both lines";
    EXPECT_GE(2 * caption.frame().width(), labels.largeCaptionTextWidth()) << "the two lines hold the whole caption";
    EXPECT_LE(caption.frame().maxY(), labels.bounds().height() + 0.5) << "inside the header";
    EXPECT_TRUE(labels.largeTitleVisible);

    labels.setCaption("Today, 6:54 PM");
    fixture.show(Title::compactHeaderHeight());
    EXPECT_FALSE(caption.label()->isMultiLine()) << "a caption that fits keeps one line";
}

} // namespace
} // namespace tarvel::corekit::nav
