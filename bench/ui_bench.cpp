// The view tree against bare loops over the same frames, so the ratios hold on any machine: a hit test descends only
// where the point is and must cost a small fraction of testing every frame; resizing the root of an autoresizing
// tree and laying it out must cost a small multiple of computing the same frames into a vector. The host's render
// nodes for a tree of layers with cached contents must grow with the layer count and cost about what a tree of plain
// colours costs: cached contents are not drawn again. A face change through a tree of toolkit views with controllers
// must cost a small multiple of a bare depth-first walk calling an empty virtual on each view: finding each view's
// controller must not walk its responder chain. A font asked for again is one lookup in the locked cache, close to a
// bare locked map lookup even from eight threads; drawing a cached named shape costs about filling its prebuilt path.
// The height of article-row texts costs about a bare Pango layout's line count of the same strings and widths.
// A second of two sync spinners' frames builds 24 frames, against 60 for a view that changes on every frame.
// Measuring an article row's title (its candidate sizes) costs a few layouts, against the bisection it replaced.
// A pixel filter makes two linear passes over one buffer, so a 512² icon costs about sixteen times a 128² one.
// Matching a key press against the twenty shortcuts reads the key's name from the layout's kept answers, so it costs
// about a bare loop over the same twenty keycode-and-modifier pairs (it needs a display: run under xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include "bench/BaselineCandidateSizes.h"
#include "corekit/animation/DisplayLink.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/PixelFilters.h"
#include "corekit/base/Shape.h"
#include "corekit/base/String.h"
#include "corekit/controls/CoreMenu.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/controls/CoreSyncButton.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"

namespace {

using tarvel::corekit::anim::DisplayLink;
using tarvel::corekit::anim::DisplayLinkManager;
using tarvel::ui::Point;
using tarvel::ui::Rect;
using tarvel::ui::Size;
using tarvel::ui::View;

constexpr int kFanOut = 10;
constexpr double kSide = 1000;
constexpr unsigned kAllFlexible = View::Autoresizing::minXMargin | View::Autoresizing::widthSizable |
                                  View::Autoresizing::maxXMargin | View::Autoresizing::minYMargin |
                                  View::Autoresizing::heightSizable | View::Autoresizing::maxYMargin;

struct Tree {
    std::shared_ptr<View> root;
    std::vector<int> parent;      // breadth-first; -1 for the root
    std::vector<Rect> frames;     // each view's frame in its superview
    std::vector<Rect> rootFrames; // each view's frame in the root's coordinates
};

// Breadth first, each parent's area split into a 5 × 2 grid of children, until there are `count` views.
Tree buildTree(int count) {
    Tree tree;
    tree.root = View::create(Rect(0, 0, kSide, kSide));
    std::vector<std::shared_ptr<View>> views{tree.root};
    tree.parent.push_back(-1);
    tree.frames.push_back(tree.root->frame());
    tree.rootFrames.push_back(tree.root->frame());
    for (int p = 0; static_cast<int>(views.size()) < count; ++p) {
        const Size size = tree.frames[static_cast<std::size_t>(p)].size;
        for (int i = 0; i < kFanOut && static_cast<int>(views.size()) < count; ++i) {
            const Rect frame((i % 5) * size.width / 5, (i / 5) * size.height / 2, size.width / 5, size.height / 2);
            auto view = View::create(frame);
            view->setAutoresizingMask(kAllFlexible);
            views[static_cast<std::size_t>(p)]->addSubview(view);
            views.push_back(view);
            tree.parent.push_back(p);
            tree.frames.push_back(frame);
            const Rect& above = tree.rootFrames[static_cast<std::size_t>(p)];
            tree.rootFrames.push_back(frame.offsetBy(above.origin.x, above.origin.y));
        }
    }
    return tree;
}

std::vector<Point> randomPoints() {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> coordinate(0, kSide);
    std::vector<Point> points(1024);
    for (auto& p : points)
        p = {coordinate(random), coordinate(random)};
    return points;
}

void BM_HitTest(benchmark::State& state) {
    const auto tree = buildTree(static_cast<int>(state.range(0)));
    const auto points = randomPoints();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root->hitTest(points[i++ % points.size()]));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_HitTest)->Arg(10000);

