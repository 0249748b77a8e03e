/*
 * Covers the second half of a sync, in which the text of each stored bookmark is fetched by a
 * request of its own. The server's get_text answers are scripted per bookmark id, and the tests
 * compare the requests made with the content, summary and thumbnail stored. An article whose text
 * was not stored keeps empty content and is asked for again by the next run. The last test holds
 * answers back with promises to put two runs in a fixed order.
 */
#include <algorithm>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/testsupport/RefreshedRows.h"
#include "services/readlater/instapaper/tests/InstapaperTestAccount.h"

namespace tarvel::services::instapaper {
namespace {

using test::FakeServer;
using test::InstapaperServer;
using test::kAccount;

// Adds scripting and counting of text requests to the account fixture, which provides the server,
// the connector and the store.
class InstapaperText : public test::InstapaperAccountTest {
protected:
    // The texts the server answers, by bookmark id, read by its handler; set before a run.
    void answerTexts(std::map<std::string, FakeServer::Response> answers) {
        // The handler keeps its own copy of the answers, so changing the map afterwards has no
        // effect. An id without an entry gets a 500, which stores nothing.
        server.answerPath("GET", "bookmarks/get_text", [answers](const FakeServer::Request& request) {
            auto found = answers.find(request.parameter("bookmark_id").value_or(""));
            return found != answers.end() ? found->second : FakeServer::Response{.status = 500};
        });
    }
    // Lists the asked ids in order of arrival, starting at request number from, so that a second
    // run can be looked at alone.
    std::vector<std::string> askedTexts(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto sent = server.requests("bookmarks/get_text");
        for (std::size_t index = from; index < sent.size(); ++index)
            out.push_back(sent[index].parameter("bookmark_id").value_or("?"));
        return out;
    }
};

TEST_F(InstapaperText, ALimitOnTheThirdTextStopsTheRunWithInstapapersMessage) {
    std::map<std::string, FakeServer::Response> answers;
    for (int id = 51; id <= 60; ++id) {
        server.addBookmark(
            {.id = id, .url = "https://t.example/" + std::to_string(id), .title = "T", .time = 1.0 * id});
        answers[std::to_string(id)] = FakeServer::Response{.body = "<p>Text " + std::to_string(id) + "</p>"};
    }
    // Whichever article comes third in the list is refused.
    server.answerPath("GET", "bookmarks/get_text",
                      [answers, count = std::make_shared<int>(0)](const FakeServer::Request& request) {
                          // The counter sits behind a shared pointer so that copies of the handler
                          // count together. It needs no lock of its own, since the server runs its
                          // handlers one at a time under its lock.
                          if (++*count == 3)
                              return InstapaperServer::error(1040, "Rate-limit exceeded");
                          return answers.at(request.parameter("bookmark_id").value_or(""));
                      });
    EXPECT_FALSE(runSync());
    const auto asked = askedTexts();
    ASSERT_EQ(asked.size(), 3u) << "nothing is asked after the limit";
    const auto reports = connector->syncReports();
    ASSERT_FALSE(reports.empty());
    ASSERT_TRUE(reports.front().error);
    EXPECT_EQ(reports.front().error->message, "Rate-limit exceeded");
    EXPECT_EQ(reports.front().error->domain, "Instapaper");
    std::size_t stored = 0;
    for (int id = 51; id <= 60; ++id) {
        auto article = item(std::to_string(id));
        ASSERT_NE(article, nullptr);
        // Which ids were answered depends on the order of the requests, so the loop accepts either
        // state for each article: the full text, or empty content with the placeholder summary.
        // The total afterwards pins down the number.
        if (!article->content().empty()) {
            ++stored;
            EXPECT_EQ(article->content(), "Text " + std::to_string(id));
        } else {
            EXPECT_EQ(article->summary(), ServiceInstapaper::notDownloadedSummary());
        }
    }
    EXPECT_EQ(stored, 2u);
    // The two texts fetched before the limit are kept although the run as a whole failed.
    EXPECT_TRUE(item(asked[0])->content().size() && item(asked[1])->content().size());

    // This replaces the handler that refuses the third request.
    answerTexts(answers);
    ASSERT_TRUE(runSync());
    // Skipping the three earlier requests leaves 10 - 2 = 8. The refused article is among them,
    // because a refusal stores nothing.
    EXPECT_EQ(askedTexts(3).size(), 8u) << "the next run fetches the other eight";
}

TEST_F(InstapaperText, WhatEachAnswerStores) {
    // At 300 characters the text is longer than a summary may be, so the summary is cut to the
    // first 280 plus an ellipsis, while the content stays whole.
    const std::string longText(300, 'w');
    // Empty content stands for nothing stored.
    struct Case {
        std::int64_t id;
        FakeServer::Response answer;
        std::string content;
        std::string summary;
        std::optional<std::string> thumbnail;
    };
    // 61 to 65 end up with content. If no text can be had for good, something is still stored so
    // that the article isn't asked for on every run: the server's message if it sent one (61),
    // otherwise a dash, as for 62 without a message and 63 with only whitespace. 66 and 67 store
    // nothing and stay open for another try.
    const Case cases[] = {
        {61, InstapaperServer::error(1550, "Could not extract text"), "\u26A1\uFE0E Could not extract text",
         "\u26A1\uFE0E Could not extract text", std::nullopt},
        {62, FakeServer::Response{.status = 400, .body = R"([{"error_code":1550}])"}, "-", "-", std::nullopt},
        {63, FakeServer::Response{.body = "  \n\t "}, "-", "-", std::nullopt},
        {64, FakeServer::Response{.body = "<p>" + longText + "</p>"}, longText, std::string(280, 'w') + "\u2026",
         std::nullopt},
        {65, FakeServer::Response{.body = R"(<p>Look</p><img src="https://img.example/a.png">)"}, "Look", "Look",
         "tarvel-https://img.example/a.png"},
        {66, FakeServer::Response{.status = 500, .body = "oops"}, "", ServiceInstapaper::notDownloadedSummary(),
         std::nullopt},
        {67, InstapaperServer::error(1240, "Invalid URL"), "", ServiceInstapaper::notDownloadedSummary(), std::nullopt},
    };
    std::map<std::string, FakeServer::Response> answers;
    for (const auto& c : cases) {
        server.addBookmark({.id = c.id, .url = "https://t.example/" + std::to_string(c.id), .title = "T", .time = 5});
        answers[std::to_string(c.id)] = c.answer;
    }
    answerTexts(answers);
    // This has to exist before the run in order to see the rows refreshed during it.
    tarvel::test::RefreshedRows refreshed;
    ASSERT_TRUE(runSync());
    std::vector<std::string> stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto article = item(std::to_string(c.id));
        ASSERT_NE(article, nullptr);
        if (!c.content.empty())
            stored.push_back(article->id());
        EXPECT_EQ(article->content(), c.content);
        EXPECT_EQ(article->summary(), c.summary);
        if (c.thumbnail) {
            ASSERT_TRUE(article->thumbnail());
            // Only the host and path of the image are searched for; the prefix written in the
            // table is not compared.
            EXPECT_NE(article->thumbnail()->find("img.example/a.png"), std::string::npos) << *article->thumbnail();
        } else {
            EXPECT_FALSE(article->thumbnail() && !article->thumbnail()->empty());
        }
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(refreshed.sortedIds(), stored) << "the rows of the stored texts, and only those, read them again";
    const auto before = server.requests("bookmarks/get_text").size();
    ASSERT_TRUE(runSync());
    auto again = askedTexts(before);
    // The bookmarks have equal times, so the order of the requests is not relied on.
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<std::string>{"66", "67"})) << "only the failed ones are asked again";
}

// A run cancelled while it waits for a text: the text that comes back is kept, but it belongs to the cancelled run
// and ends no other (the next run, still reading its lists, is not done).
TEST_F(InstapaperText, ACancelledRunsTextEndsNoLaterRun) {
    server.addBookmark({.id = 71, .url = "https://t.example/71", .title = "T", .time = 1});
    server.setText(71, "<p>Text 71</p>");
    // The first run's text request stays unanswered until this promise is set.
    std::promise<void> textAnswered;
    server.hold("bookmarks/get_text", textAnswered.get_future().share());
    tarvel::test::AwaitedValues<Result<>> cancelled;
    tarvel::test::onMain([&] { connector->sync(cancelled.completion()); });
    // The request is recorded on arrival, before the held answer, so this waits until the first
    // run is really stuck on its text.
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return askedTexts().size() == 1; }));
    const auto lists = server.requests("bookmarks/list").size();

    // 72 is added after the first run has read its lists, so only the next run can bring it in.
    server.addBookmark({.id = 72, .url = "https://t.example/72", .title = "Later", .time = 2});
    server.setText(72, "<p>Text 72</p>");
    std::promise<void> listed;
    server.hold("bookmarks/list", listed.get_future().share());
    tarvel::test::AwaitedValues<Result<>> next;
    // Cancelling and starting again happen in one step on the main thread, so no other work there
    // can come between them.
    tarvel::test::onMain([&] {
        connector->syncer()->cancel();
        connector->sync(next.completion());
    });
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return server.requests("bookmarks/list").size() > lists; }))
        << "the next run asks for its first list";
    // The old text is released while the next run is still waiting for its first list, the moment
    // at which the two could be mixed up.
    textAnswered.set_value();
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return item("71")->content() == "Text 71"; }))
        << "the fetched text is kept";
    // A completion delivered by mistake may arrive late, so pending work is given time to finish
    // before the count is read.
    tarvel::test::settleRuns();
    EXPECT_EQ(next.count(), 0u) << "the next run ended while its lists were unread";

    // The hold on the texts is still registered but its future is ready, so the request for 72
    // passes straight through.
    listed.set_value();
    auto result = next.wait();
    tarvel::test::settleRuns();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    ASSERT_NE(item("72"), nullptr) << "the next run's lists were stored";
    EXPECT_EQ(item("72")->content(), "Text 72") << "and its text fetched";
    // The cancelled run reports exactly once: cancelling must neither swallow its completion nor
    // let the late text call it again.
    EXPECT_EQ(cancelled.count(), 1u);
}

} // namespace
} // namespace tarvel::services::instapaper
