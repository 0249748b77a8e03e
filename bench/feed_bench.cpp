// The whole feed reading (XML events, the element rows, entry and feed completion) of a generated 1 MB document of
// 500 entries, beside the bare SAX pass over the same bytes with empty callbacks; the figure to read is the ratio.
// Hostile shapes of 50 MB (the fetch cap) beside it: empty JSON Feed items, nested brackets, bare RSS items, and one
// element with 300,000 attributes; their time per byte reads against the 1 MB feed's, and each reports the peak
// resident size of a child process that reads it once (the document's own 50 MB included).
// And an OPML import of 2,000 feeds (half of them in 20 folders) into a new local account, in its one transaction,
// beside adding the same 2,000 feeds with their rows in one transaction without any lookup. Reading an OPML list of
// 100,000 skipped addresses beside one of as many feeds, and the whole import of the skipped one.
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/OPMLImporter_Parser.h"
#include "feeds/ServiceLocal.h"
#include "feeds/StringHelpers.h"
#include "feeds/testsupport/LocalConnectors.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/xml/XMLParser.h"
#include "store/Feed.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace {

using namespace tarvel;

// Both generators and the count check in parseFeed use this number. The per-entry subtractions are
// unsigned, so it must stay at 1497 or below: 1048576 / 1498 is 699, and taking 700 from that
// would wrap to a huge size.
constexpr int kEntries = 500;
constexpr std::size_t kTargetSize = 1024 * 1024;
constexpr const char* kAddress = "https://bench.example/feed";

// Body text of one entry, sized so that 500 entries make about 1 MB.
std::string paragraphs(int index, std::size_t size) {
    // The text must stay well-formed XML with no "]]>" in it, because rssDocument puts it raw into
    // a CDATA section and atomDocument pastes it as live child elements. An unclosed tag or a
    // named entity such as nbsp would break the Atom document.
    std::string text;
    // Only whole paragraphs are added, so the result reaches the size and may pass it by less than
    // one paragraph; size 0 gives an empty string. A paragraph is 97 to 99 bytes here, so a
    // request for 748 bytes gives 8 of them.
    while (text.size() < size)
        text += "<p>Paragraph of entry " + std::to_string(index) +
                " with <a href=\"https://bench.example/link\">a link</a> &amp; some text.</p>";
    return text;
}

