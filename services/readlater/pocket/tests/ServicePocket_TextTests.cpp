/*
 * Checks the second part of a sync, in which the article text of newly listed items is fetched
 * from v3/text and stored. A test puts items on PocketServer, decides per URL what the text
 * request answers, runs a sync and compares the asked URLs with the stored content and summary. An
 * item whose content is still empty is asked for again by the next sync, and several checks rest
 * on that. The last test holds answers back with promises to overlap a cancelled run with the next
 * one.
 */
#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/common/testsupport/RefreshedRows.h"
#include "services/readlater/pocket/tests/PocketTestAccount.h"

namespace tarvel {
namespace {

using test::PocketServer;

class PocketText : public test::PocketAccountTest {
protected:
    // Items without an article of their own get a default text from the server, so a test sets up
    // just the URLs that should behave differently.
    void putItems(int count) {
        for (int id = 1; id <= count; ++id)
            server.put(PocketServer::entry(std::to_string(id), url(id), "Item"), 10);
    }
    static std::string url(int id) { return "https://example.com/" + std::to_string(id); }
    // Covers all syncs of the test so far, in the order the server recorded them.
    std::vector<std::string> askedURLs() {
        std::vector<std::string> out;
        for (const auto& request : server.requests("v3/text"))
            out.push_back(request.parameter("url").value_or(""));
        return out;
    }
};

// The four items get a real text, a blank text, an answer without an article, and a 404. The first
// two are finished; the other two stay empty and are tried again.
TEST_F(PocketText, FillsTheItemsOneAtATimeAndSkipsAnItemWhosePageIsGone) {
    putItems(4);
    const std::string long1000(1000, 'w');
    server.setArticle(url(1), "<p>" + long1000 + "</p><img src=\"https://img.example/1.jpg\">");
    server.setArticle(url(2), " \n ");
    server.setArticle(url(3), std::nullopt);
    server.failText(url(4), 404);

    test::RefreshedRows refreshed;
    ASSERT_TRUE(runSync()) << "one item's gone page does not fail the run";
    // Sorted, as the order in which the items are asked for is not part of what is checked here.
    auto asked = askedURLs();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{url(1), url(2), url(3), url(4)}));
    for (const auto& request : server.requests("v3/text")) {
        EXPECT_EQ(request.parameter("images"), "1");
        EXPECT_EQ(request.parameter("videos"), "1");
        EXPECT_EQ(request.parameter("output"), "json");
        EXPECT_EQ(request.parameter("consumer_key"), PocketServer::kConsumerKey);
        EXPECT_EQ(request.parameter("access_token"), std::nullopt);
    }

    const auto first = item("1");
    EXPECT_EQ(first->content(), long1000);
    // The summary is cut at 280 of the 1000 letters and gets an ellipsis; the content keeps all of
    // them.
    EXPECT_EQ(first->summary(), std::string(280, 'w') + "\u2026");
    EXPECT_TRUE(first->thumbnail() && first->thumbnail()->find("img.example/1.jpg") != std::string::npos);
    // A blank text is stored as "-" and not as "", because empty content means "still to fetch"
    // and would bring a request at every sync.
    EXPECT_EQ(item("2")->content(), "-");
    EXPECT_EQ(item("2")->summary(), "-");
    EXPECT_EQ(item("3")->content(), "") << "no article: asked again next time";
    EXPECT_EQ(item("4")->content(), "");
    EXPECT_EQ(item("4")->summary().rfind("\u2193 ", 0), 0u) << "the placeholder stays";
    auto stored = std::vector<std::string>{item("1")->id(), item("2")->id()};
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(refreshed.sortedIds(), stored) << "the rows of the stored texts, and only those, read them again";

    // The next sync asks only for the two still waiting.
    const auto before = server.requests("v3/text").size();
    ASSERT_TRUE(runSync());
    auto again = askedURLs();
    again.erase(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(before));
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<std::string>{url(3), url(4)}));
}

// Unlike a 404, which concerns one page, a 403 would meet every further request as well. The run
// therefore stops after the first of three, empties its queue and leaves the contents empty for a
// later sync.
TEST_F(PocketText, ARefusedKeyEndsTheRunWithItsOwnErrorAndTheRestWaits) {
    putItems(3);
    server.answerPath("POST", "v3/text", test::FakeServer::Response{.status = 403});
    EXPECT_FALSE(runSync());
    EXPECT_EQ(server.requests("v3/text").size(), 1u) << "nothing after the refusal";
    // The step's own report, not "User cancelled."; the sign-in prompt's end comes after it.
    const auto reports = connector->syncReports();
    ASSERT_FALSE(reports.empty());
    ASSERT_TRUE(reports.front().error);
    EXPECT_EQ(reports.front().error->code, kUnableToSignInCode);
    EXPECT_EQ(connector->queuedTextCount(), 0u);
    for (const char* id : {"1", "2", "3"})
        EXPECT_EQ(item(id)->content(), "");
}

// A run cancelled while its text download waits: the text that comes back is kept, but that download belongs to
// the cancelled run and ends no other (the next run, still reading its listing, is not done).
TEST_F(PocketText, ACancelledRunsTextDownloadEndsNoLaterRun) {
    putItems(1);
    std::promise<void> textAnswered;
    server.hold("v3/text", textAnswered.get_future().share());
    test::AwaitedValues<Result<>> cancelled;
    test::onMain([&] { connector->sync(cancelled.completion()); });
    // The first run is now past its listing, with its text request waiting inside the server.
    ASSERT_TRUE(test::runMainUntil([&] { return askedURLs().size() == 1; }));
    const auto listings = server.requests("v3/get").size();

    server.put(PocketServer::entry("2", url(2), "Later"), 1700000050); // after the first listing's "since"
    server.setTime(1700000100);
    std::promise<void> listed;
    // Held before the next run starts, so that its listing cannot be answered until the test
    // allows it.
    server.hold("v3/get", listed.get_future().share());
    test::AwaitedValues<Result<>> next;
    // Both calls go in one block on the main thread, so the new run starts right after the cancel,
    // while the old download is still under way.
    test::onMain([&] {
        connector->syncer()->cancel();
        connector->sync(next.completion());
    });
    ASSERT_TRUE(test::runMainUntil([&] { return server.requests("v3/get").size() > listings; }))
        << "the next run asks for its listing";
    textAnswered.set_value();
    ASSERT_TRUE(test::runMainUntil([&] { return !item("1")->content().empty(); })) << "the fetched text is kept";
    test::settleRuns();
    // The old download has ended by now and the new listing is still held, so a completion at this
    // point could only come from the wrong run.
    EXPECT_EQ(next.count(), 0u) << "the next run ended while its listing was unread";

    listed.set_value();
    auto result = next.wait();
    test::settleRuns();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    ASSERT_NE(item("2"), nullptr) << "the next run's listing was stored";
    EXPECT_FALSE(item("2")->content().empty()) << "and its text fetched";
    // The cancelled run calls its completion once: the late text must not call it a second time.
    EXPECT_EQ(cancelled.count(), 1u);
}

} // namespace
} // namespace tarvel