// The floor of answering without a tree: test the point against every frame.
void BM_FrameScan(benchmark::State& state) {
    const auto tree = buildTree(static_cast<int>(state.range(0)));
    const auto points = randomPoints();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point p = points[i++ % points.size()];
        int last = -1;
        for (std::size_t v = 0; v < tree.rootFrames.size(); ++v)
            if (tree.rootFrames[v].contains(p))
                last = static_cast<int>(v);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FrameScan)->Arg(10000);

void BM_AutoresizeLayout(benchmark::State& state) {
    const auto tree = buildTree(static_cast<int>(state.range(0)));
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        tree.root->setFrameSize(wide ? Size{kSide * 1.2, kSide * 0.9} : Size{kSide, kSide});
        tree.root->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(tree.root->subviews().back()->frame());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_AutoresizeLayout)->Arg(10000);

// The same axis rule as the views' (every part flexible, shared by size), on plain arrays.
void resizeAxis(double delta, double oldLength, double& origin, double& length) {
    const double minPart = std::max(origin, 0.0);
    const double sizePart = std::max(length, 0.0);
    const double maxPart = std::max(oldLength - origin - length, 0.0);
    const double total = minPart + sizePart + maxPart;
    origin += total > 0 ? delta * minPart / total : delta / 3;
    length = std::max(0.0, length + (total > 0 ? delta * sizePart / total : delta / 3));
}

void BM_FrameLoop(benchmark::State& state) {
    const auto tree = buildTree(static_cast<int>(state.range(0)));
    std::vector<Rect> current = tree.frames;
    std::vector<Rect> next(current.size());
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        next[0] = Rect(Point{}, wide ? Size{kSide * 1.2, kSide * 0.9} : Size{kSide, kSide});
        for (std::size_t v = 1; v < current.size(); ++v) {
            const auto p = static_cast<std::size_t>(tree.parent[v]);
            Rect frame = current[v];
            resizeAxis(next[p].size.width - current[p].size.width, current[p].size.width, frame.origin.x,
                       frame.size.width);
            resizeAxis(next[p].size.height - current[p].size.height, current[p].size.height, frame.origin.y,
                       frame.size.height);
            next[v] = frame;
        }
        std::swap(current, next);
        benchmark::DoNotOptimize(current.back());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_FrameLoop)->Arg(10000);

// A small square of drawn contents.
class DotView final : public View {
public:
    using View::View;
    void draw(tarvel::ui::GraphicsContext& context, Rect /*dirtyRect*/) override {
        context.setFillColor(tarvel::ui::Color::sRGB(0.2, 0.4, 0.8));
        context.fillRect(Rect(2, 2, 12, 12));
    }
};

// A window of `count` layer-backed 16 × 16 views in rows, drawing contents or showing only a colour.
std::shared_ptr<tarvel::ui::Window> buildWindow(int count, bool drawn) {
    auto window = tarvel::ui::Window::create(Rect(0, 0, 800, 600));
    for (int i = 0; i < count; ++i) {
        const Rect frame((i % 40) * 20.0, (i / 40) * 20.0, 16, 16);
        auto view = drawn ? std::make_shared<DotView>(frame) : View::create(frame);
        view->setWantsLayer(true);
        if (!drawn)
            view->layer()->setBackgroundColor(tarvel::ui::Color::sRGB(0.2, 0.4, 0.8));
        window->contentView()->addSubview(view);
    }
    return window;
}

