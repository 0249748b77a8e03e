// The article HTML model against a bare split of the same page into tags and text (one byte loop, two strings): the
// floor for any one-pass tag stripper. The 100 KB and 1 MB pages show that the parse grows linearly, and so does one
// image whose srcset lists 1,000 or 32,000 distinct candidates (a linear parse takes 32 times as long for the second).
#include <string>

#include <benchmark/benchmark.h>

#include "platform/html/HTMLContent.h"

namespace {

// An article as feeds deliver it: head, script, paragraphs with links and references, images with srcset, a
// tracking pixel, comments and some text beyond ASCII.
std::string article(std::size_t bytes) {
    const std::string head = "<html><head><title>T</title><script>var a = '<p>';</script>"
                             "<style>p { margin: 0 }</style></head><body class=\"post\">\n";
    const std::string chunk =
        "<h2>Caf\xC3\xA9 notes</h2><p>Some text &amp; more text, \xE2\x80\x9Cquoted\xE2\x80\x9D, with a "
        "<a href=\"https://example.com/a?b=1&amp;c=2\" title=\"link\">link</a> &hellip; and\n an ordinary "
        "sentence that runs on for a while so the page is mostly words.</p>\n<!-- a comment -->"
        "<figure><img src=\"/images/photo.jpg\" srcset=\"/images/photo.jpg 1x,/images/photo@2x.jpg 2x\" alt=\"A "
        "photo\"><figcaption>Caption</figcaption></figure><img src=\"https://feeds.feedburner.com/~r/x/~4/y\">"
        "<ul><li>one</li><li>two &lt;three&gt;</li></ul><p>Fish & Chips; \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5"
        "\xD1\x82 tail</p>\n";
    std::string page = head;
    page.reserve(bytes + chunk.size());
    while (page.size() < bytes)
        page += chunk;
    return page + "</body></html>";
}

void BM_HTMLContent(benchmark::State& state, std::size_t bytes) {
    const auto page = article(bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::HTMLContent::create(page, std::string("https://example.com/news/1.html")));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK_CAPTURE(BM_HTMLContent, 100KB, 100 << 10);
BENCHMARK_CAPTURE(BM_HTMLContent, 1MB, 1 << 20);

void BM_Baseline_SplitTags(benchmark::State& state, std::size_t bytes) {
    const auto page = article(bytes);
    for (auto _ : state) {
        std::string markup;
        std::string text;
        bool inTag = false;
        for (char c : page) {
            if (c == '<')
                inTag = true;
            (inTag ? markup : text).push_back(c);
            if (c == '>')
                inTag = false;
        }
        benchmark::DoNotOptimize(markup.data());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK_CAPTURE(BM_Baseline_SplitTags, 100KB, 100 << 10);
BENCHMARK_CAPTURE(BM_Baseline_SplitTags, 1MB, 1 << 20);

void BM_Srcset(benchmark::State& state) {
    const auto candidates = static_cast<std::size_t>(state.range(0));
    std::string page = "<p>One image.</p><img srcset=\"";
    for (std::size_t k = 0; k < candidates; ++k)
        page += "https://example.com/images/" + std::to_string(k) + ".jpg " + std::to_string(k + 1) + "w, ";
    page += "\"><p>End.</p>";
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::HTMLContent::create(page, std::string("https://example.com/news/1.html")));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Srcset)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace
