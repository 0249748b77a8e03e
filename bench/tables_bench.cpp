// The table model's hot queries, so the figures to read are ratios. The visible rows of a 700-pt rectangle in the
// middle of one section of 100,000 rows must cost within 1.5 times those of 1,000 rows, and so must 100 sections of
// 1,000 rows (both searches are binary, the scan stops below the rectangle). Mapping the 60 visible rows of a 5,000-
// row list both ways with 500 inserted and 500 deleted rows must stay within 12 times the cost with 50 of each (the
// passes stop at the queried position), and asking the same paths again must cost under a quarter of the first time
// (the answers are memoised in both directions).
// One frame of a scrolled table (the layout pass and the host's render nodes of the window) at 100,000 rows must
// cost within 1.5 times the frame at 1,000 rows: only the visible rows are placed and drawn. The full reload with bulk
// heights is reported at both sizes for information. An update of 110 rows (inserts, deletes and moves around the
// viewport, run without animation) in a table of 50,000 rows with 60 visible must cost within three times the same
// bulk height load and layout pass alone. Laying out and drawing 50 article rows (layout A) must cost within
// twice the same strings made, measured and drawn with one PangoLayout each and no row code.
// Publishing a frame's views for screen readers (the sync of the host's accessible widgets after the frame) must add
// no more than 10% to the frame at 100,000 rows: BM_TableFrameAccessible beside BM_TableFrame. It needs a display
// for GTK's widgets and skips without one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableViewLayout_Updater.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "store/Store_Changes.h"

namespace {

using tarvel::IndexPath;
using tarvel::makeIndexPath;
using Cache = tarvel::corekit::tables::CoreTableViewLayout::Cache;
using Updater = tarvel::corekit::tables::CoreTableViewLayout::Updater;

constexpr double kRowHeight = 44;

std::shared_ptr<Cache> uniformCache(int sections, int rows) {
    auto cache = Cache::create();
    std::vector<std::shared_ptr<Cache::Section>> list;
    for (int s = 0; s < sections; ++s)
        list.push_back(Cache::Section::create(
            rows, cache, std::vector<double>(static_cast<std::size_t>(rows), kRowHeight), 22.0, 0.0));
    cache->setSections(std::move(list));
    cache->invalidateSectionPositions();
    return cache;
}

void rowsInMiddle(benchmark::State& state, Cache& cache) {
    const double middle = (cache.sectionY(0) + cache.sectionMaxY(cache.numberOfSections() - 1)) / 2;
    const tarvel::ui::Rect rect(0, middle - 350, 320, 700);
    benchmark::DoNotOptimize(cache.indexPathsForRows(rect)); // computes the tops once, as the first frame does
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.indexPathsForRows(rect));
}

void BM_CacheRowsInRect(benchmark::State& state) {
    auto cache = uniformCache(1, static_cast<int>(state.range(0)));
    rowsInMiddle(state, *cache);
}
BENCHMARK(BM_CacheRowsInRect)->Arg(1000)->Arg(100000);

void BM_CacheRowsInRect100x1000(benchmark::State& state) {
    auto cache = uniformCache(100, 1000);
    rowsInMiddle(state, *cache);
}
BENCHMARK(BM_CacheRowsInRect100x1000);

constexpr std::int64_t kListRows = 5000;
constexpr std::int64_t kVisibleRows = 60;

// `changes` rows deleted and as many inserted, spread over the list.
std::shared_ptr<Updater> spreadChanges(std::int64_t changes) {
    auto updater = std::make_shared<Updater>();
    const std::int64_t step = kListRows / changes;
    std::vector<IndexPath> deleted, inserted;
    for (std::int64_t i = 0; i < changes; ++i) {
        deleted.push_back(makeIndexPath(0, i * step + 1));
        inserted.push_back(makeIndexPath(0, i * step + 3));
    }
    updater->insertRows(inserted);
    updater->deleteRows(deleted);
    updater->prepare();
    return updater;
}

// The update pass's questions: where each visible old row goes, and where each visible new row came from.
void mapVisible(Updater& updater) {
    const std::int64_t first = kListRows / 2 - kVisibleRows / 2;
    for (std::int64_t row = first; row < first + kVisibleRows; ++row) {
        benchmark::DoNotOptimize(updater.newIndexPathForOld(makeIndexPath(0, row)));
        benchmark::DoNotOptimize(updater.oldIndexPathForNew(makeIndexPath(0, row)));
    }
}