void snapshotNodes(benchmark::State& state, bool drawn) {
    // GSK registers its node types with its first node type's; a display is not needed.
    g_type_ensure(GSK_TYPE_COLOR_NODE);
    const auto window = buildWindow(static_cast<int>(state.range(0)), drawn);
    tarvel::ui::LayerTreeSnapshot snapshotter;
    auto once = [&] {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        snapshotter.snapshotWindow(snapshot, *window, 1);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        benchmark::DoNotOptimize(node);
        gsk_render_node_unref(node);
    };
    once(); // draws the contents; the frames measured find them cached
    for (auto _ : state)
        once();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

void BM_SnapshotNodes(benchmark::State& state) {
    snapshotNodes(state, true);
}
BENCHMARK(BM_SnapshotNodes)->Arg(50)->Arg(500);

void BM_SnapshotColourOnly(benchmark::State& state) {
    snapshotNodes(state, false);
}
BENCHMARK(BM_SnapshotColourOnly)->Arg(500);

// One second of display frames (60 ticks on a manual clock) over the window of 500 drawn views, building the host's
// render nodes for each frame that asked for a redraw, as the host draws only those: with two sync spinners turning,
// started seven frames apart, against the same window with one view changing its colour on every frame. The
// spinners move in 24 shared poses a second, so their second builds 24 frames against the baseline's 60 (counter
// frames); drawn in software each of those frames redraws the whole window.
void framesOfOneSecond(benchmark::State& state, bool spinners) {
    g_type_ensure(GSK_TYPE_COLOR_NODE);
    tarvel::platform::ManualClock clock;
    tarvel::platform::ClockOverride useClock(clock);
    tarvel::ui::ManualDisplayLinkSource source(60);
    DisplayLinkManager::shared().setSource(&source);
    const auto window = buildWindow(500, true);
    bool asked = false;
    window->setOnRedrawRequest([&asked] { asked = true; });
    const auto frame = [&] {
        clock.advance(std::chrono::microseconds(16667));
        source.tick();
    };
    std::vector<std::shared_ptr<tarvel::corekit::CoreSyncButton>> buttons;
    std::shared_ptr<DisplayLink> flicker;
    if (spinners) {
        for (int i = 0; i < 2; ++i) {
            auto button = tarvel::corekit::CoreSyncButton::create();
            window->contentView()->addSubview(button);
            button->setFrame(Rect(700, 20 + 40 * i, 28, 28));
            button->setSelected(true);
            button->setEnabled(false);
            buttons.push_back(std::move(button));
            for (int f = 0; f < 7; ++f)
                frame();
        }
    } else {
        const auto view = window->contentView()->subviews().front();
        flicker = DisplayLink::create();
        flicker->setTickHandler([view, odd = false](DisplayLink&) mutable {
            odd = !odd;
            view->layer()->setBackgroundColor(odd ? tarvel::ui::Color::sRGB(0.8, 0.2, 0.2)
                                                  : tarvel::ui::Color::sRGB(0.2, 0.2, 0.8));
        });
    }
    tarvel::ui::LayerTreeSnapshot snapshotter;
    const auto draw = [&] {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        snapshotter.snapshotWindow(snapshot, *window, 1);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        benchmark::DoNotOptimize(node);
        gsk_render_node_unref(node);
    };
    // What the set-up changed, committed as the main loop would; from here each frame's changes commit with it.
    tarvel::ui::Transaction::flush();
    draw(); // the views' contents, drawn once and kept
    asked = false;
    std::int64_t drawn = 0;
    for (auto _ : state) {
        for (int f = 0; f < 60; ++f) {
            frame();
            if (std::exchange(asked, false)) {
                draw();
                ++drawn;
            }
        }
    }
    state.counters["frames"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
    for (const auto& button : buttons)
        button->stopSpinning();
    if (flicker)
        flicker->setTickHandler(nullptr);
    DisplayLinkManager::shared().setSource(nullptr);
}

void BM_SyncSpinnersSecond(benchmark::State& state) {
    framesOfOneSecond(state, true);
}
BENCHMARK(BM_SyncSpinnersSecond);

void BM_EveryFrameChangeSecond(benchmark::State& state) {
    framesOfOneSecond(state, false);
}
BENCHMARK(BM_EveryFrameChangeSecond);

// A tree of toolkit views in the breadth-first shape of buildTree, every fortieth view a controller's own view.
struct FaceTree {
    std::shared_ptr<tarvel::corekit::CoreKitView> root;
    std::vector<std::shared_ptr<tarvel::ui::ViewController>> controllers;
};

FaceTree buildFaceTree(int count) {
    FaceTree tree;
    tree.root = tarvel::corekit::CoreKitView::create(Rect(0, 0, kSide, kSide));
    std::vector<std::shared_ptr<View>> views{tree.root};
    for (std::size_t p = 0; static_cast<int>(views.size()) < count; ++p) {
        for (int i = 0; i < kFanOut && static_cast<int>(views.size()) < count; ++i) {
            auto view = tarvel::corekit::CoreKitView::create(Rect(i * 10.0, 0, 10, 10));
            if (views.size() % 40 == 1) {
                auto controller = tarvel::ui::ViewController::create();
                controller->setView(view);
                tree.controllers.push_back(controller);
            }
            views[p]->addSubview(view);
            views.push_back(view);
        }
    }
    return tree;
}

void walk(View& view) {
    view.faceDidChange();
    for (const auto& child : view.subviews())
        walk(*child);
}

void BM_TreeWalk(benchmark::State& state) {
    const auto tree = buildFaceTree(static_cast<int>(state.range(0)));
    for (auto _ : state)
        walk(*tree.root);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_TreeWalk)->Arg(2000);

void BM_FacePropagation(benchmark::State& state) {
    const auto tree = buildFaceTree(static_cast<int>(state.range(0)));
    const std::shared_ptr<tarvel::corekit::CoreFace> faces[] = {tarvel::corekit::CoreFace::light(),
                                                                tarvel::corekit::CoreFace::dark()};
    std::size_t next = 0;
    for (auto _ : state) {
        tree.root->setFace(faces[next]); // a different face each time, so each one propagates
        next ^= 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_FacePropagation)->Arg(2000);

void BM_FontCacheHit(benchmark::State& state) {
    namespace fonts = tarvel::corekit::fonts;
    fonts::systemFont(13, tarvel::ui::FontWeight::semibold, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(fonts::systemFont(13, tarvel::ui::FontWeight::semibold, false));
}
BENCHMARK(BM_FontCacheHit)->Threads(8);

// The cache's own shape: string keys to shared fonts behind one recursive mutex, with the key already built.
void BM_LockedMapLookup(benchmark::State& state) {
    static std::recursive_mutex lock;
    static const auto* map = [] {
        auto* fonts = new std::unordered_map<std::string, std::shared_ptr<const tarvel::ui::Font>>();
        for (int size = 9; size < 40; ++size)
            fonts->emplace(tarvel::corekit::fonts::fontCacheKey(size, 0.3, tarvel::ui::Font::Design::standard),
                           tarvel::ui::Font::system(size, 0.3));
        return fonts;
    }();
    const std::string key = tarvel::corekit::fonts::fontCacheKey(13, 0.3, tarvel::ui::Font::Design::standard);
    for (auto _ : state) {
        std::shared_ptr<const tarvel::ui::Font> font; // handed back by value, as the cache does
        {
            std::lock_guard guard(lock);
            font = map->find(key)->second;
        }
        benchmark::DoNotOptimize(font);
    }
}
BENCHMARK(BM_LockedMapLookup)->Threads(8);

struct ShapeCanvas {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cairo = cairo_create(surface);
    tarvel::ui::GraphicsContext context{cairo};
    ~ShapeCanvas() {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
};

void BM_ShapeDraw(benchmark::State& state) {
    ShapeCanvas canvas;
    tarvel::ui::CurrentGraphicsContext current(canvas.context);
    for (auto _ : state)
        tarvel::corekit::Shape::star(20).draw(Rect(10, 10, 20, 20), tarvel::corekit::ImageAlignment::center, true);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.surface));
}
BENCHMARK(BM_ShapeDraw);

void BM_PathFill(benchmark::State& state) {
    ShapeCanvas canvas;
    const auto path = tarvel::corekit::Shape::starPath(std::nullopt, 20);
    for (auto _ : state) {
        canvas.context.translate(10, 10);
        canvas.context.fillPath(path);
        canvas.context.translate(-10, -10);
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.surface));
}
BENCHMARK(BM_PathFill);

// Article-row titles of 3 to 20 words, some with accents and dashes, each with a column width of 200 to 400 points.
struct RowText {
    std::string text;
    double width;
};
const std::vector<RowText>& rowTexts() {
    static const std::vector<RowText> texts = [] {
        const char* words[] = {"Apple",  "releases", "new",   "café",     "update", "for",     "the",     "open",
                               "source", "world",    "—",     "market",   "shares", "rise",    "after",   "report",
                               "on",     "climate",  "naïve", "analysis", "of",     "storage", "engines", "in",
                               "2024:",  "what",     "comes", "next?",    "Linux",  "kernel",  "résumé",  "tips"};
        std::mt19937 random(36);
        std::vector<RowText> made;
        for (int i = 0; i < 1000; ++i) {
            std::string text;
            const int count = 3 + static_cast<int>(random() % 18);
            for (int w = 0; w < count; ++w)
                text += std::string(w ? " " : "") + words[random() % std::size(words)];
            made.push_back({text, 200.0 + static_cast<double>(random() % 201)});
        }
        return made;
    }();
    return texts;
}

void BM_TextHeight(benchmark::State& state) {
    const auto font = tarvel::ui::Font::system(13, tarvel::ui::FontWeight::semibold);
    const auto& texts = rowTexts();
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < count; ++i)
            total += tarvel::corekit::String::height(texts[i].text, *font, texts[i].width);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_TextHeight)->Arg(1000);

void BM_PangoLineCount(benchmark::State& state) {
    const auto font = tarvel::ui::Font::system(13, tarvel::ui::FontWeight::semibold);
    const auto& texts = rowTexts();
    const auto count = static_cast<std::size_t>(state.range(0));
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    for (auto _ : state) {
        int total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font->description());
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_width(layout, static_cast<int>(texts[i].width * PANGO_SCALE));
            pango_layout_set_text(layout, texts[i].text.data(), static_cast<int>(texts[i].text.size()));
            total += pango_layout_get_line_count(layout);
            g_object_unref(layout);
        }
        benchmark::DoNotOptimize(total);
    }
    g_object_unref(context);
}
BENCHMARK(BM_PangoLineCount)->Arg(1000);
// One article row's title measured into its candidate sizes, in the list's title font, over the same titles as
// BM_TextHeight (one to five lines at the narrowest width): against the bisection that laid the title out at each
// probe, and against one bare layout of each title (the floor).
template <typename Measure> void rowTitleSizes(benchmark::State& state, Measure measure) {
    const auto font = tarvel::ui::Font::system(13, tarvel::ui::FontWeight::medium);
    const auto& texts = rowTexts();
    std::size_t sizes = 0;
    for (auto _ : state) {
        sizes = 0;
        for (const auto& text : texts)
            sizes += measure(text.text, *font).size();
        benchmark::DoNotOptimize(sizes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
    state.counters["sizes"] = static_cast<double>(sizes);
}

void BM_RowTitleSizes(benchmark::State& state) {
    rowTitleSizes(state, [](const std::string& text, const tarvel::ui::Font& font) {
        return tarvel::corekit::String::candidateSizes(text, font, 40);
    });
}
BENCHMARK(BM_RowTitleSizes)->Unit(benchmark::kMillisecond);

void BM_RowTitleSizes_Baseline(benchmark::State& state) {
    rowTitleSizes(state, [](const std::string& text, const tarvel::ui::Font& font) {
        return tarvel::bench_baseline::baselineCandidateSizes(text, font, 40);
    });
}
BENCHMARK(BM_RowTitleSizes_Baseline)->Unit(benchmark::kMillisecond);

void BM_RowTitleSizes_OneLayout(benchmark::State& state) {
    rowTitleSizes(state, [](const std::string& text, const tarvel::ui::Font& font) {
        return std::vector<std::size_t>{tarvel::ui::TextLayout(text, font).lineCount(150)};
    });
}
BENCHMARK(BM_RowTitleSizes_OneLayout)->Unit(benchmark::kMillisecond);

// A site icon of translucent colour rings, made monochrome for a dark colour as the lists do.
void BM_PixelFilter(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    tarvel::ui::Bitmap bitmap{side, side, {}};
    bitmap.pixels.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t a = static_cast<std::uint32_t>((x + y) * 255 / (2 * side));
            const std::uint32_t c = (static_cast<std::uint32_t>(x * y) & 0xff) * a / 255;
            bitmap.pixels[static_cast<std::size_t>(y * side + x)] = a << 24 | c << 16 | (c / 2) << 8 | (a - c / 3);
        }
    const auto icon = tarvel::ui::Image::fromBitmap(bitmap);
    const auto colour = tarvel::ui::Color::grey(0.2);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::corekit::monochromeIcon(icon, colour, false));
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_PixelFilter)->Arg(128)->Arg(512);

} // namespace

