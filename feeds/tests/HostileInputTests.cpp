#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/tests/ParseDocument.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URLError.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/xml/XMLParser.h"
#include "sync/Read.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// A size of this process from the kernel's own account: "VmHWM" the peak resident size since the last reset,
// "VmRSS" the resident size now.
std::size_t residentBytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

// The peak resident size is reset to the resident size now, so that the next peak counts only what follows: the
// test program's own libraries under the sanitizers take a few hundred megabytes before any input is read.
std::size_t resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return residentBytes("VmRSS");
}

// The outcome of one GET on the plain session, with a deadline.
std::optional<Error> errorOfGet(const std::string& address) {
    auto promise = std::make_shared<std::promise<std::optional<Error>>>();
    auto future = promise->get_future();
    auto url = Read::url(address);
    EXPECT_TRUE(url) << address;
    if (!url)
        return std::nullopt;
    Read::get(platform::URLRequest(std::move(*url)), std::nullopt,
              [promise](auto, auto, std::optional<Error> error) { promise->set_value(std::move(error)); });
    if (future.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "no completion before the deadline";
        return std::nullopt;
    }
    return future.get();
}

// `decoded` zero bytes as gzip, compressed a megabyte at a time.
std::string gzipOfZeros(std::size_t decoded) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (std::size_t done = 0; done < decoded; done += zeros.size()) {
        const bool last = done + zeros.size() >= decoded;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

std::string rssWithItems(const std::vector<std::string>& items) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>T</title>";
    for (const auto& item : items)
        document += "<item>" + item + "</item>";
    return document + "</channel></rss>";
}

void expectXMLError(std::string_view document, std::string_view part) {
    const auto parsed = test::parseDocument(document, CoreFeedParser::DocumentKind::xml);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().domain, platform::kXMLErrorDomain) << parsed.error().message;
    EXPECT_NE(parsed.error().message.find(part), std::string::npos) << parsed.error().message;
}

