// Text utilities against plain baselines on the same input, so the ratios hold on any machine: dates against
// strptime of the same RFC 822 text, the decoders against one copy of the page. Pages of 1 MB and 4 MB show that
// the time grows linearly.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/text/ArbitraryDateParser.h"
#include "platform/text/HTMLEntities.h"

namespace {

const std::vector<std::string> kDates = {
    "Tue, 10 Jun 2003 04:00:00 GMT", "2003-06-10T04:00:00+02:00",
    "Wed, 9 Nov 2022 10:00:00  EST", "2020/1/10 14:03:00",
    "2019-12-31T23:59:59.250-05:00", "June 10th, 2003 10:30 p.m. EST",
};

void BM_DateParse(benchmark::State& state) {
    const auto& parser = tarvel::sharedDateParser();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.dateFromString(kDates[i++ % kDates.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DateParse)->Threads(1)->Threads(8);

// The C library on one fixed form: the floor for reading any date.
void BM_Baseline_Strptime(benchmark::State& state) {
    for (auto _ : state) {
        std::tm parts{};
        benchmark::DoNotOptimize(strptime(kDates[0].c_str(), "%a, %d %b %Y %H:%M:%S", &parts));
        benchmark::DoNotOptimize(timegm(&parts));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Baseline_Strptime)->Threads(1)->Threads(8);

// Article-like HTML: text, markup, named and numeric references, stray ampersands and comments.
std::string page(std::size_t megabytes) {
    const std::string chunk = "<p>Caf&eacute; &amp; bar &#8217;quoted&#x2019; AT&T <!-- note --> and &Afr; "
                              "<a href=\"/x?a=1&amp;b=2\">link</a> &hellip; text without references at all, "
                              "<!-- a longer comment\nover two lines --> Fish & Chips; &nbsp;end</p>\n";
    std::string text;
    text.reserve(megabytes << 20);
    while (text.size() < (megabytes << 20))
        text += chunk;
    return text;
}

void runOverPage(benchmark::State& state, std::size_t megabytes, std::string (*transform)(std::string_view)) {
    const auto text = page(megabytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(transform(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeEntities(benchmark::State& state, std::size_t megabytes) {
    runOverPage(state, megabytes, tarvel::decodingHTMLEntities);
}
BENCHMARK_CAPTURE(BM_DecodeEntities, 1MB, 1);
BENCHMARK_CAPTURE(BM_DecodeEntities, 4MB, 4);

void BM_RemoveComments(benchmark::State& state, std::size_t megabytes) {
    runOverPage(state, megabytes, tarvel::removingHTMLComments);
}
BENCHMARK_CAPTURE(BM_RemoveComments, 1MB, 1);
BENCHMARK_CAPTURE(BM_RemoveComments, 4MB, 4);

void BM_Baseline_CopyPage(benchmark::State& state, std::size_t megabytes) {
    const auto text = page(megabytes);
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Baseline_CopyPage, 1MB, 1);

} // namespace

BENCHMARK_MAIN();
