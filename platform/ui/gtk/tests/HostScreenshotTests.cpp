#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::ui {
namespace {

// A disc with a half-point line beside it: at scale 2 the line covers whole pixels, at scale 1 it is half a pixel
// of grey, so the picture tells whether the contents were drawn at the window's scale. Counts its draws.
class DiscView final : public View {
public:
    using View::View;
    void draw(GraphicsContext& context, Rect /*dirtyRect*/) override {
        ++draws;
        Path disc;
        disc.addEllipse(bounds());
        context.setFillColor(Color::sRGB(0.5, 0, 0.5));
        context.fillPath(disc);
        context.setFillColor(Color::black());
        context.fillRect(Rect(5, 2, 0.5, 8));
    }
    int draws = 0;
};

std::shared_ptr<View> layerView(Rect frame, Color colour) {
    auto view = View::create(frame);
    view->setWantsLayer(true);
    view->layer()->setBackgroundColor(colour);
    return view;
}

class HostScreenshot : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void TearDown() override {
        if (auto* host = WindowHost::find(*m_window))
            host->close();
        test::drainMainQueue();
    }

    // A native child that paints itself blue.
    static GtkWidget* blueChild() {
        GtkWidget* child = gtk_drawing_area_new();
        gtk_drawing_area_set_draw_func(
            GTK_DRAWING_AREA(child),
            [](GtkDrawingArea*, cairo_t* cairo, int, int, gpointer) {
                cairo_set_source_rgb(cairo, 0, 0, 1);
                cairo_paint(cairo);
            },
            nullptr, nullptr);
        return child;
    }
    // Hosts the child at the layer and shows the window, drawn once.
    void showWith(GtkWidget* child, const std::shared_ptr<Layer>& layer) {
        auto& host = WindowHost::of(m_window);
        host.host().addNativeChild(child, layer);
        host.show();
        ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(child); }));
        test::waitForFrames(host.host().widget(), 1);
    }

    std::shared_ptr<Window> m_window = Window::create(Rect(0, 0, 400, 300));
};