// Built on the first call and kept for the process, so BM_ParseRSS and BM_LibxmlSAXOnly read the
// very same bytes. Both fetch it before their timed loop, which keeps the building off the clock.
const std::string& rssDocument() {
    static const std::string document = [] {
        std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:media="http://search.yahoo.com/mrss/">
<channel><title>Bench</title><link>https://bench.example/</link><generator>bench</generator>
)";
        // The 600 bytes stand for the markup around the bodies: 2097 - 600 = 1497, of which a
        // quarter (374) is asked for the description and half (748) for the content. The rest is
        // taken up by escaping and by rounding up to whole paragraphs.
        const std::size_t perEntry = kTargetSize / kEntries - 600;
        for (int i = 0; i < kEntries; ++i) {
            const auto n = std::to_string(i);
            // The two bodies reach the parser in different forms: the description as escaped
            // markup, the content as one CDATA section.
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
        // Atom's markup is longer, so 700 bytes are set aside: 2097 - 700 = 1397, giving requests
        // of 349 and 698 bytes. Rounded up, these are still 4 and 8 paragraphs, as in the RSS
        // document.
        const std::size_t perEntry = kTargetSize / kEntries - 700;
        for (int i = 0; i < kEntries; ++i) {
            const auto n = std::to_string(i);
            // The summary is escaped text, but the xhtml content is real elements, so each
            // paragraph and link in it raises XML events of its own. The RSS document has no such
            // nested markup.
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

// Times the full parse for either format. The result lives inside the loop body, so freeing the
// parsed items counts toward each iteration as well.
void parseFeed(benchmark::State& state, const std::string& document) {
    const std::string address = kAddress;
    for (auto _ : state) {
        auto parsed = CoreFeedParser::parseDocument(document, address, {});
        // A reading that fails or loses items would look fast, so the run is reported as an error
        // unless all 500 items came out.
        if (!parsed || !parsed->feed.items || parsed->feed.items->size() != kEntries) {
            state.SkipWithError("the document did not parse");
            return;
        }
        benchmark::DoNotOptimize(parsed->feed.items->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_ParseRSS(benchmark::State& state) {
    parseFeed(state, rssDocument());
}
void BM_ParseAtom(benchmark::State& state) {
    parseFeed(state, atomDocument());
}

constexpr std::size_t kHostileSize = 50u << 20;

// Repeats the unit between head and tail, and the result stays just under kHostileSize. With the
// empty JSON items (head 12 bytes, unit 3, tail 2) it ends at 52,428,797 bytes, 3 short of the
// limit. The reserve at the start therefore covers every append.
std::string repeatedUpTo(std::string head, std::string_view unit, std::string_view tail) {
    head.reserve(kHostileSize);
    while (head.size() + unit.size() + tail.size() < kHostileSize)
        head += unit;
    return head += tail;
}

// The head holds the first item without a comma, so each repeated unit can begin with one and the
// JSON stays valid. This makes about 17.5 million items.
std::string emptyJSONItems() {
    return repeatedUpTo(R"({"items":[{})", ",{}", "]}");
}
// No bracket is ever closed, so the nesting is as deep as the document is long and the text is not
// valid JSON.
std::string nestedBrackets() {
    return std::string(kHostileSize, '[');
}
// About 1.9 million items, all with the same guid, so duplicates are part of the load.
std::string bareRSSItems() {
    return repeatedUpTo("<rss version=\"2.0\"><channel><title>T</title>", "<item><guid>1</guid></item>",
                        "</channel></rss>");
}
// The names a0 to a299999 must differ, since XML forbids a repeated attribute in one element. The
// document is only about 3.5 MB, so compare it by bytes per second and not by time.
std::string manyAttributes() {
    std::string document = "<rss version=\"2.0\"><channel><item";
    for (int i = 0; i < 300'000; ++i)
        document += " a" + std::to_string(i) + "=\"v\"";
    return document + "/></channel></rss>";
}

// A 42 MB feed whose 40 MB comment once paid for a 390 MB description of expanded entities.
std::string entityPaidByComment() {
    // Each three-byte reference below stands for these 1000 characters. The roughly 2 MB of
    // references hold nearly 700,000 of them, about 700 MB if every one were expanded.
    std::string document = "<!DOCTYPE rss [<!ENTITY e \"" + std::string(1000, 'x') +
                           "\">]><rss version=\"2.0\"><channel><title>T</title><!--";
    // The comment adds to the document's size without adding any text. Dots are used because XML
    // does not allow two hyphens in a row inside a comment.
    document.append(40u << 20, '.');
    document += "--><item><guid>1</guid><description>";
    document.reserve(document.size() + (2u << 20));
    // The 64 bytes left over hold the closing tags, 37 bytes long, so the document ends below 42
    // MB.
    while (document.size() < (42u << 20) - 64)
        document += "&e;";
    return document += "</description></item></channel></rss>";
}
// 10,000 items, then one past the cap with 24.7 MB of numbers in its links.
std::string numbersPastTheItemCap() {
    std::string document = R"({"items":[)";
    for (int i = 0; i < 10'000; ++i)
        document += R"({"id":")" + std::to_string(i) + R"(","date_published":"2020-01-01T00:00:00Z"},)";
    // The extra item is dated later than all 10,000 before it, and its links are bare numbers
    // instead of objects.
    document += R"({"id":"new","date_published":"2025-01-01T00:00:00Z","links":[)";
    // Measured after the item's opening text, so the 24.7 MB are numbers alone: 12,350,000 times
    // "1,". The closing "1" then keeps the array free of a trailing comma.
    const std::size_t end = document.size() + 24'700'000;
    while (document.size() < end)
        document += "1,";
    return document += "1]}]}";
}

// The peak resident megabytes of a child that reads the document once, from the kernel's account of it.
double childPeakMegabytes(const std::string& document, CoreFeedParser::DocumentKind kind) {
    // A child has a peak of its own, so a high mark left by earlier benchmarks in this process
    // does not show. Pages it inherits at the fork, the document among them, do count.
    const pid_t child = ::fork();
    // The child leaves through _exit on both paths, so it runs no exit handlers or static
    // destructors and does not flush the benchmark output it inherited a second time.
    if (child == 0) {
        (void)CoreFeedParser::parseDocument(document, kAddress, {}, kind);
        // The kernel gives the figure in kB after the six characters of "VmHWM:", so 204800 kB
        // becomes 200. An exit status holds only 8 bits, hence the limit of 250; 255 means the
        // line was not found.
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmHWM:"))
                ::_exit(static_cast<int>(std::min<long>(std::stol(line.substr(6)) / 1024, 250)));
        ::_exit(255);
    }
    int status = 0;
    // The answer is -1 when the fork or the wait fails, or when a signal ended the child, as a
    // stack overflow would.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status); // megabytes, 250 meaning 250 or more
}

// Takes the generator and not the document, so a 50 MB text exists only while its own benchmark
// runs.
void BM_ParseHostile(benchmark::State& state, std::string (*make)(), CoreFeedParser::DocumentKind kind) {
    const std::string document = make();
    // Runs before the loop, so the fork and the child's parse stay out of the timing.
    state.counters["peak_rss_mb"] = childPeakMegabytes(document, kind);
    for (auto _ : state) {
        // The result is not checked, because a document such as the unclosed brackets has no valid
        // reading. What counts is the time until the parser answers, whether with a feed or a
        // refusal.
        auto parsed = CoreFeedParser::parseDocument(document, kAddress, {}, kind);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

// Overrides nothing, so each event ends in the base class's own callback.
class EmptyDelegate final : public platform::XMLParserDelegate {};

void BM_LibxmlSAXOnly(benchmark::State& state) {
    const auto& document = rssDocument();
    EmptyDelegate delegate;
    for (auto _ : state) {
        // A new parser for each pass, so its setup is part of the baseline figure.
        platform::XMLParser parser(document);
        auto result = parser.parse(delegate);
        if (!result)
            state.SkipWithError("the document did not parse");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

// The local account whose run after the import ends at once: the benchmark measures the import, not the fetch.
class ImportOnlyLocal final : public ServiceLocal {
public:
    using ServiceLocal::ServiceLocal;
    void syncContent() override { syncDidFinish(true, std::nullopt); }
};

constexpr int kOutlines = 100'000;

// An OPML list of 100,000 outlines, each a distinct address: web ones, or script ones the import skips.
std::string outlines(bool skipped) {
    std::string xml = "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>\n";
    for (int outline = 0; outline < kOutlines; ++outline)
        xml += std::string("<outline text=\"F\" xmlUrl=\"") +
               (skipped ? "javascript:alert(" : "https://bench.example/") + std::to_string(outline) +
               (skipped ? ")\"/>\n" : "/feed\"/>\n");
    return xml + "</body></opml>\n";
}

// Reading a list of skipped addresses costs what reading as many feeds does: the figure to read is the ratio.
void BM_ParseOPML(benchmark::State& state, bool skipped) {
    const auto document = outlines(skipped);
    for (auto _ : state) {
        OPMLImporter::Parser parser(document);
        const auto read = skipped ? parser.skipped().size() : parser.feeds().size();
        // All 100,000 must be in the list that was asked for, so both variants are compared over
        // the same number of entries.
        if (!parser.success() || read != static_cast<std::size_t>(kOutlines))
            state.SkipWithError("the list did not read");
        benchmark::DoNotOptimize(parser);
    }
}

// The whole import of 100,000 skipped addresses, up to its alert; it stores nothing.
void BM_ImportOPMLSkipped(benchmark::State& state) {
    // Declared first so that it is destroyed last, after the connector that works on it.
    test::TempStore store;
    test::useLocalConnectors<ImportOnlyLocal>();
    const auto document = outlines(true);
    test::addAccount("Local", "skipped");
    // Needs the account added just above, since it is looked up by its id and dereferenced at
    // once. One account serves all iterations because the import stores nothing.
    auto connector = userConnector(*Store::realm()->object<User>("Local/skipped"));
    for (auto _ : state) {
        std::atomic<bool> done = false;
        std::size_t alertSize = 0;
        connector->importOPML(document, [&](Result<> imported) {
            // Here the import is expected to end in an error whose message names what was skipped;
            // success leaves the size at 0 and fails the check below. The size is written before
            // done, so whoever sees done set also sees the size.
            alertSize = imported ? 0 : imported.error().message.size();
            done = true;
        });
        if (!test::runMainUntil([&] { return done.load(); }, std::chrono::seconds(120)) || alertSize == 0) {
            state.SkipWithError("the import did not report what it skipped");
            break;
        }
        state.counters["alert_bytes"] = static_cast<double>(alertSize);
    }
    // Pending runs are settled before the environment is replaced, because the benchmarks that
    // follow share this process.
    test::settleRuns();
    SyncEnvironment::install({});
}

// Half the feeds must divide evenly among the folders, as 1000 / 20 = 50 does. A remainder would
// be missing from the document, and the count check in BM_ImportOPML would fail.
constexpr int kImportedFeeds = 2000;
constexpr int kFolders = 20;

// Feeds 0 to 999 outside folders, the others 50 to a folder.
const std::string& opmlDocument() {
    static const std::string document = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>Bench"
                          "</title></head><body>\n";
        auto outline = [&](int feed) {
            const auto n = std::to_string(feed);
            for (const auto& piece :
                 {std::string("<outline type=\"rss\" text=\"Feed "), n,
                  std::string("\" htmlUrl=\"https://bench.example/"), n,
                  std::string("/\" xmlUrl=\"https://bench.example/"), n, std::string("/feed\"/>\n")})
                xml += piece;
        };
        for (int feed = 0; feed < kImportedFeeds / 2; ++feed)
            outline(feed);
        const int perFolder = kImportedFeeds / 2 / kFolders;
        for (int folder = 0; folder < kFolders; ++folder) {
            xml += "<outline text=\"Folder " + std::to_string(folder) + "\">\n";
            // Numbering goes on from the feeds outside folders, so no address repeats: feed 7 of
            // folder 3 is 1000 + 3 * 50 + 7 = 1157, and the last one is 1999.
            for (int feed = 0; feed < perFolder; ++feed)
                outline(kImportedFeeds / 2 + folder * perFolder + feed);
            xml += "</outline>\n";
        }
        return xml + "</body></opml>\n";
    }();
    return document;
}

// Counts one account's feeds only, since the store still holds those of the earlier rounds.
std::size_t feedCount(const std::string& userId) {
    return Store::realm()
        ->query<Feed>()
        .filter(platform::Field(Feed::Properties::user, User::Properties::id) == userId)
        .count();
}

void BM_ImportOPML(benchmark::State& state) {
    test::TempStore store;
    test::useLocalConnectors<ImportOnlyLocal>();
    const auto& document = opmlDocument();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round imports into an account of its own ("Local/import1", "Local/import2"), so
        // every feed is new and no round finds the rows of the last one.
        const auto extId = "import" + std::to_string(++round);
        test::addAccount("Local", extId);
        auto connector = userConnector(*Store::realm()->object<User>("Local/" + extId));
        std::atomic<bool> done = false, success = false;
        state.ResumeTiming();
        connector->importOPML(document, [&](Result<> imported) {
            // Stored before done, so the check after the wait never reads an outcome that is not
            // yet set.
            success = imported.has_value();
            done = true;
        });
        if (!test::runMainUntil([&] { return done.load(); }, std::chrono::seconds(120)) || !success) {
            state.SkipWithError("the import did not end with success");
            break;
        }
        // Settling the run that follows the import and counting the stored feeds are checks, not
        // import work, so they stay off the clock.
        state.PauseTiming();
        test::settleRuns();
        if (feedCount("Local/" + extId) != static_cast<std::size_t>(kImportedFeeds))
            state.SkipWithError("the import did not store every feed");
        // The clock must be running again here: the next round begins by pausing it, and the end
        // of the loop stops it.
        state.ResumeTiming();
    }
    SyncEnvironment::install({});
}

void BM_Baseline_AddFeeds(benchmark::State& state) {
    test::TempStore store;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto extId = "add" + std::to_string(++round);
        test::addAccount("Local", extId);
        state.ResumeTiming();
        // All 2,000 feeds and their rows go into one write, to match the import's single
        // transaction.
        test::writeAndWait([&](platform::Database& database) {
            // The user is fetched through the database of this write, the same one the new objects
            // are added to.
            auto user = database.object<User>("Local/" + extId);
            for (int feed = 0; feed < kImportedFeeds; ++feed) {
                auto object = std::make_shared<Feed>();
                const auto key = "bench.example/" + std::to_string(feed) + "/feed";
                object->setUser(user);
                object->setExtId(key);
                object->setId(Streamable::identifier(user->id(), "Feed", key));
                object->setUrl("https://" + key);
                auto row = Stream::make(user, object);
                row->setTitle("Feed");
                row->setListed(true);
                // The feed goes in before its row, and the row is not tried if the feed was
                // refused.
                if (!database.add(object) || !database.add(row))
                    state.SkipWithError("a feed could not be added");
            }
        });
    }
}

} // namespace

// Measured in real time, because the main thread waits for the import's completion and its CPU
// time alone would leave out work done on other threads.
BENCHMARK(BM_ImportOPML)->Name("BM_ImportOPML/2000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_AddFeeds)->Name("BM_Baseline_AddFeeds/2000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseRSS)->Name("BM_ParseRSS/1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAtom)->Name("BM_ParseAtom/1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlSAXOnly)->Name("BM_LibxmlSAXOnly/1MB")->Unit(benchmark::kMillisecond);
// The generator and the document kind are passed on after the state, and the label becomes part of
// the benchmark's name. Naming the kind keeps the child's reading and the timed one on the same
// parser.
BENCHMARK_CAPTURE(BM_ParseHostile, EmptyJSONItems50MB, emptyJSONItems, CoreFeedParser::DocumentKind::json)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseHostile, NestedBrackets50MB, nestedBrackets, CoreFeedParser::DocumentKind::json)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseHostile, BareRSSItems50MB, bareRSSItems, CoreFeedParser::DocumentKind::xml)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseHostile, Attributes300000, manyAttributes, CoreFeedParser::DocumentKind::xml)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ParseHostile, EntityPaidByComment42MB, entityPaidByComment, CoreFeedParser::DocumentKind::xml)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseHostile, NumbersPastTheItemCap, numbersPastTheItemCap, CoreFeedParser::DocumentKind::json)
    ->Unit(benchmark::kMillisecond);
// The flag picks both the list to generate and the result to count, so this line and the next form
// the pair whose ratio is read.
BENCHMARK_CAPTURE(BM_ParseOPML, Skipped100000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseOPML, Baseline_Feeds100000, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOPMLSkipped)->Name("BM_ImportOPMLSkipped/100000")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
