// The article viewer's page work beside plain baselines in the same program:
// - the style reload against computing its variables alone: every move of a reading-pane slider reloads the style,
//   so sending the 33 variables to the page must cost little more than making them;
// - an article's content record turned into the "tarvel.set(" argument (the markup cleaned, the tweet test, the
//   JSON text the page receives) plus the page template filled with the variables and the CSS, against copying
//   the same bytes byte by byte into a fresh string; at 2 MB against 200 KB, so no pass grows faster than the text;
// - one frame of a page change (a spring step and the viewer's layout with the picture over it) against a frame of
//   the same viewer at rest: moving between articles must not make frames much dearer;
// - 100 articles shown one after another with each one's document published for screen readers and replaced by
//   the next (BM_ArticleAccessible) against the same articles shown without it (BM_ArticleShow): within 1.2 times.
//   It needs a display for GTK's widgets and skips without one.
// - the picture a page change starts from (BM_PagePicture: the pane's own tree rendered) against the same rectangle
//   cut out of the whole window's frame rendered (BM_PagePicture_WholeWindow), in a shown window whose other half
//   is a list of 40 rows of text; it needs a display too.
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "article/ArticleViewer.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"

namespace {

struct Viewer {
    Viewer() {
        g_main_context_acquire(g_main_context_default());
        tarvel::corekit::CoreFace::setCurrent(tarvel::corekit::CoreFace::light());
        tarvel::test::TempStore::programSettings();
        page = std::make_shared<tarvel::platform::FakePage>();
        viewer = tarvel::ArticleViewer::create(tarvel::ui::Rect{0, 0, 800, 600}, page);
    }
    ~Viewer() {
        viewer.reset();
        window.reset();
        tarvel::corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    // In a window with its page loaded, so content goes to the page at once.
    void makeReady() {
        window = tarvel::ui::Window::create(tarvel::ui::Rect{0, 0, 800, 600});
        auto content = tarvel::corekit::CoreKitView::create(tarvel::ui::Rect{0, 0, 800, 600});
        content->addSubview(viewer);
        window->setContentView(content);
        page->onLoadChanged(tarvel::platform::LoadEvent::finished);
        for (int i = 0; i < 100 && !viewer->isReady(); ++i)
            g_main_context_iteration(nullptr, FALSE);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    std::shared_ptr<tarvel::platform::FakePage> page;
    std::shared_ptr<tarvel::ArticleViewer> viewer;
    std::shared_ptr<tarvel::ui::Window> window;
};

void BM_StyleVariablesOnly(benchmark::State& state) {
    Viewer fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.viewer->styleVariables());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StyleVariablesOnly);

void BM_StyleReload(benchmark::State& state) {
    Viewer fixture;
    for (auto _ : state) {
        fixture.viewer->reloadStyle();
        // The fake page keeps every script; the real one lets them go once run.
        fixture.page->evaluated.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StyleReload);

// An article as feeds send one: paragraphs with links and emphasis, pictures with source sets, a quote, a list,
// and the active markup the cleaning takes out. The number goes into every text, so that articles differ in their
// words as a feed's do, and nothing shown or published is the last article's again.
std::string articleHTML(std::size_t size, std::size_t number = 0) {
    std::string block =
        "<p>The <a href=\"https://example.com/story?id=1&amp;ref=feed\" onclick=\"track()\">council #</a> met on "
        "<em>Tuesday</em> to weigh the <strong>proposal</strong> &mdash; a plan that has drawn &ldquo;broad "
        "support&rdquo; from residents, officials said.</p>\n"
        "<figure><img src=\"https://cdn.example.com/images/photo.jpg\" srcset=\"https://cdn.example.com/images/"
        "photo@2x.jpg 2x\" width=\"640\" height=\"360\" alt=\"The hall #\" onerror=\"steal()\"><figcaption>The hall "
        "before vote #.</figcaption></figure>\n"
        "<blockquote><p>We are not done yet, but # is a start.</p></blockquote>\n"
        "<script>document.write('ad')</script><ul><li>First reading in May #</li><li>Second in June #</li></ul>\n"
        "<p>Critics say the <a href=\"javascript:alert(1)\">numbers</a> do not add up; the budget office "
        "disagrees, pointing to <code>table #</code> of its report.</p>\n";
    const std::string mark = std::to_string(number);
    for (std::size_t at = block.find('#'); at != std::string::npos; at = block.find('#', at + mark.size()))
        block.replace(at, 1, mark);
    std::string html;
    html.reserve(size + block.size());
    while (html.size() < size)
        html += block;
    return html;
}

tarvel::ArticleViewer::Content articleRecord(std::size_t size, std::size_t number = 0) {
    return {{"id", "Local/1/item-1"},
            {"title", "The council weighs the proposal"},
            {"author", "A. Reporter"},
            {"feedTitle", "City News"},
            {"link", "https://example.com/story?id=1"},
            {"image", "tarvel-https://cdn.example.com/images/photo.jpg"},
            {"date", "TUESDAY, 10 JUNE 2025 AT 09:00"},
            {"html", articleHTML(size, number)}};
}

void articleRender(benchmark::State& state, std::size_t size) {
    Viewer fixture;
    fixture.makeReady();
    const auto record = articleRecord(size);
    std::size_t sent = 0;
    for (auto _ : state) {
        fixture.viewer->setContent(record);
        if (fixture.page->calls.empty()) {
            state.SkipWithError("the record never reached the page");
            break;
        }
        // What the page receives: the argument as JSON text, as the web page hands it over.
        const auto& call = fixture.page->calls.back();
        const std::string text = call.second.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        sent = text.size();
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(fixture.viewer->pageHTML());
        // The page's acknowledgement lets the next record go; the fake page keeps every call.
        fixture.viewer->handleScriptMessage("didRender", nlohmann::json::object());
        fixture.page->calls.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.at("html").size()));
    state.counters["sent"] = static_cast<double>(sent);
}

void bareCopy(benchmark::State& state, std::size_t size) {
    const std::string html = articleHTML(size);
    for (auto _ : state) {
        std::string copy;
        for (const char c : html)
            copy.push_back(c);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

constexpr std::size_t kSmall = 200 * 1024;
constexpr std::size_t kLarge = 2 * 1024 * 1024;

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_BareCopy/200KB", bareCopy, kSmall);
    benchmark::RegisterBenchmark("BM_ArticleRender/200KB", articleRender, kSmall);
    benchmark::RegisterBenchmark("BM_ArticleRender/2MB", articleRender, kLarge);
    return true;
}();

// A reader going through 100 articles of the sizes feeds send (2 to 40 KB), each shown once and its page
// acknowledged; the accessible run also publishes each article's document for screen readers (the host's sync
// after the change), replacing the last one's.
std::vector<tarvel::ArticleViewer::Content> hundredArticles() {
    constexpr std::size_t kSizes[] = {2 * 1024, 5 * 1024, 10 * 1024, 20 * 1024, 40 * 1024};
    std::vector<tarvel::ArticleViewer::Content> records;
    for (std::size_t i = 0; i < 100; ++i) {
        auto record = articleRecord(kSizes[i % std::size(kSizes)], i);
        record["id"] = "Local/1/item-" + std::to_string(i);
        record["title"] += " (" + std::to_string(i) + ")";
        records.push_back(std::move(record));
    }
    return records;
}

void showArticles(benchmark::State& state, const std::function<void(tarvel::ui::Window&)>& afterEach) {
    Viewer fixture;
    fixture.makeReady();
    const auto records = hundredArticles();
    for (auto _ : state)
        for (const auto& record : records) {
            fixture.viewer->setContent(record);
            fixture.viewer->handleScriptMessage("didRender", nlohmann::json::object());
            fixture.page->calls.clear();
            if (afterEach)
                afterEach(*fixture.window);
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

void BM_ArticleShow(benchmark::State& state) {
    gtk_init_check(); // as the accessible run opens GTK, which alone changes the costs a little
    showArticles(state, {});
}
BENCHMARK(BM_ArticleShow);

void BM_ArticleAccessible(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("no display for GTK's widgets");
        return;
    }
    // The host in a window of its own, unshown, as GTK publishes only rooted widgets.
    GtkWidget* toplevel = gtk_window_new();
    GtkWidget* host = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(toplevel), host);
    {
        tarvel::ui::AccessibleTree tree(host);
        std::size_t published = 0;
        showArticles(state, [&](tarvel::ui::Window& window) {
            tree.sync(window);
            published = tree.publishedCount();
        });
        state.counters["published"] = static_cast<double>(published);
    }
    gtk_window_destroy(GTK_WINDOW(toplevel));
}
BENCHMARK(BM_ArticleAccessible);

// The frames of a viewer stepped by hand.
struct Frames {
    Frames() { tarvel::corekit::anim::DisplayLinkManager::shared().setSource(&source); }
    ~Frames() { tarvel::corekit::anim::DisplayLinkManager::shared().setSource(nullptr); }
    bool springsRunning() const { return !tarvel::corekit::anim::DisplayLinkManager::shared().isPaused(); }
    void frame(tarvel::ArticleViewer& viewer) {
        source.tick();
        viewer.layout();
    }
    tarvel::ui::ManualDisplayLinkSource source{60};
};

void drainMain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Both halves of a page change, so the title block, the picture and the body all move.
void startTransition(tarvel::ArticleViewer& viewer) {
    std::int64_t token = -1;
    viewer.beginTransition(tarvel::ArticleViewer::Content{{"id", "2"}, {"title", "Next"}},
                           tarvel::AnimationDirection::next, [&](std::int64_t given) { token = given; });
    drainMain();
    viewer.completeTransition(tarvel::AnimationDirection::next, token);
}

void BM_IdleFrame(benchmark::State& state) {
    Viewer fixture;
    Frames frames;
    fixture.viewer->setContent(tarvel::ArticleViewer::Content{{"id", "1"}, {"title", "Resting"}});
    for (auto _ : state)
        frames.frame(*fixture.viewer);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_IdleFrame);

void BM_TransitionFrame(benchmark::State& state) {
    Viewer fixture;
    Frames frames;
    fixture.viewer->setContent(tarvel::ArticleViewer::Content{{"id", "1"}, {"title", "Resting"}});
    startTransition(*fixture.viewer);
    for (auto _ : state) {
        if (!frames.springsRunning()) {
            // A change has settled: the next one starts outside the measured frames.
            state.PauseTiming();
            drainMain();
            fixture.page->evaluated.clear();
            startTransition(*fixture.viewer);
            state.ResumeTiming();
        }
        frames.frame(*fixture.viewer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TransitionFrame);

// A shown 1400 x 800 window: a list of 40 rows of text on the left, the viewer with an article on the right, every
// drawing made once before the measured pictures.
struct ShownPane {
    ShownPane() {
        fixture.viewer->setFrame(tarvel::ui::Rect{600, 0, 800, 800});
        window = tarvel::ui::Window::create(tarvel::ui::Rect{0, 0, 1400, 800});
        auto content = tarvel::corekit::CoreKitView::create(tarvel::ui::Rect{0, 0, 1400, 800});
        content->setBackground(tarvel::corekit::CoreFace::light()->background.color);
        for (int row = 0; row < 40; ++row) {
            auto label = tarvel::corekit::CoreLabel::create(tarvel::ui::Rect{16, 20.0 * row, 560, 20});
            label->setText("Row " + std::to_string(row) + ": the council weighs the proposal, officials said");
            content->addSubview(label);
        }
        content->addSubview(fixture.viewer);
        window->setContentView(content);
        fixture.page->onLoadChanged(tarvel::platform::LoadEvent::finished);
        fixture.viewer->setContent(articleRecord(5 * 1024));
        host = &tarvel::ui::WindowHost::of(window);
        host->show();
        for (int i = 0; i < 200 && !fixture.viewer->isReady(); ++i)
            g_main_context_iteration(nullptr, FALSE);
        drainMain();
    }
    ~ShownPane() {
        host->close();
        drainMain();
    }
    Viewer fixture;
    std::shared_ptr<tarvel::ui::Window> window;
    tarvel::ui::WindowHost* host = nullptr;
};

void BM_PagePicture(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("no display for GTK's widgets");
        return;
    }
    ShownPane shown;
    for (auto _ : state) {
        auto picture = shown.fixture.viewer->snapshotImageWithScale(1);
        if (!picture) {
            state.SkipWithError("no picture of the pane");
            break;
        }
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_PagePicture)->Unit(benchmark::kMillisecond);

// The same rectangle as the pane's picture, rendered from the whole window's frame.
void BM_PagePicture_WholeWindow(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("no display for GTK's widgets");
        return;
    }
    ShownPane shown;
    auto& host = shown.host->host();
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(host.widget()));
    const auto& viewer = *shown.fixture.viewer;
    const tarvel::ui::Rect rect = viewer.convertRectToView(viewer.snapshotRect(), shown.window->contentView().get());
    for (auto _ : state) {
        host.snapshotter().allocateNativeChildren();
        GtkSnapshot* snapshot = gtk_snapshot_new();
        host.snapshotter().snapshotWindow(snapshot, *shown.window, 1);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        const graphene_rect_t viewport =
            GRAPHENE_RECT_INIT(float(rect.minX()), float(rect.minY()), float(rect.width()), float(rect.height()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                                              gdk_texture_get_height(texture));
        gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                             static_cast<gsize>(cairo_image_surface_get_stride(surface)));
        cairo_surface_mark_dirty(surface);
        g_object_unref(texture);
        benchmark::DoNotOptimize(surface);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_PagePicture_WholeWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
