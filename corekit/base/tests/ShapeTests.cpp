#include <cmath>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "corekit/base/BackingScale.h"
#include "corekit/base/Roles.h"
#include "corekit/base/Shape.h"
#include "corekit/base/tests/Picture.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {
namespace {

using ui::Color;
using ui::Path;
using ui::Rect;

using test::Picture;

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3);
}

TEST(Shape, TheCacheKeepsTheFirstShapeBuiltForAKey) {
    // A circle without a stroke and one with stroke 0 share the key "circle/20.0/0.0": whichever comes first stays.
    const auto withZero = Shape::circle(20, 0.0);
    EXPECT_EQ(Shape::circle(20).stroke(), std::optional<double>(0.0));
    const auto without = Shape::circle(21);
    EXPECT_EQ(Shape::circle(21, 0.0).stroke(), std::nullopt);
    EXPECT_EQ(&Shape::circle(21, 0.0).path(), &without.path()) << "served from the cache, path shared";
    EXPECT_EQ(&Shape::star(20).path(), &Shape::star(20, 0.0).path()) << "star/20.0/0.0";
    EXPECT_NE(&Shape::star(20, 1.5).path(), &Shape::star(20).path());
    EXPECT_NE(Shape::search(20, true), Shape::search(20, false));
    EXPECT_NE(&Shape::disc(20).path(), &Shape::disc(20).path()) << "the disc is never cached";
    EXPECT_EQ(Shape::disc(20), Shape::disc(20)) << "equal by geometry";
    EXPECT_EQ(Shape::forward(16), Shape::forward(16.0));
    EXPECT_NE(&Shape::forward(20.5).path(), &Shape::forward(20).path());
}

TEST(Shape, EachGeometryHasItsBoundingBoxAtSize20) {
    struct Case {
        const char* name;
        std::function<Path()> path;
        Rect bounds;
    };
    const Case cases[] = {
        {"forward", [] { return Shape::forward(20).path(); }, Rect(8, 6, 4, 8)},
        {"back", [] { return Shape::back(20).path(); }, Rect(8, 6, 4, 8)},
        {"navforward", [] { return Shape::navigationForward(20).path(); }, Rect(6.2, 6.2, 3.8, 7.6)},
        {"next", [] { return Shape::next(20).path(); }, Rect(6, 8.25, 8, 3.5)},
        {"popup", [] { return Shape::popup(20).path(); }, Rect(7, 8.6875, 6, 2.625)},
        {"circle", [] { return Shape::circle(20).path(); }, Rect(7.2, 7.2, 5.6, 5.6)},
        {"star", [] { return Shape::star(20).path(); }, Rect(5.720246, 5.890576, 8.559509, 8.140576)},
        {"list", [] { return Shape::list(20).path(); }, Rect(7, 7, 6, 6)},
        {"list at 40", [] { return Shape::list(40).path(); }, Rect(13, 15, 14, 10)},
        {"search", [] { return Shape::search(20, true).path(); }, Rect(6.5, 6.5, 7, 7)},
        {"archive", [] { return Shape::archive(20).path(); }, Rect(5, 6, 10, 8)},
        {"videos", [] { return Shape::videos(20).path(); }, Rect(2, 2, 16, 16)},
        {"images", [] { return Shape::images(20).path(); }, Rect(2, 2, 16, 16)},
        {"articles", [] { return Shape::articles(20).path(); }, Rect(4, 5, 12, 10)},
        {"sync", [] { return Shape::sync(20).path(); }, Rect(5.7, 2.7, 10.3, 11.6)},
        {"more", [] { return Shape::more(20).path(); }, Rect(6, 9, 8, 2)},
        {"settings", [] { return Shape::settings(20).path(); }, Rect(5.05, 6, 9.9, 7)},
        {"tag", [] { return Shape::tagPath(std::nullopt, 20); }, Rect(7, 7, 6, 6)},
        {"plus", [] { return Shape::dotPath(std::nullopt, 20, 2); }, Rect(7, 7, 6, 6)},
        {"disc", [] { return Shape::disc(20).path(); }, Rect(6, 6, 8, 8)},
        {"bolt", [] { return Shape::boltPath(std::nullopt, 20); }, Rect(9.5, 7, 1, 6)},
        {"star in a rect", [] { return Shape::starPath(Rect(100, 0, 40, 20), 20); },
         Rect(115.720246, 5.890576, 8.559509, 8.140576)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.path().boundingBox(), c.bounds);
    }
    expectRect(Shape::dotRect(std::nullopt, 20), Rect(7, 7, 6, 6));
    expectRect(Shape::discRect(std::nullopt, 20), Rect(6, 6, 8, 8));
}

TEST(Shape, SnapsToTheBackingScale) {
    setCurrentBackingScale(2);
    expectRect(Shape::dotRect(std::nullopt, 20), Rect(6.5, 6.5, 7, 7));
    const auto star = Shape::starPath(std::nullopt, 20);
    setCurrentBackingScale(1);
    // P2's y, 8.609, lands on the half pixel 8.5.
    EXPECT_NEAR(star.boundingBox().origin.y, 5.5 - 0.1094235, 1e-4);
}

TEST(Shape, ArticleLinesAtATinySizeAreAnEmptyPath) {
    for (double size : {1.0, 4.0, 6.0, 7.0})
        EXPECT_TRUE(Shape::articles(size).path().isEmpty()) << size;
    EXPECT_FALSE(Shape::articles(10).path().isEmpty());
}