void BM_UpdaterVisible(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto updater = spreadChanges(state.range(0));
        state.ResumeTiming();
        mapVisible(*updater);
        state.PauseTiming();
        updater.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdaterVisible)->Arg(50)->Arg(500);

void BM_UpdaterVisibleMemo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto updater = spreadChanges(state.range(0));
        mapVisible(*updater);
        state.ResumeTiming();
        mapVisible(*updater);
        state.PauseTiming();
        updater.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdaterVisibleMemo)->Arg(500);

namespace tables = tarvel::corekit::tables;

// A row that draws a mark into its content, so every new row costs one drawing.
class BenchCell final : public tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    void drawContent(tarvel::ui::Rect) override {
        if (auto* context = tarvel::ui::GraphicsContext::current()) {
            context->setFillColor(tarvel::ui::Color::sRGB(0.2, 0.4, 0.8));
            context->fillRect(tarvel::ui::Rect(20, 10, 200, 20));
        }
    }
};

// One section of 44-point rows, measured through the bulk form.
class BenchController final : public tables::CoreTableViewDataSource, public tables::CoreTableViewDelegate {
public:
    explicit BenchController(std::int64_t rows) : m_rows(rows) {}
    std::optional<std::int64_t> numberOfSectionsIn(tables::CoreTableView&) override { return 1; }
    std::int64_t numberOfRowsInSection(tables::CoreTableView&, std::int64_t) override { return m_rows; }
    std::shared_ptr<tables::CoreTableViewCell> cellForRowAt(tables::CoreTableView& table, IndexPath) override {
        return table.dequeueReusableCell("cell");
    }
    std::optional<std::vector<std::vector<double>>> heightForRowsIn(tables::CoreTableView&,
                                                                    const std::vector<std::int64_t>&) override {
        return std::vector<std::vector<double>>{std::vector<double>(static_cast<std::size_t>(m_rows), kRowHeight)};
    }

private:
    std::int64_t m_rows;
};

struct BenchTable {
    explicit BenchTable(std::int64_t rows, double height = 800)
        : controller(std::make_shared<BenchController>(rows)),
          window(tarvel::ui::Window::create(tarvel::ui::Rect(0, 0, 320, height))),
          table(tables::CoreTableView::create(tables::CoreTableViewStyle::plain, tarvel::ui::Rect(0, 0, 320, height))) {
        table->setDataSource(controller);
        table->setDelegate(controller);
        table->registerCell<BenchCell>("cell");
        window->contentView()->addSubview(table);
        table->reloadData(false, 0);
    }
    std::shared_ptr<BenchController> controller;
    std::shared_ptr<tarvel::ui::Window> window;
    std::shared_ptr<tables::CoreTableView> table;
};

// One frame each: the table scrolled on by 20 points, laid out and drawn into the host's render nodes. Back and
// forth through the first 40,000 points, so both sizes scroll the same rows. Kept out of line so an instruction
// count (callgrind's --toggle-collect) can tell the frame from the publishing after it.
class ScrolledFrames {
public:
    explicit ScrolledFrames(tables::CoreTableView& table)
        : m_table(table), m_end(std::min(40000.0, table.contentSize().height - 800)) {}

    [[gnu::noinline]] void next(BenchTable& bench, tarvel::ui::LayerTreeSnapshot& snapshotter) {
        if (m_y + m_step > m_end || m_y + m_step < 0)
            m_step = -m_step;
        m_y += m_step;
        m_table.setContentOffsetY(m_y);
        m_table.tableLayout().layoutVisibleViews(false);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        snapshotter.snapshotWindow(snapshot, *bench.window, 1);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        benchmark::DoNotOptimize(node);
        gsk_render_node_unref(node);
    }

private:
    tables::CoreTableView& m_table;
    double m_end;
    double m_y = 0, m_step = 20;
};

void BM_TableFrame(benchmark::State& state) {
    g_type_ensure(GSK_TYPE_COLOR_NODE); // GSK's node types; no display needed
    // With a display GTK is opened as the accessible frame's is, which alone costs the frame some 5%: the two
    // differ only by the publishing.
    gtk_init_check();
    BenchTable bench(state.range(0));
    auto& table = *bench.table;
    table.changeUpdatesEnabled = false; // the pass runs once per frame, below
    tarvel::ui::LayerTreeSnapshot snapshotter;
    ScrolledFrames frames(table);
    for (auto _ : state)
        frames.next(bench, snapshotter);
}
BENCHMARK(BM_TableFrame)->Arg(1000)->Arg(100000);