TEST_F(HostScreenshot, DrawsTheLayerTreeAsTheProbesExpect) {
    const Color white = Color::sRGB(1, 1, 1), red = Color::sRGB(1, 0, 0), green = Color::sRGB(0, 0.6, 0);
    const Color orange = Color::sRGB(1, 0.5, 0), purple = Color::sRGB(0.5, 0, 0.5);
    m_window->setBackgroundColor(white);
    auto content = m_window->contentView();

    auto redView = layerView(Rect(20, 20, 80, 60), red);
    content->addSubview(redView);

    auto blue = layerView(Rect(120, 20, 80, 60), Color::sRGB(0, 0, 1));
    blue->layer()->setOpacity(0.5f);
    content->addSubview(blue);

    auto card = layerView(Rect(220, 20, 100, 100), green);
    card->layer()->setCornerRadius(20);
    card->layer()->setMasksToBounds(true);
    auto filling = Layer::create(); // covers the card's corners too: only the mask keeps them clear
    filling->setAnchorPoint({0, 0});
    filling->setFrame(Rect(0, 0, 100, 100));
    filling->setBackgroundColor(green);
    card->layer()->addSublayer(filling);
    content->addSubview(card);

    auto turned = layerView(Rect(20, 150, 120, 100), orange);
    Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    turned->layer()->setAnchorPoint({0.5, 0.5});
    turned->layer()->setPosition({80, 200});
    turned->layer()->setTransform(Transform3D::makeRotation(M_PI / 3, 0, 1, 0).concat(perspective));
    content->addSubview(turned);

    auto disc = std::make_shared<DiscView>(Rect(180, 150, 100, 100));
    disc->setWantsLayer(true);
    content->addSubview(disc);

    auto broken = layerView(Rect(300, 150, 50, 50), Color::black()); // as a division by a zero width leaves it
    broken->layer()->setPosition({std::numeric_limits<double>::quiet_NaN(), 150});
    content->addSubview(broken);

    auto framed = layerView(Rect(340, 20, 50, 50), Color::sRGB(1, 1, 0));
    framed->layer()->setBorderWidth(6);
    content->addSubview(framed);

    auto halved = layerView(Rect(340, 90, 50, 50), red);
    auto mask = Layer::create();
    mask->setAnchorPoint({0, 0});
    mask->setFrame(Rect(0, 0, 25, 50));
    halved->layer()->setMask(mask);
    content->addSubview(halved);

    auto lifted = layerView(Rect(300, 220, 40, 40), Color::sRGB(0, 0, 1));
    lifted->layer()->setShadowOpacity(1);
    lifted->layer()->setShadowRadius(0);
    lifted->layer()->setShadowOffset(Size{10, 10});
    content->addSubview(lifted);

    auto& host = WindowHost::of(m_window);
    testing::internal::CaptureStderr();
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    test::waitForFrames(host.host().widget(), 2);

    const bool doubled = std::string(std::getenv("GDK_SCALE") ? std::getenv("GDK_SCALE") : "") == "2";
    const auto shot = test::Screenshot::take(*m_window, doubled ? "ui_host_screenshot@2x" : "ui_host_screenshot");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_EQ(shot.scale(), doubled ? 2 : 1);
    EXPECT_EQ(m_window->backingScaleFactor(), shot.scale());
    EXPECT_EQ(shot.width(), 400 * shot.scale());
    EXPECT_EQ(shot.height(), 300 * shot.scale());

    EXPECT_TRUE(shot.shows("the opaque red layer", 60, 50, red));
    EXPECT_TRUE(shot.shows("blue at half opacity over white", 160, 50, Color::sRGB(0.5, 0.5, 1), 0.03));
    EXPECT_TRUE(shot.shows("the rounded card's corner, masked", 222, 22, white));
    EXPECT_TRUE(shot.shows("the rounded card's centre", 270, 70, green));
    EXPECT_TRUE(shot.shows("the turned layer's middle", 80, 200, orange));
    EXPECT_TRUE(shot.shows("inside the unturned rectangle, outside its projection (left)", 28, 200, white));
    EXPECT_TRUE(shot.shows("inside the unturned rectangle, outside its projection (right)", 132, 200, white));
    EXPECT_TRUE(shot.shows("the disc from cached contents", 230, 200, purple));
    EXPECT_TRUE(shot.shows("outside the disc, in its view", 182, 248, white));
    EXPECT_TRUE(
        shot.shows("the half-point line", 185.25, 156, doubled ? Color::black() : Color::sRGB(0.5, 0.5, 0.5), 0.06));
    EXPECT_TRUE(shot.shows("where the broken layer would be", 325, 175, white));
    EXPECT_TRUE(shot.shows("the border", 342, 45, Color::black()));
    EXPECT_TRUE(shot.shows("the bordered layer's fill", 365, 45, Color::sRGB(1, 1, 0)));
    EXPECT_TRUE(shot.shows("inside the mask", 350, 115, red));
    EXPECT_TRUE(shot.shows("outside the mask", 380, 115, white));
    EXPECT_TRUE(shot.shows("the shadow past the layer", 345, 265, Color::black()));
    EXPECT_TRUE(shot.shows("the shadowed layer", 305, 225, Color::sRGB(0, 0, 1)));
    EXPECT_EQ(disc->draws, 1) << "drawn once over two frames and a screenshot";
    EXPECT_EQ(redView->layer()->opacity(), 1.0f);

    // Another frame, after a change elsewhere: the disc is not drawn again, and the broken layer is not logged
    // again. Marking the disc draws it once more.
    testing::internal::CaptureStderr();
    redView->layer()->setBackgroundColor(green);
    Transaction::flush();
    test::waitForFrames(host.host().widget(), 1);
    EXPECT_EQ(disc->draws, 1);
    disc->setNeedsDisplay(true);
    Transaction::flush();
    test::waitForFrames(host.host().widget(), 1);
    EXPECT_EQ(disc->draws, 2);
    const std::string later = log + testing::internal::GetCapturedStderr();
    std::size_t mentions = 0;
    for (auto at = later.find("not finite"); at != std::string::npos; at = later.find("not finite", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << "logged once: " << later;
}

// Marks at a view's edge and inside its bounds, placed alike whether the view draws with y up or down.
class MarksView final : public View {
public:
    using View::View;
    void draw(GraphicsContext& context, Rect /*dirtyRect*/) override {
        context.setFillColor(Color::black());
        context.fillRect(Rect(30, 135, 10, 10));
        context.setFillColor(Color::sRGB(1, 0, 0));
        context.fillRect(Rect(199, 135, 1, 10)); // the last column of the bounds
    }
};

class DotView final : public View {
public:
    using View::View;
    void draw(GraphicsContext& context, Rect /*dirtyRect*/) override {
        context.setFillColor(Color::sRGB(0, 0.6, 0));
        context.fillRect(Rect(100, 97, 6, 6));
    }
};

// The texture nodes of a tree, at their places in its coordinates (through translations).
void collectTextures(GskRenderNode* node, float dx, float dy, std::vector<graphene_rect_t>& found) {
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            collectTextures(gsk_container_node_get_child(node, i), dx, dy, found);
        break;
    case GSK_CLIP_NODE:
        collectTextures(gsk_clip_node_get_child(node), dx, dy, found);
        break;
    case GSK_TRANSFORM_NODE: {
        float tx = 0, ty = 0;
        gsk_transform_to_translate(gsk_transform_node_get_transform(node), &tx, &ty);
        collectTextures(gsk_transform_node_get_child(node), dx + tx, dy + ty, found);
        break;
    }
    case GSK_TEXTURE_NODE: {
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        found.push_back(
            GRAPHENE_RECT_INIT(bounds.origin.x + dx, bounds.origin.y + dy, bounds.size.width, bounds.size.height));
        break;
    }
    default:
        break;
    }
}

// A tall view that paints a few marks is drawn, and uploaded, as the part holding them and a clear pixel around:
// the marks stay where they were, the bounds' last column among them.
TEST_F(HostScreenshot, DrawsTheLayerTreeContentsOnlyWhereTheyPaint) {
    m_window->setBackgroundColor(Color::white());
    auto marks = std::make_shared<MarksView>(Rect(20, 10, 200, 280));
    marks->setWantsLayer(true);
    m_window->contentView()->addSubview(marks);
    m_window->contentView()->addSubview(std::make_shared<DotView>(Rect(250, 50, 120, 200))); // drawn without a layer

    LayerTreeSnapshot offScreen;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    offScreen.snapshotWindow(snapshot, *m_window, 1);
    GskRenderNode* tree = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(tree);
    std::vector<graphene_rect_t> textures;
    collectTextures(tree, 0, 0, textures);
    gsk_render_node_unref(tree);
    ASSERT_EQ(textures.size(), 2u);
    const auto expectArea = [](const graphene_rect_t& r, float x, float y, float w, float h, const char* what) {
        EXPECT_FLOAT_EQ(r.origin.x, x) << what;
        EXPECT_FLOAT_EQ(r.origin.y, y) << what;
        EXPECT_FLOAT_EQ(r.size.width, w) << what;
        EXPECT_FLOAT_EQ(r.size.height, h) << what;
    };
    expectArea(textures[0], 49, 144, 171, 12, "the marks: one clear pixel around, none past the bounds' edge");
    expectArea(textures[1], 349, 146, 8, 8, "the dot with a clear pixel around");

    auto& host = WindowHost::of(m_window);
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    test::waitForFrames(host.host().widget(), 2);
    const bool doubled = std::string(std::getenv("GDK_SCALE") ? std::getenv("GDK_SCALE") : "") == "2";
    const auto shot = test::Screenshot::take(*m_window, doubled ? "ui_host_painted_part@2x" : "ui_host_painted_part");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const Color white = Color::white(), red = Color::sRGB(1, 0, 0), green = Color::sRGB(0, 0.6, 0);
    EXPECT_TRUE(shot.shows("the square", 55, 150, Color::black()));
    EXPECT_TRUE(shot.shows("the square's first column", 50.5, 150, Color::black()));
    EXPECT_TRUE(shot.shows("left of the square", 49.5, 150, white));
    EXPECT_TRUE(shot.shows("the line in the bounds' last column", 219.5, 150, red));
    EXPECT_TRUE(shot.shows("past the bounds", 220.5, 150, white));
    EXPECT_TRUE(shot.shows("above the marks", 55, 143.5, white));
    EXPECT_TRUE(shot.shows("the dot", 352, 150, green));
    EXPECT_TRUE(shot.shows("the dot's last column", 355.5, 150, green));
    EXPECT_TRUE(shot.shows("right of the dot", 356.5, 150, white));
}

TEST_F(HostScreenshot, NativeChildrenSitAtTheirLayerAndDrawInTreeOrder) {
    m_window->setBackgroundColor(Color::white());
    auto holder = View::create(Rect(30, 20, 300, 200)); // no layer: its offset reaches the child through the views
    holder->setBoundsOrigin({-10, 0});
    auto slot = layerView(Rect(20, 40, 120, 30), Color::clear());
    auto cover = layerView(Rect(100, 40, 100, 30), Color::sRGB(1, 0, 0)); // in front of the slot's right part
    holder->addSubview(slot);
    holder->addSubview(cover);
    m_window->contentView()->addSubview(holder);

    GtkWidget* child = blueChild();
    auto& host = WindowHost::of(m_window);
    ASSERT_NO_FATAL_FAILURE(showWith(child, slot->layer()));

    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(child, host.host().widget(), &bounds));
    EXPECT_FLOAT_EQ(bounds.origin.x, 60); // 30 + 10 + 20
    EXPECT_FLOAT_EQ(bounds.origin.y, 60);
    EXPECT_FLOAT_EQ(bounds.size.width, 120);
    EXPECT_FLOAT_EQ(bounds.size.height, 30);

    const auto shot = test::Screenshot::take(*m_window, "ui_host_native_child");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the native child", 80, 75, Color::sRGB(0, 0, 1)));
    EXPECT_TRUE(shot.shows("the layer in front of the child", 150, 75, Color::sRGB(1, 0, 0)));

    slot->setFrameOrigin({0, 0});
    Transaction::flush();
    test::waitForFrames(host.host().widget(), 1);
    ASSERT_TRUE(gtk_widget_compute_bounds(child, host.host().widget(), &bounds));
    EXPECT_FLOAT_EQ(bounds.origin.x, 40) << "follows its layer";
    EXPECT_FLOAT_EQ(bounds.origin.y, 20);
    host.host().removeNativeChild(child);
}

