// The whole feed reading (XML events, the element rows, entry and feed completion) of a generated 1 MB document of
// 500 entries, beside the bare SAX pass over the same bytes with empty callbacks; the figure to read is the ratio.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/StringHelpers.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/xml/XMLParser.h"

namespace {

using namespace tarvel;

constexpr int kEntries = 500;
constexpr std::size_t kTargetSize = 1024 * 1024;
constexpr const char* kAddress = "https://bench.example/feed";

// Body text of one entry, sized so that 500 entries make about 1 MB.
std::string paragraphs(int index, std::size_t size) {
    std::string text;
    while (text.size() < size)
        text += "<p>Paragraph of entry " + std::to_string(index) +
                " with <a href=\"https://bench.example/link\">a link</a> &amp; some text.</p>";
    return text;
}

const std::string& rssDocument() {
    static const std::string document = [] {
        std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:media="http://search.yahoo.com/mrss/">
<channel><title>Bench</title><link>https://bench.example/</link><generator>bench</generator>
)";
        const std::size_t perEntry = kTargetSize / kEntries - 600;
        for (int i = 0; i < kEntries; ++i) {
            const auto n = std::to_string(i);
            xml += "<item><title>Entry " + n + " &amp; more</title><link>https://bench.example/" + n +
                   "</link><guid>https://bench.example/" + n +
                   "</guid><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate>"
                   "<dc:creator>Author " +
                   n + "</dc:creator><media:thumbnail url=\"https://bench.example/" + n + ".jpg\"/><description>" +
                   escapingHTML(paragraphs(i, perEntry / 4)) + "</description><content:encoded><![CDATA[" +
                   paragraphs(i, perEntry / 2) + "]]></content:encoded></item>\n";
        }
        return xml + "</channel></rss>\n";
    }();
    return document;
}

const std::string& atomDocument() {
    static const std::string document = [] {
        std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>Bench</title><link rel="alternate" href="https://bench.example/"/>
)";
        const std::size_t perEntry = kTargetSize / kEntries - 700;
        for (int i = 0; i < kEntries; ++i) {
            const auto n = std::to_string(i);
            xml += "<entry><id>tag:bench.example,2024:" + n + "</id><title type=\"html\">Entry " + n +
                   "</title><link rel=\"alternate\" href=\"https://bench.example/" + n +
                   "?a=1&amp;b=2\"/><updated>2024-03-01T10:00:00Z</updated><published>2024-03-01T09:00:00Z"
                   "</published><author><name>Author " +
                   n + "</name></author><summary type=\"html\">" + escapingHTML(paragraphs(i, perEntry / 4)) +
                   "</summary><content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">" +
                   paragraphs(i, perEntry / 2) + "</div></content></entry>\n";
        }
        return xml + "</feed>\n";
    }();
    return document;
}

void parseFeed(benchmark::State& state, const std::string& document) {
    const platform::HTTPURLResponse response{*platform::URL::make(kAddress), 200, {}};
    for (auto _ : state) {
        auto parser = CoreFeedParser::create(kAddress, std::nullopt, std::nullopt, "bench", "xml");
        parser->didReceive(document, response, std::nullopt);
        if (!parser->success() || !parser->feed().items || parser->feed().items->size() != kEntries)
            state.SkipWithError("the document did not parse");
        benchmark::DoNotOptimize(parser->feed().items->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_ParseRSS(benchmark::State& state) {
    parseFeed(state, rssDocument());
}
void BM_ParseAtom(benchmark::State& state) {
    parseFeed(state, atomDocument());
}

class EmptyDelegate final : public platform::XMLParserDelegate {};

void BM_LibxmlSAXOnly(benchmark::State& state) {
    const auto& document = rssDocument();
    EmptyDelegate delegate;
    for (auto _ : state) {
        platform::XMLParser parser(document);
        auto result = parser.parse(delegate);
        if (!result)
            state.SkipWithError("the document did not parse");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

} // namespace

BENCHMARK(BM_ParseRSS)->Name("BM_ParseRSS/1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAtom)->Name("BM_ParseAtom/1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlSAXOnly)->Name("BM_LibxmlSAXOnly/1MB")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
