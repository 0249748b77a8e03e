// The article sanitiser over the article HTML of the real feeds in the shared test documents, against the
// sanitiser it replaced (bench/BaselineSanitiser.cpp) over the same articles in the same run; and the whole article
// model of those articles, which is what a refresh pays per article.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BaselineSanitiser.h"
#include "bench/RealFeeds.h"
#include "platform/html/HTMLContent.h"
#include "platform/html/SafeMarkup.h"

namespace {

// Every entry's content and summary markup, as the feeds deliver it, from every feed document there.
const std::vector<std::string>& articles() {
    static const std::vector<std::string> found = [] {
        std::vector<std::string> markup;
        tarvel::bench_fixture::forEachRealEntry([&](const auto& entry) {
            for (const auto* html : {&entry.content_html, &entry.summary_html})
                if (*html && !(*html)->empty())
                    markup.push_back(**html);
        });
        return markup;
    }();
    return found;
}

template <typename Clean> void sanitise(benchmark::State& state, Clean clean) {
    const auto& all = articles();
    if (all.size() < 100) {
        state.SkipWithError("the shared feed documents are missing (../shared/testdata/feeds)");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& article : all)
        bytes += article.size();
    for (auto _ : state) {
        for (const auto& article : all)
            benchmark::DoNotOptimize(clean(article));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["articles"] = static_cast<double>(all.size());
}

void BM_SanitiseArticle(benchmark::State& state) {
    sanitise(state, [](const std::string& html) { return tarvel::removingActiveMarkup(html); });
    // How much of it the quick reading takes, by articles and by bytes: the rest pays for the parser.
    std::size_t taken = 0;
    std::size_t takenBytes = 0;
    std::size_t bytes = 0;
    for (const auto& article : articles()) {
        const bool quick = tarvel::removingActiveMarkupQuickly(article, false).has_value();
        taken += quick;
        takenBytes += quick ? article.size() : 0;
        bytes += article.size();
    }
    state.counters["quick"] =
        static_cast<double>(taken) / static_cast<double>(std::max<std::size_t>(articles().size(), 1));
    state.counters["quick_bytes"] =
        static_cast<double>(takenBytes) / static_cast<double>(std::max<std::size_t>(bytes, 1));
}
BENCHMARK(BM_SanitiseArticle)->Unit(benchmark::kMillisecond);

void BM_SanitiseArticle_Baseline(benchmark::State& state) {
    sanitise(state, [](const std::string& html) { return tarvel::bench_baseline::baselineRemovingActiveMarkup(html); });
}
BENCHMARK(BM_SanitiseArticle_Baseline)->Unit(benchmark::kMillisecond);

// The article model each stored article is built as: its parse, its images and its sanitising together.
void BM_SanitiseArticle_Model(benchmark::State& state) {
    sanitise(state, [](const std::string& html) {
        return tarvel::HTMLContent::create(html, std::string("https://example.com/posts/1.html"));
    });
}
BENCHMARK(BM_SanitiseArticle_Model)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