// A picture taken between frames, right after the tree or the child changed, shows the child where its layer is
// now: GTK draws nothing of a child still waiting for its allocation, and an old allocation puts it at the old place.
TEST_F(HostScreenshot, APictureBetweenFramesShowsNativeChildrenAsTheyAreNow) {
    m_window->setBackgroundColor(Color::white());
    auto slot = layerView(Rect(20, 40, 120, 30), Color::clear());
    m_window->contentView()->addSubview(slot);
    GtkWidget* child = blueChild();
    auto& host = WindowHost::of(m_window);
    ASSERT_NO_FATAL_FAILURE(showWith(child, slot->layer()));
    const Color blue = Color::sRGB(0, 0, 1), white = Color::white();

    gtk_widget_queue_resize(child); // as a text field does when its text changes
    auto shot = test::Screenshot::take(*m_window, "ui_host_native_child_resized");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the child waiting for its allocation", 80, 55, blue));

    test::waitForFrames(host.host().widget(), 1); // allocated again: the move below is the only change
    slot->setFrameOrigin({200, 200});
    Transaction::flush();
    shot = test::Screenshot::take(*m_window, "ui_host_native_child_moved");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the child at its layer's new place", 260, 215, blue));
    EXPECT_TRUE(shot.shows("nothing at the old place", 80, 55, white));
    host.host().removeNativeChild(child);
}

TEST_F(HostScreenshot, TheDisplayLinkTicksFromTheHostsFrameClockWhileMapped) {
    auto& source = static_cast<FrameClockDisplayLinkSource&>(DisplayLinkSource::shared());
    int ticks = 0;
    source.setCallback([&] { ++ticks; });
    source.start();
    auto& host = WindowHost::of(m_window);
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return source.usesFrameClock() && ticks >= 3; }));
    host.hide();
    EXPECT_FALSE(source.usesFrameClock());
    source.stop();
    source.setCallback(nullptr);
}

} // namespace
} // namespace tarvel::ui