TEST(Shape, TheSyncArrowIsAClosedOutlineThatLeavesTheCentreEmpty) {
    Picture picture(20, 20);
    picture.context().fillPath(Shape::sync(20).path());
    EXPECT_EQ(picture.alphaAt(9, 10), 0) << "the centre inside the arc";
    EXPECT_EQ(picture.alphaAt(6, 10), 255) << "the arc's left side";
    EXPECT_EQ(picture.alphaAt(10, 13), 255) << "the arc's bottom";
    EXPECT_EQ(picture.alphaAt(12, 6), 255) << "the arrow head";
}

TEST(Shape, LeadingAlignmentSitsThreePointsFromTheContextOrigin) {
    Picture picture(100, 40);
    picture.context().setFillColor(Color::black());
    const auto more = Shape::more(20); // dots from x 6 to 14 in the design box
    more.draw(Rect(50, 10, 40, 20), ImageAlignment::leading, true);
    EXPECT_GT(picture.alphaAt(9, 20), 150) << "the first dot at 3 + 6";
    EXPECT_EQ(picture.alphaAt(56, 20), 0) << "nothing where the rect starts";
    more.draw(Rect(50, 10, 40, 20), ImageAlignment::trailing, true);
    EXPECT_GT(picture.alphaAt(70 + 7, 20), 150) << "trailing: the box ends at the rect's end";
    Picture(1, 1); // another context pushed and popped leaves the stack as it was
    Shape::star(20).draw(Rect(0, 0, 20, 20), ImageAlignment::center, true);
    EXPECT_EQ(picture.alphaAt(10, 10), 255);
}

TEST(Shape, DrawsNothingWithoutAContext) {
    ASSERT_EQ(ui::GraphicsContext::current(), nullptr);
    Shape::star(20).draw(Rect(0, 0, 20, 20), ImageAlignment::center, true);
}

class Button final : public ui::View, public roles::Button {
public:
    Button(unsigned state, double drawingHeight)
        : View(Rect(0, 0, 40, 40)), m_state(state), m_drawingHeight(drawingHeight) {}
    unsigned state() const override { return m_state; }
    double drawingHeight() const override { return m_drawingHeight; }

private:
    unsigned m_state;
    double m_drawingHeight;
};

TEST(Shape, AButtonFillsBySelectionUnlessTheCallerForcesIt) {
    const auto circle = Shape::circle(20); // fill mode selected, no stroke
    {
        Picture picture(40, 40);
        circle.draw(Button(0, 40), ImageAlignment::center, std::nullopt, Color::black());
        EXPECT_EQ(picture.alphaAt(20, 20), 0) << "unselected: nothing";
    }
    {
        Picture picture(40, 40);
        circle.draw(Button(0, 40), ImageAlignment::center, true, Color::black());
        EXPECT_EQ(picture.alphaAt(20, 20), 255) << "forced";
    }
    {
        Picture picture(40, 40);
        circle.draw(Button(roles::Control::selected, 20), ImageAlignment::center);
        EXPECT_GT(picture.alphaAt(20, 20), 0) << "selected, in the face's colour";
    }
    {
        Picture picture(40, 40);
        // A drawing height of 10 centres a 10-high rect; the 20-point box still centres on it.
        Shape::list(20).draw(Button(0, 10), ImageAlignment::center, std::nullopt, Color::black());
        EXPECT_EQ(picture.alphaAt(20, 20), 255) << "the middle list bar";
        // Beyond the bounds' height: the bounds themselves.
        Shape::list(20).draw(Button(0, 80), ImageAlignment::leading, std::nullopt, Color::black());
        EXPECT_EQ(picture.alphaAt(3 + 8, 20), 255);
    }
}

TEST(Shape, ScreenshotOfEveryShapeAt20Points) {
    const std::vector<Shape> shapes = {Shape::forward(20),        Shape::back(20),     Shape::navigationForward(20),
                                       Shape::navigationBack(20), Shape::next(20),     Shape::popup(20),
                                       Shape::circle(20, 1.5),    Shape::star(20),     Shape::list(20),
                                       Shape::search(20, true),   Shape::archive(20),  Shape::videos(20),
                                       Shape::images(20),         Shape::articles(20), Shape::sync(20),
                                       Shape::more(20),           Shape::settings(20), Shape::disc(20)};
    Picture picture(6 * 30, 3 * 30);
    auto& context = picture.context();
    context.setFillColor(Color::black());
    context.setStrokeColor(Color::black());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const double x = static_cast<double>(i % 6) * 30 + 5, y = static_cast<double>(i / 6) * 30 + 5;
        context.save();
        context.translate(x, y);
        // As on unselected buttons, except the star, which shows its selected face.
        const bool selected = i == 7;
        shapes[i].draw(Rect(0, 0, 20, 20), ImageAlignment::center,
                       shapes[i].fillMode() == Shape::FillMode::always ||
                           (selected && shapes[i].fillMode() == Shape::FillMode::selected));
        context.restore();
    }
    picture.writePng((std::filesystem::current_path() / "shapes.png").string());
    EXPECT_EQ(picture.alphaAt(30 + 5 + 10, 30 + 5 + 10), 255) << "the filled star's centre";
    EXPECT_EQ(picture.alphaAt(5 + 10, 30 + 5 + 10), 0) << "the stroked circle's empty centre";
    EXPECT_GT(picture.alphaAt(30 * 2 + 5 + 12, 30 * 2 + 5 + 5), 0) << "the sync arrow's head";
    EXPECT_EQ(picture.alphaAt(30 * 2 + 5 + 9, 30 * 2 + 5 + 10), 0) << "the sync arrow's hollow centre";
}

} // namespace
} // namespace tarvel::corekit