void BM_TableFrameAccessible(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("no display for GTK's widgets");
        return;
    }
    BenchTable bench(state.range(0));
    auto& table = *bench.table;
    table.changeUpdatesEnabled = false;
    tarvel::ui::LayerTreeSnapshot snapshotter;
    // The host in a window of its own, unshown, as GTK publishes only rooted widgets.
    GtkWidget* toplevel = gtk_window_new();
    GtkWidget* host = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(toplevel), host);
    {
        tarvel::ui::AccessibleTree tree(host);
        ScrolledFrames frames(table);
        for (auto _ : state) {
            frames.next(bench, snapshotter);
            tree.sync(*bench.window);
        }
        state.counters["published"] = static_cast<double>(tree.publishedCount());
    }
    gtk_window_destroy(GTK_WINDOW(toplevel));
}
BENCHMARK(BM_TableFrameAccessible)->Arg(1000)->Arg(100000);

void BM_TableReload(benchmark::State& state) {
    BenchTable bench(state.range(0));
    for (auto _ : state)
        bench.table->reloadData(false, 0);
}
BENCHMARK(BM_TableReload)->Arg(1000)->Arg(100000);

// A column that the visibility hook reports off screen, so updates run without animation.
class HiddenColumn final : public tarvel::ui::ViewController, public tarvel::ui::SizeableViewController {
public:
    std::shared_ptr<tarvel::ui::ViewController> navigationBarController() const override { return nullptr; }
    std::shared_ptr<tarvel::ui::ViewController> toolbarController() const override { return nullptr; }
};

// 60 visible rows of 50,000, scrolled to the middle.
struct UpdateBench {
    explicit UpdateBench(std::int64_t rows) : bench(rows, 60 * kRowHeight) {
        column->setView(bench.table);
        tables::setColumnVisibilityTests([this](const tarvel::ui::ViewController& c) { return &c == column.get(); },
                                         nullptr);
        bench.table->setContentOffsetY(static_cast<double>(rows / 2) * kRowHeight);
    }
    ~UpdateBench() {
        tables::setColumnVisibilityTests(nullptr, nullptr);
        column->setView(nullptr);
    }
    std::shared_ptr<HiddenColumn> column = std::make_shared<HiddenColumn>();
    BenchTable bench;
};

void BM_TableUpdate(benchmark::State& state) {
    UpdateBench update(state.range(0));
    // 40 rows in and 40 out in and above the viewport, 30 moved in from below it; the count stays.
    const std::int64_t v = state.range(0) / 2;
    tarvel::Store::Changes changes;
    for (std::int64_t k = 0; k < 40; ++k) {
        changes.insertRows.push_back(tarvel::makeIndexPath(0, v - 30 + 2 * k));
        changes.deleteRows.push_back(tarvel::makeIndexPath(0, v - 29 + 2 * k));
    }
    for (std::int64_t k = 0; k < 30; ++k)
        changes.moveRows[tarvel::makeIndexPath(0, v + 200 + k)] = tarvel::makeIndexPath(0, v + 51 + 2 * k);
    for (auto _ : state)
        changes.apply(*update.bench.table);
}
BENCHMARK(BM_TableUpdate)->Arg(50000);

// A refresh's burst of renames in a sidebar of that many feeds: 50 rows leave their places and come back 30 rows on,
// all above the shown rows, which stay where they are shown. Against the same burst below them, where the shown rows
// need no new place.
void renameBurst(benchmark::State& state, bool above) {
    UpdateBench update(state.range(0));
    const std::int64_t v = state.range(0) / 2;
    const std::int64_t first = above ? v - 200 : v + 100;
    tarvel::Store::Changes changes;
    for (std::int64_t k = 0; k < 50; ++k) {
        changes.deleteRows.push_back(tarvel::makeIndexPath(0, first + 2 * k));
        changes.insertRows.push_back(tarvel::makeIndexPath(0, first + 31 + 2 * k));
    }
    for (auto _ : state)
        changes.apply(*update.bench.table);
}
void BM_TableRenamesAbove(benchmark::State& state) {
    renameBurst(state, true);
}
BENCHMARK(BM_TableRenamesAbove)->Arg(5000);
void BM_TableRenamesAbove_Baseline(benchmark::State& state) {
    renameBurst(state, false);
}
BENCHMARK(BM_TableRenamesAbove_Baseline)->Arg(5000);