// Each input of a hostile document or server ends in a clear error or a bounded result. The documents are made
// here, a step at a time, never stored.
TEST(HostileInput, EveryOutsideInputEndsInAnErrorOrABoundedResult) {
    struct HostileCase {
        const char* input;
        std::function<void()> check;
    };
    const HostileCase cases[] = {
        {"an internal entity of 100,000 bytes used 30,000 times in a title",
         [] {
             std::string document = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY big \"" +
                                    std::string(100'000, 'x') + "\">]><rss><channel><title>";
             for (int i = 0; i < 30'000; ++i)
                 document += "&big;";
             document += "</title></channel></rss>";
             const auto before = resetPeakResident();
             expectXMLError(document, "the document expands entities past");
             EXPECT_LT(residentBytes("VmHWM") - before, 128u << 20) << "3 GB if the entity were expanded";
         }},
        {"an endless body through the plain session",
         [] {
             test::FakeServer server;
             server.respond("GET", "/endless", {.chunks = {std::string(64 << 10, 'x')}, .endless = true});
             const auto error = errorOfGet(server.url("/endless"));
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, static_cast<int>(platform::URLErrorCode::dataLengthExceedsMaximum));
             EXPECT_EQ(error->message, "The server's answer was too large.");
         }},
        {"a gzip bomb through the plain session",
         [] {
             test::FakeServer server;
             server.respond("GET", "/bomb",
                            {.body = gzipOfZeros(256u << 20),
                             .contentType = "application/octet-stream",
                             .headers = {{"Content-Encoding", "gzip"}}});
             const auto error = errorOfGet(server.url("/bomb"));
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, static_cast<int>(platform::URLErrorCode::dataLengthExceedsMaximum));
         }},
        {"an image whose srcset lists 32,000 distinct candidates",
         [] {
             std::string page = "<img srcset=\"";
             for (int k = 0; k < 32'000; ++k)
                 page += "https://c/" + std::to_string(k) + ".jpg " + std::to_string(k + 1) + "w, ";
             page += "\">";
             const auto images = HTMLContent::create(page)->images();
             ASSERT_EQ(images.size(), 1u);
             EXPECT_EQ(images[0].sources.size(), HTMLContent::Image::kMaximumSources);
         }},
        {"documents that fail as XML report their XML error",
         [] {
             std::string deep = "<rss>";
             for (int i = 0; i < 1000; ++i)
                 deep += "<a>";
             expectXMLError("<!DOCTYPE rss [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><rss>&a;</rss>", "loop");
             expectXMLError(deep, "depth");
         }},
        {"documents that parse but are no feed",
         [] {
             const std::string pages[] = {
                 "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Home</title>"
                 "</head><body><p>Hello</p></body></html>",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchKey</Code><Message>The specified "
                 "key does not exist.</Message><Key>feed.xml</Key></Error>",
             };
             for (const auto& page : pages) {
                 for (const auto kind : {CoreFeedParser::DocumentKind::xml, CoreFeedParser::DocumentKind::json}) {
                     const auto parsed = test::parseDocument(page, kind);
                     ASSERT_FALSE(parsed);
                     EXPECT_EQ(parsed.error().message,
                               std::string("The document at ") + test::kFeedAddress + " is not a feed.");
                 }
             }
         }},
        {"legacy bytes: undeclared, and declared UTF-8 more than 64 times",
         [] {
             const auto undeclared = test::parseDocument("<rss version=\"2.0\"><channel><title>A\x81"
                                                         "B</title><item><guid>1</guid><title>Caf\xe9</title></item>"
                                                         "</channel></rss>");
             ASSERT_TRUE(undeclared) << undeclared.error().message;
             EXPECT_EQ(undeclared->feed.title_html, "A\xc2\x81"
                                                    "B");
             EXPECT_EQ(undeclared->feed.items->front().title_html, "Caf\xc3\xa9");
             std::vector<std::string> items;
             for (int i = 0; i < 200; ++i)
                 items.push_back("<guid>" + std::to_string(i) + "</guid><title>Caf\xe9</title>");
             const auto mislabelled = test::parseDocument(rssWithItems(items));
             ASSERT_TRUE(mislabelled) << mislabelled.error().message;
             ASSERT_EQ(mislabelled->feed.items->size(), 200u);
             EXPECT_EQ(mislabelled->feed.items->back().title_html, "Caf\xc3\xa9");
         }},
        {"a bare ampersand in a link and a title",
         [] {
             const auto parsed =
                 test::parseDocument(rssWithItems({"<title>Q&A</title><link>http://example/?a=1&b=2</link>"}));
             ASSERT_TRUE(parsed) << parsed.error().message;
             ASSERT_EQ(parsed->feed.items->size(), 1u);
             EXPECT_EQ(parsed->feed.items->front().url, "http://example/?a=1&b=2");
             EXPECT_EQ(parsed->feed.items->front().title_html, "Q&A");
         }},
        {"a JSON Feed with values of the wrong type",
         [] {
             const auto parsed = test::parseDocument(
                 R"({"author": "Jane", "items": [{"id": 1}, {"id": {}}, {"id": "3", "timestamp": 1e400}]})",
                 CoreFeedParser::DocumentKind::json);
             ASSERT_TRUE(parsed) << parsed.error().message;
             ASSERT_EQ(parsed->feed.items->size(), 2u);
             EXPECT_EQ(parsed->feed.items->front().id, "1");
             EXPECT_EQ(parsed->feed.items->back().id, "3");
             EXPECT_EQ(parsed->feed.author->name, "Jane");
         }},
        {"20,000 entries written oldest first, in RSS and in a JSON Feed",
         [] {
             // One a minute from 2020-01-01T00:00:00Z on; the newest 10,000 are the second half.
             const auto date = [](std::size_t i) {
                 char text[64];
                 std::snprintf(text, sizeof text, "2020-01-%02zuT%02zu:%02zu:00Z", 1 + i / 1440, i / 60 % 24, i % 60);
                 return std::string(text);
             };
             const std::size_t count = 2 * CoreParser::Feed::kMaximumEntries;
             std::vector<std::string> items;
             std::string json = R"({"items":[)";
             for (std::size_t i = 0; i < count; ++i) {
                 items.push_back("<guid>" + std::to_string(i) + "</guid><pubDate>" + date(i) + "</pubDate>");
                 json += R"({"id":")" + std::to_string(i) + R"(","date_published":")" + date(i) + "\"},";
             }
             json.back() = ']';
             for (const auto& [kind, document] : {std::pair{CoreFeedParser::DocumentKind::xml, rssWithItems(items)},
                                                  {CoreFeedParser::DocumentKind::json, json + "}"}}) {
                 const auto parsed = test::parseDocument(document, kind);
                 ASSERT_TRUE(parsed) << parsed.error().message;
                 const auto& kept = *parsed->feed.items;
                 ASSERT_EQ(kept.size(), CoreParser::Feed::kMaximumEntries);
                 for (std::size_t k = 0; k < kept.size(); k += 999)
                     EXPECT_EQ(kept[k].id, std::to_string(CoreParser::Feed::kMaximumEntries + k))
                         << "in document order";
                 EXPECT_EQ(kept.back().id, std::to_string(count - 1));
             }
         }},
        {"more entries than a document may give",
         [] {
             std::vector<std::string> items;
             for (std::size_t i = 0; i < CoreParser::Feed::kMaximumEntries + 100; ++i)
                 items.push_back("<guid>" + std::to_string(i) + "</guid>");
             const auto rss = test::parseDocument(rssWithItems(items));
             ASSERT_TRUE(rss) << rss.error().message;
             EXPECT_EQ(rss->feed.items->size(), CoreParser::Feed::kMaximumEntries);
             EXPECT_EQ(rss->feed.items->front().id, "0") << "the first, newest by the feed's own order, stay";
             std::string json = R"({"items":[)";
             for (std::size_t i = 0; i < 100'000; ++i)
                 json += "{},";
             json.back() = ']';
             const auto jsonFeed = test::parseDocument(json + "}", CoreFeedParser::DocumentKind::json);
             ASSERT_TRUE(jsonFeed) << jsonFeed.error().message;
             EXPECT_EQ(jsonFeed->feed.items->size(), CoreParser::Feed::kMaximumEntries);
             const auto brackets = test::parseDocument(std::string(1 << 20, '['), CoreFeedParser::DocumentKind::json);
             ASSERT_FALSE(brackets);
             EXPECT_NE(brackets.error().message.find("deeper than 256"), std::string::npos) << brackets.error().message;
         }},
        {"one invalid byte in a title of a feed declared UTF-8",
         [] {
             const auto parsed = test::parseDocument(
                 rssWithItems({"<guid>1</guid><title>One</title>", "<guid>2</guid><title>Tw\xffo</title>",
                               "<guid>3</guid><title>Thr\xc3\xa9\x65</title>"}));
             ASSERT_TRUE(parsed) << parsed.error().message;
             ASSERT_TRUE(parsed->feed.items);
             ASSERT_EQ(parsed->feed.items->size(), 3u);
             EXPECT_EQ((*parsed->feed.items)[1].title_html, "Tw\xef\xbf\xbdo");
             EXPECT_EQ((*parsed->feed.items)[2].title_html, "Thr\xc3\xa9"
                                                            "e");
         }},
        {"a description of 20 MB as text and as CDATA",
         [] {
             const std::string words(20u << 20, 'w');
             const auto asText = test::parseDocument(
                 rssWithItems({"<guid>1</guid><description>&lt;p&gt;" + words + "&lt;/p&gt;</description>"}));
             const auto asCDATA = test::parseDocument(
                 rssWithItems({"<guid>1</guid><description><![CDATA[<p>" + words + "</p>]]></description>"}));
             ASSERT_TRUE(asText) << asText.error().message;
             ASSERT_TRUE(asCDATA) << asCDATA.error().message;
             ASSERT_TRUE(asText->feed.items && asCDATA->feed.items);
             ASSERT_EQ(asText->feed.items->size(), 1u);
             ASSERT_EQ(asCDATA->feed.items->size(), 1u);
             EXPECT_EQ((*asText->feed.items)[0].summary_html, "<p>" + words + "</p>");
             EXPECT_EQ(asText->feed.encode(), asCDATA->feed.encode());
         }},
        {"gzip followed by garbage",
         [] {
             test::FakeServer server;
             server.respond("GET", "/damaged",
                            {.body = gzipOfZeros(1 << 20) + "garbage after the stream",
                             .contentType = "application/rss+xml",
                             .headers = {{"Content-Encoding", "gzip"}}});
             const auto error = errorOfGet(server.url("/damaged"));
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, static_cast<int>(platform::URLErrorCode::cannotDecodeContentData)) << error->detail;
             EXPECT_EQ(error->message, "the server's compressed answer is damaged");
         }},
        {"a compression no reader here knows",
         [] {
             test::FakeServer server;
             server.respond("GET", "/compress",
                            {.body = "\x1f\x9d\x90<rss", .headers = {{"Content-Encoding", "x-compress"}}});
             const auto error = errorOfGet(server.url("/compress"));
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, static_cast<int>(platform::URLErrorCode::cannotDecodeContentData)) << error->detail;
             EXPECT_EQ(error->message,
                       "the server's answer is compressed in a way this program cannot read (x-compress)");
         }},
        {"a response header line of 1 MB",
         [] {
             test::FakeServer server;
             server.respond("GET", "/header", {.body = "x", .headers = {{"X-Large", std::string(1 << 20, 'h')}}});
             const auto error = errorOfGet(server.url("/header"));
             ASSERT_TRUE(error);
             EXPECT_EQ(error->message, "response header too large") << error->detail;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        c.check();
    }
}

} // namespace
} // namespace tarvel
