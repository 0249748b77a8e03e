#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "services/greader/StreamContents.h"
#include "services/greader/StreamItemIds.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

// One article body of some 4 KB: paragraphs with links and entities, a list and two images, as feeds send them.
std::string articleBody(int index) {
    std::string body = "<div class=\"entry\"><img src=\"https://example.com/images/" + std::to_string(index) +
                       "/header.jpg\" width=\"800\" height=\"400\">";
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
        body += "<p>Paragraph " + std::to_string(paragraph) + " of article " + std::to_string(index) +
                ": the quick brown fox jumps over the lazy dog &amp; keeps going, while the text runs on "
                "<a href=\"https://example.com/posts/" +
                std::to_string(index) + "/" + std::to_string(paragraph) +
                "\">with a link</a>, some <em>emphasis</em>, and a few more words to make the line as long "
                "as a real one, with &ldquo;quotes&rdquo; and an ellipsis&hellip;</p>";
    }
    body += "<ul><li>one</li><li>two</li><li>three</li></ul><p><img src=\"/images/" + std::to_string(index) +
            "/inline.png\" alt=\"inline\"></p></div>";
    return body;
}

// "stream/items/contents" with `count` entries shaped as FreshRSS and Inoreader send them.
std::string contentsAnswer(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int index = 0; index < count; ++index) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", 0x662cd69e0d63eULL + static_cast<unsigned long long>(index));
        items.push_back({
            {"id", std::string("tag:google.com,2005:reader/item/") + hex},
            {"crawlTimeMsec", "1797484244424"},
            {"timestampUsec", std::to_string(1797484244424254LL + index)},
            {"published", 1496466347 + index},
            {"title", "Article " + std::to_string(index) + " &amp; more"},
            {"canonical", {{{"href", "https://example.com/posts/" + std::to_string(index)}}}},
            {"alternate", {{{"href", "https://example.com/posts/" + std::to_string(index)}, {"type", "text/html"}}}},
            {"categories", {"user/-/state/com.google/reading-list", "user/-/label/Blogs"}},
            {"origin",
             {{"streamId", "feed/" + std::to_string(index % 7)},
              {"title", "A Blog"},
              {"htmlUrl", "https://example.com/"}}},
            {"summary", {{"content", articleBody(index)}}},
            {"author", "Author " + std::to_string(index % 5)},
        });
    }
    return nlohmann::json{{"id", "user/-/state/com.google/reading-list"}, {"updated", 1797484246}, {"items", items}}
        .dump();
}

void BM_ReaderDecodeIds(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    nlohmann::json refs = nlohmann::json::array();
    for (int index = 0; index < count; ++index)
        refs.push_back({{"id", std::to_string(1797484244424254LL - index)}});
    const auto answer = nlohmann::json{{"itemRefs", refs}, {"continuation", "1797484244414254"}}.dump();
    for (auto _ : state) {
        auto page = services::greader::StreamItemIds::decode(answer);
        if (!page) {
            state.SkipWithError("the answer did not decode");
            break;
        }
        std::vector<std::string> ids;
        ids.reserve(page->itemRefs.size());
        for (auto& ref : page->itemRefs)
            ids.push_back(std::move(ref.id));
        std::unordered_set<std::string> set(ids.begin(), ids.end());
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ReaderDecodeIds)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReaderDecodeContents(benchmark::State& state) {
    const auto answer = contentsAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto contents = services::greader::StreamContents::decode(answer);
        if (!contents) {
            state.SkipWithError("the answer did not decode");
            break;
        }
        contents->setOptions(true, false);
        ServiceConnectorItems items(contents->items.begin(), contents->items.end());
        ServiceConnectorItems prepared;
        prepareItemsHTML(items, prepared);
        benchmark::DoNotOptimize(prepared);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ReaderDecodeContents)->Arg(100)->Unit(benchmark::kMillisecond);

// The same bodies and links through the preparation alone: what the articles cost without the answer.
void BM_Baseline_PrepareItemsHTML(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> bodies;
    for (int index = 0; index < count; ++index)
        bodies.push_back(articleBody(index));
    for (auto _ : state) {
        ServiceConnectorItems items;
        for (int index = 0; index < count; ++index) {
            auto record = std::make_shared<test::ItemRecord>(std::to_string(index));
            record->html = bodies[index];
            record->url = "https://example.com/posts/" + std::to_string(index);
            items.push_back(record);
        }
        ServiceConnectorItems prepared;
        prepareItemsHTML(items, prepared);
        benchmark::DoNotOptimize(prepared);
    }
    std::size_t bytes = 0;
    for (const auto& body : bodies)
        bytes += body.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Baseline_PrepareItemsHTML)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