void BM_TableMeasureAndLayout(benchmark::State& state) {
    UpdateBench update(state.range(0));
    auto& layout = update.bench.table->tableLayout();
    for (auto _ : state) {
        layout.loadHeights();
        layout.layoutVisibleViews(false);
    }
}
BENCHMARK(BM_TableMeasureAndLayout)->Arg(50000);

class ArticleRow final : public tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    bool wrapsTitle() const override { return true; }
};

struct ArticleStrings {
    std::string source, time, title, text;
};

std::vector<ArticleStrings> articles(std::int64_t count) {
    std::vector<ArticleStrings> made;
    for (std::int64_t i = 0; i < count; ++i)
        made.push_back({"Source " + std::to_string(i % 7),
                        std::to_string(8 + i % 12) + ":" + std::to_string(10 + i % 50),
                        "Article " + std::to_string(i) + ": the council votes on the new budget for roads and schools",
                        "After a long debate the members agreed on a plan that spreads the spending over four years, "
                        "with the first part going to the bridges in the east of the city."});
    return made;
}

// One 320 × 100 image surface the rows draw into, one at a time.
struct RowCanvas {
    RowCanvas() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 100)), cairo(cairo_create(surface)) {}
    ~RowCanvas() {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
    void clear() const {
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_paint(cairo);
    }
    cairo_surface_t* surface;
    cairo_t* cairo;
};

void BM_CellLayoutText(benchmark::State& state) {
    std::vector<std::shared_ptr<ArticleRow>> rows;
    for (const auto& a : articles(state.range(0))) {
        auto row = tables::CoreTableViewCell::make<ArticleRow>(tables::CoreTableViewCellStyle::defaultStyle, "row");
        row->setFrame(tarvel::ui::Rect(0, 0, 320, 100));
        row->setHeaderLeading(a.source);
        row->setHeaderTrailing(a.time);
        row->setTitle(a.title);
        row->setText(a.text);
        rows.push_back(row);
    }
    RowCanvas canvas;
    tarvel::ui::GraphicsContext context(canvas.cairo);
    tarvel::ui::GraphicsContext::push(context);
    for (auto _ : state)
        for (const auto& row : rows) {
            canvas.clear();
            row->drawContent(row->bounds());
        }
    tarvel::ui::GraphicsContext::pop();
}
BENCHMARK(BM_CellLayoutText)->Arg(50);

void BM_PangoLayoutsOnly(benchmark::State& state) {
    const auto strings = articles(state.range(0));
    auto probe = tables::CoreTableViewCell::make<ArticleRow>(tables::CoreTableViewCellStyle::defaultStyle, "row");
    const auto header = probe->headerLeadingFont(), title = probe->titleFont(), text = probe->textFont();
    PangoContext* pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
    RowCanvas canvas;
    const int width = 280 * PANGO_SCALE;
    // Makes, counts and draws one string at (20, y); answers its lines.
    const auto show = [&](const std::string& s, const tarvel::ui::Font& font, double y, int maxLines,
                          PangoAlignment alignment) {
        PangoLayout* layout = pango_layout_new(pango);
        pango_layout_set_font_description(layout, font.description());
        pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
        pango_layout_set_width(layout, width);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        const int lines = pango_layout_get_line_count(layout);
        pango_layout_set_height(layout, -maxLines);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, alignment);
        cairo_move_to(canvas.cairo, 20, y);
        pango_cairo_show_layout(canvas.cairo, layout);
        g_object_unref(layout);
        return lines;
    };
    for (auto _ : state)
        for (const auto& a : strings) {
            canvas.clear();
            cairo_set_source_rgb(canvas.cairo, 0, 0, 0);
            show(a.time, *header, 7, 1, PANGO_ALIGN_RIGHT);
            show(a.source, *header, 7, 1, PANGO_ALIGN_LEFT);
            const int lines = show(a.title, *title, 7 + header->lineHeight(), 100, PANGO_ALIGN_LEFT);
            show(a.text, *text, 7 + header->lineHeight() + lines * title->lineHeight(), 2, PANGO_ALIGN_LEFT);
        }
    g_object_unref(pango);
}
BENCHMARK(BM_PangoLayoutsOnly)->Arg(50);

} // namespace

BENCHMARK_MAIN();
