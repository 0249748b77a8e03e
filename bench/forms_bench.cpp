// The preferences sidebar's accounts: 100 accounts renamed into the reverse order in one commit, the change set
// applied to the sidebar's table and its rows laid out, beside the same renames followed by a new sidebar built from a
// fresh snapshot.
//
// The reading pane's size slider dragged over 120 positions (each move a settings write, two notices, the knob and
// its label), beside the same 120 writes straight into the settings store.
//
// The form's layout pass against its floor: laying out a form of 100 paragraph rows at three widths must cost
// within 1.5x of measuring the same 100 texts with Pango at the same widths, so the pass adds little beyond the
// text measuring it cannot avoid. The font change re-measures and lays out every row once.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/forms/FormView.h"
#include "corekit/forms/FormView_Cell.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "preferences/PrefReadingViewController.h"
#include "preferences/PrefSectionsViewController.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace {

using tarvel::forms::FormView;
namespace corekit = tarvel::corekit;

constexpr double kWidths[] = {320, 480, 640};

void useTemporarySettings() {
    static const tarvel::test::TempDir home;
    static const bool set = [] {
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        return true;
    }();
    (void)set;
}

std::string rowText(int i) {
    static const char* const kWords[] = {"articles", "older",   "than",   "the",     "chosen", "age",
                                         "are",      "removed", "unless", "starred", "Über",   "café"};
    std::string text;
    for (int w = 0; w < 8 + (i * 7) % 30; ++w)
        text += std::string(kWords[(i * 5 + w) % 12]) + " ";
    return text + std::to_string(i);
}

std::shared_ptr<FormView> paragraphForm(int rows) {
    auto form = FormView::create(tarvel::ui::Rect(0, 0, 480, 800));
    for (int i = 0; i < rows; ++i)
        form->addCell(FormView::Cell::make<FormView::TextCell>(
            FormView::Cell::Size::regular, "row", rowText(i), corekit::TextAlignment::left, std::nullopt, false, true));
    return form;
}

void BM_FormLayout(benchmark::State& state) {
    useTemporarySettings();
    auto form = paragraphForm(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (double width : kWidths)
            form->layoutCells(width);
    benchmark::DoNotOptimize(form->contentSize());
}
BENCHMARK(BM_FormLayout)->Arg(100);

// The same texts in the same font, at the width a rounded form's row gives its text.
void BM_Baseline_MeasureRows(benchmark::State& state) {
    useTemporarySettings();
    std::vector<std::string> texts;
    for (int i = 0; i < state.range(0); ++i)
        texts.push_back(rowText(i));
    const auto font = corekit::fonts::preferredFont("footnote");
    for (auto _ : state)
        for (double width : kWidths) {
            double total = 0;
            for (const auto& text : texts)
                total += corekit::String::height(text, *font, width - 2 * FormView::kRoundedInset - 20);
            benchmark::DoNotOptimize(total);
        }
}
BENCHMARK(BM_Baseline_MeasureRows)->Arg(100);

void BM_FormRelayoutOnFontChange(benchmark::State& state) {
    useTemporarySettings();
    auto form = paragraphForm(static_cast<int>(state.range(0)));
    int category = 2;
    for (auto _ : state) {
        category = category == 2 ? 3 : 2;
        corekit::ContentSize::setCategory(category); // the form hears it and lays out again
    }
    corekit::ContentSize::setCategory(2);
    benchmark::DoNotOptimize(form->contentSize());
}
BENCHMARK(BM_FormRelayoutOnFontChange)->Arg(100);

// --- the preferences sidebar ---

using tarvel::prefs::PrefSectionsViewController;

// The accounts once per process, all of one service, named "<prefix> <n>".
const std::vector<std::string>& benchAccounts(int count) {
    static std::vector<std::string> ids;
    if (!ids.empty())
        return ids;
    useTemporarySettings();
    auto database = tarvel::Store::realm();
    database->write([&] {
        auto service = std::make_shared<tarvel::Service>();
        service->setId("Local");
        service->setTitle("Local");
        service->setServiceType(1);
        (void)database->add(service);
        for (int i = 0; i < count; ++i) {
            auto user = std::make_shared<tarvel::User>(service, "bench-" + std::to_string(i));
            user->setTitle("A " + std::to_string(1000 + i));
            ids.push_back(user->id());
            (void)database->add(user);
        }
    });
    return ids;
}

// Every account retitled in one commit, in the reverse order of the last titles: a title change alone reaches the
// rows through their accounts' observers, a new order through the change set (here every row moves). Answers the
// account that now comes first.
std::string renameAll(const std::vector<std::string>& ids) {
    static int generation = 0; // across runs of the benchmarks: each rename must change the titles
    const bool reversed = ++generation % 2 != 0;
    const auto titleOf = [&](std::size_t i) {
        return "A " + std::to_string(reversed ? 2000 - static_cast<int>(i) : 1000 + static_cast<int>(i));
    };
    // On the store's writer, as every change of the program: its commit notifies the live queries.
    tarvel::Store::IO::writer()->performAndWait(true, [&](tarvel::platform::Database& database) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            database.object<tarvel::User>(ids[i])->setTitle(titleOf(i));
    });
    return ids[reversed ? ids.size() - 1 : 0];
}

