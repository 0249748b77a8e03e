// Feeds whose every element carries quoted attributes, through the whole feed reading: an RSS document of one
// enclosure per item (about 10 MB) with no "&" anywhere, beside the same with one "&amp;" per item, where the
// figure to read is the ratio (the pre-scan's work must not depend on where the next "&" of the document is); and
// 1,000 Atom entries of 150 links and 200 categories each (about 17 MB), whose time reads against the MB/s of the
// other two.
#include <string>

#include <benchmark/benchmark.h>

#include "feeds/CoreFeedParser.h"

namespace {

using namespace tarvel;

constexpr const char* kAddress = "https://bench.example/feed";
constexpr int kEnclosureItems = 50'000;

std::string enclosureFeed(bool ampersands) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Bench</title>"
                      "<link>https://bench.example/</link>\n";
    for (int i = 0; i < kEnclosureItems; ++i) {
        const auto n = std::to_string(i);
        xml += "<item><title>Episode " + n + "</title><guid isPermaLink=\"false\">episode-" + n +
               "</guid><enclosure url=\"https://media.bench.example/episodes/" + n + ".mp3" +
               (ampersands ? "?from=feed&amp;n=" + n : "?from=feed-n-" + n) +
               "\" length=\"48213517\" type=\"audio/mpeg\"/></item>\n";
    }
    return xml + "</channel></rss>\n";
}

std::string atomFeed(int entries, int links, int categories) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                      "<title>Bench</title><id>urn:bench</id>\n";
    for (int i = 0; i < entries; ++i) {
        const auto n = std::to_string(i);
        xml +=
            "<entry><id>urn:bench:" + n + "</id><title>Entry " + n + "</title><updated>2026-01-01T00:00:00Z</updated>";
        for (int k = 0; k < links; ++k)
            xml += "<link rel=\"related\" href=\"https://bench.example/" + n + "/" + std::to_string(k) + "\"/>";
        for (int k = 0; k < categories; ++k)
            xml += "<category term=\"topic-" + std::to_string(k) + "\" label=\"Topic " + std::to_string(k) + "\"/>";
        xml += "</entry>\n";
    }
    return xml + "</feed>\n";
}

void BM_ParseAttributeHeavy(benchmark::State& state, const std::string& document) {
    for (auto _ : state) {
        auto parsed = CoreFeedParser::parseDocument(document, kAddress, {}, CoreFeedParser::DocumentKind::xml);
        if (!parsed)
            state.SkipWithError(parsed.error().message.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["document_mb"] = static_cast<double>(document.size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

const std::string kNoAmpersand = enclosureFeed(false);
const std::string kOneAmpersandAnItem = enclosureFeed(true);
const std::string kAtomEntries = atomFeed(1000, 150, 200);

} // namespace

BENCHMARK_CAPTURE(BM_ParseAttributeHeavy, noamp, kNoAmpersand)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAttributeHeavy, amp, kOneAmpersandAnItem)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAttributeHeavy, atom1000x350, kAtomEntries)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
