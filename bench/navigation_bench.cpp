// The column engine's passes over the main window's five columns, so the figures to read are ratios: the geometry
// pass that runs on every frame of a pan (positions, lag, cover and visibility at a new translation) must cost
// within a quarter of the update that turns the children into widths, pins and bar links when nothing about the
// bars changed (no bar controller is made again); the apply that puts a new translation on screen (the geometry,
// decorations and column views) within three times the geometry pass, and an apply at an unchanged translation
// within a tenth of that. A cached bar-item lookup, which every separator drag repeats for every item as it rebuilds
// the bar controllers, must cost within 3x of a bare string-keyed map lookup. With the bars: the apply that also
// places both bars' segments and items within 3x of the apply without bars, and one separator-drag step (a forced
// update that rebuilds the bar controllers from the cached items, then that apply) within 4x of the apply with bars.
// A title layout pass at a new scroll position (it runs on every scroll event) must cost within a fifth of setting
// a new title and caption, which measures them: a pass measures no text.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/tables/CoreScrollViewController.h"
#include "platform/ui/View.h"

namespace {

using tarvel::corekit::nav::CoreBarItem;
using tarvel::corekit::nav::CoreNavigationViewController;
using tarvel::corekit::nav::CoreSizeableViewController;

class Column final : public CoreSizeableViewController {
public:
    Column(std::string id, double width, bool bars) : m_id(std::move(id)), m_width(width) {
        setNavigationBarItemIdentifiers({"navback.*", "title." + m_id, "dummy." + m_id});
        setToolbarItemIdentifiers({"sync", "filter"});
        setHasNavigationBar(bars);
        setHasToolbar(bars);
    }
    std::string id() const override { return m_id; }
    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return 200; }
    double maxWidth() const override { return kFlexibleWidth; }

private:
    std::string m_id;
    double m_width;
};

// Users, streams, a folder, items and a flexible article; the last three pin together and share their bars.
class MainColumns final : public CoreNavigationViewController {
public:
    IdGroups pinGroups() const override { return {{"folder", "items", "article"}}; }
    IdGroups unifiedNavigationBarGroups() const override { return {{"items", "article"}}; }
    IdGroups unifiedToolbarGroups() const override { return {{"items", "article"}}; }
};

// Without bars no column has a navigation bar or a toolbar, so the layout makes no segment.
std::shared_ptr<MainColumns> mainColumns(int count, bool bars = true) {
    auto navigation = std::make_shared<MainColumns>();
    navigation->view()->setFrame(tarvel::ui::Rect(0, 0, 1400, 900));
    // Inside the navigation view, as after the first layout in a window, so item keys carry the uuid.
    navigation->navigationBar()->setFrame(tarvel::ui::Rect(0, 0, 1400, 52));
    navigation->toolbar()->setFrame(tarvel::ui::Rect(0, 848, 1400, 52));
    navigation->view()->addSubview(navigation->navigationBar());
    navigation->view()->addSubview(navigation->toolbar());
    const char* ids[] = {"users", "streams", "folder", "items", "article"};
    const double widths[] = {200, 260, 280, 340, CoreSizeableViewController::kFlexibleWidth};
    CoreNavigationViewController::Children children;
    for (int i = 0; i < count; ++i)
        children.push_back(std::make_shared<Column>(ids[i % 5] + std::to_string(i / 5), widths[i % 5], bars));
    navigation->setViewControllers(children);
    navigation->layouter()->layout(true, std::nullopt); // the bars and decorations are made once, as at first
    return navigation;
}

void BM_ColumnUpdate(benchmark::State& state) {
    auto navigation = mainColumns(static_cast<int>(state.range(0)));
    auto& layout = *navigation->layouter();
    for (auto _ : state) {
        layout.update(false, std::nullopt);
        benchmark::DoNotOptimize(layout.data->width);
    }
}
BENCHMARK(BM_ColumnUpdate)->Arg(3)->Arg(5);

void BM_ColumnCalculate(benchmark::State& state) {
    auto navigation = mainColumns(static_cast<int>(state.range(0)));
    auto& layout = *navigation->layouter();
    int frame = 0;
    for (auto _ : state) {
        // A new translation every frame, sweeping the whole strip as a pan does.
        navigation->setStoredTranslation(-static_cast<double>(frame++ % 1000));
        layout.calculate(0);
        benchmark::DoNotOptimize(layout.data->controllersArray.back()->x);
    }
}
BENCHMARK(BM_ColumnCalculate)->Arg(5);

// The items segment's bar controller with its bars inside the navigation view, so keys carry the uuid, and every
// item of every segment cached.
std::shared_ptr<CoreNavigationViewController::BarViewController> cachedItems(MainColumns& navigation) {
    const auto& layout = *navigation.layouter();
    for (const auto& bars : {layout.navigationBarControllers, layout.toolbarControllers})
        for (const auto& bar : bars)
            for (const auto& ids : bar->barItemIdentifiers())
                for (const auto& id : ids)
                    CoreBarItem::item(id, bar, true);
    return layout.navigationBarControllers.back();
}