struct ShownSidebar {
    ShownSidebar() {
        g_type_ensure(GSK_TYPE_COLOR_NODE);
        sidebar->view()->setFrame(tarvel::ui::Rect(0, 0, PrefSectionsViewController::kWidth, 800));
        window->contentView()->addSubview(sidebar->view());
        sidebar->tableView()->reloadOnFirstAppearance();
        sidebar->tableView()->tableLayout().layoutVisibleViews(false);
    }
    ~ShownSidebar() {
        sidebar->view()->removeFromSuperview();
        sidebar.reset();
        tarvel::test::drainMainQueue();
    }
    // The rows' titles follow the accounts' observers; the snapshot's order is the change sets'.
    std::string firstId() const {
        const auto data = sidebar->accounts()->data();
        return data->sections.empty() || data->sections[0].items.empty() ? "" : data->sections[0].items[0].id;
    }

    std::shared_ptr<PrefSectionsViewController> sidebar = PrefSectionsViewController::create();
    std::shared_ptr<tarvel::ui::Window> window = tarvel::ui::Window::create(tarvel::ui::Rect(0, 0, 240, 800));
};

void BM_PrefsAccountsUpdate(benchmark::State& state) {
    const auto& ids = benchAccounts(static_cast<int>(state.range(0)));
    ShownSidebar shown;
    for (auto _ : state) {
        const auto expected = renameAll(ids);
        if (!tarvel::test::runMainUntil([&] { return shown.firstId() == expected; })) {
            state.SkipWithError("the change never reached the sidebar");
            break;
        }
        shown.sidebar->tableView()->tableLayout().layoutVisibleViews(false);
    }
    state.counters["rows"] = static_cast<double>(shown.sidebar->tableView()->numberOfRowsInSection(1));
}
BENCHMARK(BM_PrefsAccountsUpdate)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_Baseline_SidebarRebuild(benchmark::State& state) {
    const auto& ids = benchAccounts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto expected = renameAll(ids);
        auto rebuilt = std::make_unique<ShownSidebar>(); // a fresh snapshot of the accounts, every row made anew
        if (rebuilt->firstId() != expected) {
            state.SkipWithError("the fresh snapshot missed the renames");
            break;
        }
        state.PauseTiming(); // taking the old sidebar down is no part of a rebuild
        rebuilt.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Baseline_SidebarRebuild)->Arg(100)->Unit(benchmark::kMillisecond);

// --- the reading pane's size slider ---

constexpr int kSizePositions = 32; // 9 to 40 points

// The position of the n-th move: back and forth over the slider, one position a move.
int movePosition(int n) {
    const int period = 2 * (kSizePositions - 1);
    const int step = n % period;
    return step < kSizePositions ? step : period - step;
}

void BM_ReadingSliderDrag(benchmark::State& state) {
    useTemporarySettings();
    auto& settings = *tarvel::platform::UserDefaults::standard();
    settings.set(false, "article.uses-default-font-size");
    settings.set(9.0, "article.font-size");
    auto pane = std::make_shared<tarvel::prefs::PrefReadingViewController>();
    auto window = tarvel::ui::Window::create(tarvel::ui::Rect(0, 0, 400, 1200));
    window->setContentView(pane->view());
    pane->view()->setFrame(window->contentView()->bounds());
    pane->formView()->layoutCells(400);
    std::shared_ptr<FormView::SliderCell> size;
    for (const auto& cell : pane->formView()->cells())
        if (cell->key() == "font-size")
            size = std::dynamic_pointer_cast<FormView::SliderCell>(cell);
    auto& slider = *size->slider();
    std::vector<double> xs;
    for (int position = 0; position < kSizePositions; ++position) {
        slider.setDoubleValue(position);
        xs.push_back(slider.knobRect().midX());
    }
    slider.setDoubleValue(0);
    const double y = slider.bounds().height() / 2;
    const int moves = static_cast<int>(state.range(0));
    for (auto _ : state) {
        tarvel::test::sendMouse(slider, tarvel::ui::EventType::leftMouseDown, {xs[0], y});
        for (int n = 1; n <= moves; ++n)
            tarvel::test::sendMouse(slider, tarvel::ui::EventType::leftMouseDragged, {xs[movePosition(n)], y});
        tarvel::test::sendMouse(slider, tarvel::ui::EventType::leftMouseUp, {xs[movePosition(moves)], y});
        state.PauseTiming();
        if (settings.doubleValue("article.font-size") != 9.0 + movePosition(moves)) {
            state.SkipWithError("the drag did not write the sizes");
            break;
        }
        // Back to the start for the next drag, outside the clock.
        tarvel::test::sendMouse(slider, tarvel::ui::EventType::leftMouseDown, {xs[movePosition(moves)], y});
        tarvel::test::sendMouse(slider, tarvel::ui::EventType::leftMouseUp, {xs[0], y});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadingSliderDrag)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_Baseline_SettingsWrite(benchmark::State& state) {
    useTemporarySettings();
    auto& settings = *tarvel::platform::UserDefaults::standard();
    const int moves = static_cast<int>(state.range(0));
    for (auto _ : state)
        for (int n = 1; n <= moves; ++n)
            settings.set(9.0 + movePosition(n), "article.font-size");
}
BENCHMARK(BM_Baseline_SettingsWrite)->Arg(120)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