// The twenty built-in shortcuts' keys by position (R, U, Shift-R, P, N, X, Command-N, K, J, M, S, T, I, G, Shift-G, V,
// B, A, F, C) and modifiers, as key presses.
std::vector<tarvel::ui::Event> shortcutPresses() {
    constexpr std::uint64_t shift = 0x20000, command = 0x100000;
    const std::pair<std::uint16_t, std::uint64_t> keys[] = {
        {15, 0}, {32, 0}, {15, shift}, {35, 0}, {45, 0},    {7, 0}, {45, command}, {40, 0}, {38, 0}, {46, 0},
        {1, 0},  {17, 0}, {34, 0},     {5, 0},  {5, shift}, {9, 0}, {11, 0},       {0, 0},  {3, 0},  {8, 0}};
    std::vector<tarvel::ui::Event> presses;
    for (const auto& [code, flags] : keys) {
        tarvel::ui::Event event;
        event.type = tarvel::ui::EventType::keyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        presses.push_back(event);
    }
    return presses;
}

void BM_ShortcutMatch(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("needs a display for the keyboard layout");
        return;
    }
    using tarvel::corekit::CoreShortcut;
    auto menu = tarvel::corekit::CoreMenu::create();
    std::vector<std::shared_ptr<CoreShortcut>> all;
    for (const auto* group :
         {&CoreShortcut::accountShortcuts(), &CoreShortcut::subscriptionShortcuts(), &CoreShortcut::itemShortcuts()})
        all.insert(all.end(), group->begin(), group->end());
    menu->setShortcutItems(std::move(all));
    const auto presses = shortcutPresses();
    for (const auto& press : presses) // every key's name is kept from here on
        if (!menu->shortcutFor(press)) {
            state.SkipWithError("a press matched nothing");
            return;
        }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(menu->shortcutFor(presses[next]));
        next = next + 1 == presses.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ShortcutMatch)->Arg(20);

void BM_ShortcutScan(benchmark::State& state) {
    const auto presses = shortcutPresses();
    std::vector<std::pair<std::uint16_t, std::uint64_t>> pairs;
    for (const auto& press : presses)
        pairs.emplace_back(press.keyCode, press.modifierFlags);
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& press = presses[next];
        std::size_t found = pairs.size();
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].first == press.keyCode && pairs[i].second == (press.modifierFlags & 0x1E0000)) {
                found = i;
                break;
            }
        benchmark::DoNotOptimize(found);
        next = next + 1 == presses.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ShortcutScan)->Arg(20);

BENCHMARK_MAIN();