void BM_BarItemLookup(benchmark::State& state) {
    auto navigation = mainColumns(5);
    auto bar = cachedItems(*navigation);
    for (auto _ : state)
        benchmark::DoNotOptimize(CoreBarItem::item("title.items0", bar, true));
}
BENCHMARK(BM_BarItemLookup);

void BM_UnorderedMapFind(benchmark::State& state) {
    auto navigation = mainColumns(5);
    auto bar = cachedItems(*navigation);
    // As many entries as the bars hold, under keys of the same form.
    std::unordered_map<std::string, std::shared_ptr<int>> map;
    for (const auto& bars :
         {navigation->layouter()->navigationBarControllers, navigation->layouter()->toolbarControllers})
        for (const auto& segment : bars)
            for (const auto& ids : segment->barItemIdentifiers())
                for (const auto& id : ids)
                    map.emplace(id + segment->itemCacheKeySuffix(), std::make_shared<int>(0));
    const std::string key = "title.items0" + bar->itemCacheKeySuffix();
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_UnorderedMapFind);

// Columns, separators, overlays and the window buttons (and the bars' segments and items when there are bars) at a
// new translation every frame.
void applyEveryFrame(benchmark::State& state, bool bars) {
    auto navigation = mainColumns(static_cast<int>(state.range(0)), bars);
    int frame = 0;
    for (auto _ : state) {
        navigation->setStoredTranslation(-static_cast<double>(1 + frame++ % 999));
        navigation->applyTranslation(0);
        benchmark::DoNotOptimize(navigation->layouter()->data->controllersArray.back()->x);
    }
}

void BM_ColumnApply(benchmark::State& state) {
    applyEveryFrame(state, false);
}
BENCHMARK(BM_ColumnApply)->Arg(3)->Arg(5);

void BM_ColumnApplyBars(benchmark::State& state) {
    applyEveryFrame(state, true);
}
BENCHMARK(BM_ColumnApplyBars)->Arg(3);

// What one event of a separator drag costs: the forced update makes every bar controller again (their items come
// from the cache), then the apply places columns and bars.
void BM_SeparatorDragStep(benchmark::State& state) {
    auto navigation = mainColumns(static_cast<int>(state.range(0)));
    auto& layout = *navigation->layouter();
    int frame = 0;
    for (auto _ : state) {
        layout.update(true, std::nullopt);
        navigation->setStoredTranslation(-static_cast<double>(1 + frame++ % 999));
        navigation->applyTranslation(0);
        benchmark::DoNotOptimize(layout.data->navigationBars.size());
    }
}
BENCHMARK(BM_SeparatorDragStep)->Arg(3);

void BM_ColumnApplyUnchanged(benchmark::State& state) {
    auto navigation = mainColumns(static_cast<int>(state.range(0)));
    navigation->setStoredTranslation(-300);
    navigation->applyTranslation(0);
    for (auto _ : state) {
        navigation->applyTranslation(0); // a frame of a settled animation: nothing to do
        benchmark::DoNotOptimize(navigation->lastTranslation());
    }
}
BENCHMARK(BM_ColumnApplyUnchanged)->Arg(5);

using Title = tarvel::corekit::nav::CoreBarItem::Title;

// A list's title in a 400-point bar over a list with a large-title header, its caption set.
struct TitledList {
    TitledList() {
        controller->scrollView()->setFrame(tarvel::ui::Rect(0, 0, 400, 800));
        controller->scrollView()->setSpacingTop(Title::regularHeaderHeight());
        item->setAssociatedScrollView(controller->scrollView());
        item->container()->setFrame(tarvel::ui::Rect(0, 0, 400, 52 + Title::regularHeaderHeight()));
        item->labels()->setTitle("Articles");
        item->labels()->setCaption("12 unread");
    }
    std::shared_ptr<tarvel::corekit::tables::CoreScrollViewController> controller =
        std::make_shared<tarvel::corekit::tables::CoreScrollViewController>();
    std::shared_ptr<Title> item = Title::create("title.items", Title::SizeMode::regularWithCaption);
};

void BM_TitleSetTitle(benchmark::State& state) {
    TitledList list;
    int n = 0;
    for (auto _ : state) {
        // New texts every time, so both are measured.
        const std::string count = std::to_string(n++);
        list.item->labels()->setTitle("Articles " + count);
        list.item->labels()->setCaption(count + " unread");
        benchmark::DoNotOptimize(list.item->labels()->regularTextWidth());
    }
}
BENCHMARK(BM_TitleSetTitle);

void BM_TitleLayoutScroll(benchmark::State& state) {
    TitledList list;
    const auto& scrollView = list.controller->scrollView();
    const double top = scrollView->adjustedContentInset().top;
    int frame = 0;
    for (auto _ : state) {
        // A new scroll position every pass, through the header's collapse and back.
        const double visible = static_cast<double>(frame++ % 120);
        scrollView->setBounds(tarvel::ui::Rect(0, Title::regularHeaderHeight() - visible - top, 400, 800));
        list.item->labels()->layoutLabels();
        benchmark::DoNotOptimize(list.item->labels()->large->frame());
    }
}
BENCHMARK(BM_TitleLayoutScroll);

} // namespace

BENCHMARK_MAIN();
