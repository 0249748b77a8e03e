// The form's layout pass against its floor: laying out a form of 100 paragraph rows at three widths must cost
// within 1.5x of measuring the same 100 texts with Pango at the same widths, so the pass adds little beyond the
// text measuring it cannot avoid. The font change re-measures and lays out every row once.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "platform/testsupport/TestSupport.h"
#include "preferences/forms/FormView-Cell.h"
#include "preferences/forms/FormView.h"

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
    static const char* const kWords[] = {"articles", "older", "than", "the", "chosen", "age", "are", "removed",
                                         "unless", "starred", "Über", "café"};
    std::string text;
    for (int w = 0; w < 8 + (i * 7) % 30; ++w)
        text += std::string(kWords[(i * 5 + w) % 12]) + " ";
    return text + std::to_string(i);
}

std::shared_ptr<FormView> paragraphForm(int rows) {
    auto form = FormView::create(tarvel::ui::Rect(0, 0, 480, 800));
    for (int i = 0; i < rows; ++i)
        form->addCell(FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, "row", rowText(i),
                                                               corekit::TextAlignment::left, std::nullopt, false,
                                                               true));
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

} // namespace

BENCHMARK_MAIN();
