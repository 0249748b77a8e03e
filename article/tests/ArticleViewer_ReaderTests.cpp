/*
 * Exercises the viewer's reader mode against a fake page and a loopback server: fetching,
 * extraction, caching, failure, and the page change on the way in and out. The fake page gives
 * prepared results keyed by script text and records what it was asked to run, while the tests post
 * its didRender messages by hand. A switch therefore moves on only when a test drains the main
 * queue and acknowledges it, which lets a test stop between two steps. Outcomes are read from the
 * delegate's event list, the viewer's state and the scripts the page received.
 */
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_TitleView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ViewerWindow.h"
#include "corekit/base/CoreFace.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/html/HTMLContent.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using test::FakeServer;

// The reader messages in the order they came.
class ReaderDelegate final : public test::QuietViewerDelegate {
public:
    void articleViewerWillFetchReader(ArticleViewer&) override { events.push_back("fetch"); }
    void articleViewerDidEnterReader(ArticleViewer&) override { events.push_back("enter"); }
    void articleViewerDidExitReader(ArticleViewer&) override { events.push_back("exit"); }
    void articleViewerDidCancelReader(ArticleViewer&) override { events.push_back("cancel"); }
    // Failures are told apart by whether an Error came along; the tests here expect the form
    // without one.
    void articleViewerDidFailReader(ArticleViewer&, const std::optional<Error>& error) override {
        events.push_back(error ? "fail with error" : "fail");
    }
    std::vector<std::string> events;
};

// A ready viewer on a fake page whose reader function gives `answer`, reading pages from a loopback server.
class ArticleViewerReaderTest : public testing::Test {
protected:
    // The context is acquired before anything is queued on it, and the core face is set before the
    // viewer is created. The load event is sent by hand, and the queue drained, before readiness
    // is checked.
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        viewer->setDelegate(delegate);
        test::putViewerInWindow(viewer, window);
        page->onLoadChanged(platform::LoadEvent::finished);
        settle();
        ASSERT_TRUE(viewer->isReady());
        // The default answer; a test that needs another replaces it before it toggles.
        answer(nlohmann::json{{"content", "<h1>Extracted</h1><p>Readable text.</p>"}, {"title", "Reader title"}});
        // The bytes E2 80 A8 are U+2028, the line separator, in UTF-8; the first test checks what
        // becomes of it.
        server.respond("GET", "/article",
                       {.body = "<html><body><p>One\xE2\x80\xA8two</p></body></html>", .contentType = "text/html"});
    }
    void TearDown() override {
        // The viewer goes first and the drain follows, so work it leaves on the queue runs before
        // the face is cleared and the context released.
        viewer.reset();
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }

    // Drains twice, so work that arrives once the first drain has returned still gets its turn.
    static void settle() {
        test::drainMainQueue();
        test::drainMainQueue();
    }
    // Results are keyed by the text of the script. With the entry gone, as after results.clear(),
    // the reader function ends in an error.
    void answer(nlohmann::json value) { page->results[std::string(ArticleViewer::kReaderFunction)] = std::move(value); }
    // Shows an article and lets the page acknowledge it.
    void show(const std::string& link, ArticleViewer::Content extra = {}) {
        // The id is built from the link, so a new link is also a new article.
        ArticleViewer::Content record{
            {"id", "Local/" + link}, {"link", link}, {"html", "<p>Own</p>"}, {"title", "Own title"}};
        // merge() leaves existing keys alone: `extra` can add fields such as readerHtml or author,
        // but cannot override id, link, html or title.
        record.merge(extra);
        viewer->setContent(record);
        acknowledge();
    }
    // Plays the page's part: while a script is in flight it posts didRender, then settles so that
    // a waiting script can start. It loops because one acknowledgement may let the next script
    // begin, and it returns after the first settle when nothing is in flight.
    void acknowledge() {
        settle();
        while (viewer->contentScripts().inFlight()) {
            page->post("didRender", nlohmann::json::object(), ArticleViewerBase::kScriptWorld);
            settle();
        }
    }
    // Toggles and waits for the fetch to end in a message.
    void toggleAndWait() {
        // The count is taken before the toggle, since messages can arrive during it. "fetch" alone
        // does not end the wait: from an empty list, {"fetch"} keeps waiting and {"fetch",
        // "enter"} ends it.
        const auto before = delegate->events.size();
        viewer->toggleReader();
        ASSERT_TRUE(test::runMainUntil([&] {
            return delegate->events.size() > before && delegate->events.back() != "fetch";
        })) << "the fetch never ended";
        acknowledge();
    }
    // Compares the whole script text and keeps the order of the calls. Scripts run with arguments
    // are found in page->calls and plain ones in page->evaluated, which is why evaluations() is a
    // separate helper.
    std::vector<nlohmann::json> callsOf(std::string_view body) const {
        std::vector<nlohmann::json> found;
        for (const auto& [text, arguments] : page->calls)
            if (text == body)
                found.push_back(arguments);
        return found;
    }

    int evaluations(std::string_view script) const {
        int n = 0;
        for (const auto& [text, world] : page->evaluated)
            n += text == script ? 1 : 0;
        return n;
    }

    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<ReaderDelegate> delegate = std::make_shared<ReaderDelegate>();
    std::shared_ptr<ui::Window> window;
    FakeServer server;
};

TEST_F(ArticleViewerReaderTest, TogglesInAndOutAndEntersAgainFromTheCache) {
    const auto link = server.url("/article");
    show(link);
    toggleAndWait();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fetch", "enter"}));
    EXPECT_TRUE(viewer->readerMode());
    EXPECT_FALSE(viewer->readerLoading());
    const auto reads = callsOf(ArticleViewer::kReaderFunction);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]["page"]["url"], link);
    // A line separator reaches the page as a line feed.
    EXPECT_EQ(reads[0]["page"]["html"], "<html><body><p>One\ntwo</p></body></html>");
    // The expectation passes through HTMLContent too, so cleaned markup is compared with cleaned
    // markup and not with the raw answer.
    const auto cleaned = HTMLContent::create("<h1>Extracted</h1><p>Readable text.</p>")->html();
    EXPECT_EQ(viewer->readerContent(), cleaned);
    EXPECT_EQ(viewer->readerTitle(), "Reader title");
    const auto entered = callsOf("tarvel.enterReader(reader);");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0]["reader"]["html"], cleaned);
    // The height reaches the page as a CSS length, a string ending in px, not as a number.
    EXPECT_EQ(entered[0]["reader"]["titleHeight"], std::to_string(viewer->titleHeight()) + "px");

    viewer->toggleReader();
    acknowledge();
    EXPECT_EQ(delegate->events.back(), "exit");
    EXPECT_FALSE(viewer->readerMode());
    EXPECT_EQ(evaluations("tarvel.exitReader();"), 1);
    EXPECT_EQ(viewer->readerContent(), cleaned) << "leaving keeps the cached content";

    viewer->toggleReader();
    acknowledge();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fetch", "enter", "exit", "enter"}));
    EXPECT_TRUE(viewer->readerMode());
    EXPECT_EQ(server.requests().size(), 1u) << "the cache needs no second fetch";
    EXPECT_EQ(callsOf("tarvel.enterReader(reader);").size(), 2u);
}

// Reader view names the article's author, its site and its date, as the article's own view names author and feed.
TEST_F(ArticleViewerReaderTest, TheBylineKeepsTheAuthorAndTheDateBesideTheSite) {
    const std::string mark = "\xF0\x9D\x8C\x86 ";
    struct Case {
        const char* author;
        std::string subtitle;
    };
    for (const auto& c : {Case{"Ann", mark + "Ann\n127.0.0.1"}, Case{"", mark + "127.0.0.1"}}) {
        SCOPED_TRACE(c.author);
        show(server.url("/article"), {{"author", c.author}, {"feedTitle", "Daily"}, {"date", "1 January 2026"}});
        toggleAndWait();
        ASSERT_TRUE(viewer->readerMode());
        EXPECT_EQ(viewer->subtitle(), c.subtitle);
        EXPECT_EQ(viewer->titleView()->dateText(), "1 JANUARY 2026");
        viewer->toggleReader();
        acknowledge();
        ASSERT_FALSE(viewer->readerMode());
        // The date survives the way out as well as the way in, in the same upper-case form.
        EXPECT_EQ(viewer->titleView()->dateText(), "1 JANUARY 2026");
    }
}

TEST_F(ArticleViewerReaderTest, ATogglesWhileLoadingDoesNothingAndEnteringReportsItsOutcome) {
    // The handler blocks on this future, which keeps the fetch open until gate.set_value(). It is
    // shared because a shared_future can be copied into the handler, while a plain future can only
    // be moved.
    std::promise<void> gate;
    auto released = gate.get_future().share();
    server.handle("GET", "/held", [released](const FakeServer::Request&) {
        released.wait();
        return FakeServer::Response{.body = "<p>Held</p>", .contentType = "text/html"};
    });
    show(server.url("/held"));
    std::vector<bool> outcomes;
    viewer->enterReader(AnimationDirection::next, [&](bool entered) { outcomes.push_back(entered); });
    // Once the server has the request, the fetch is under way and held there, so the toggle below
    // is sure to meet the loading state.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(viewer->readerLoading());
    // Ignored while loading: the event list below has no "cancel" or "exit", and the server sees
    // no second request.
    viewer->toggleReader();
    gate.set_value();
    ASSERT_TRUE(test::runMainUntil([&] { return !outcomes.empty(); }));
    acknowledge();
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fetch", "enter"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ArticleViewerReaderTest, TheAnswerHeadSettlesMediaAndClientErrors) {
    // Endless bodies: the outcome can only come from the head, the download stopped after it.
    const auto endless = [](int status, std::string type) {
        return FakeServer::Response{
            .status = status, .contentType = std::move(type), .chunks = {std::string(64 * 1024, 'x')}, .endless = true};
    };
    server.respond("GET", "/photo.png", endless(200, "image/png"));
    server.respond("GET", "/clip", endless(200, "video/mp4"));
    server.respond("GET", "/failed.png", endless(500, "image/png"));
    server.respond("GET", "/missing", endless(404, "text/html"));
    server.respond("GET", "/archive", endless(200, "application/zip"));
    server.respond("GET", "/broken", {.status = 500, .body = "<html>Oops</html>", .contentType = "text/html"});
    // Unlike the endless bodies this one ends, and its type is one that is normally read; at 11
    // MiB, its size is what makes the entry fail.
    server.respond("GET", "/huge", {.body = std::string(11 * 1024 * 1024, 'a'), .contentType = "text/html"});
    struct Case {
        std::string link;
        std::optional<std::string> content; // none: the entry fails
    };
    // The link goes into an attribute: its quote must not end it.
    const auto photo = server.url("/photo.png") + "?a=\"onload=x";
    // For media the type decides even under an error status: /failed.png answers 500 and still
    // becomes an <img>, while /broken answers 500 as text/html and fails. The link is escaped for
    // its attribute, so `?a="onload=x` becomes `?a=&quot;onload=x` and the `&` of the redirect
    // link becomes `&amp;`.
    const Case cases[] = {
        {photo, "<img src=\"" + server.url("/photo.png") + "?a=&quot;onload=x\" />"},
        {server.url("/clip"), "<video src=\"" + server.url("/clip") + "\" />"},
        // A redirect is fetched from its last target, but the markup keeps the link as the article has it.
        {"https://www.google.com/url?url=x&url=" + server.url("/clip"),
         "<video src=\"https://www.google.com/url?url=x&amp;url=" + server.url("/clip") + "\" />"},
        {server.url("/failed.png"), "<img src=\"" + server.url("/failed.png") + "\" />"},
        {server.url("/missing"), std::nullopt},
        {server.url("/archive"), std::nullopt},
        {server.url("/broken"), std::nullopt},
        {server.url("/huge"), std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        show(c.link);
        delegate->events.clear();
        toggleAndWait();
        EXPECT_EQ(viewer->readerContent(), c.content);
        EXPECT_EQ(viewer->readerMode(), c.content.has_value());
        EXPECT_EQ(delegate->events.back(), c.content ? "enter" : "fail");
        EXPECT_FALSE(viewer->readerLoading());
    }
    EXPECT_TRUE(callsOf(ArticleViewer::kReaderFunction).empty()) << "no page reached the reader function";
    // The file: link must fail without its path being asked of the server.
    for (const auto& request : server.requests())
        EXPECT_NE(request.path, "/etc/passwd");
}

TEST_F(ArticleViewerReaderTest, AnArticleWithoutALinkCancels) {
    // Set directly, because the fixture's show() puts a link in each record.
    viewer->setContent(ArticleViewer::Content{{"id", "Local/1"}, {"html", "<p>Own</p>"}});
    acknowledge();
    std::vector<bool> outcomes;
    viewer->enterReader(AnimationDirection::next, [&](bool entered) { outcomes.push_back(entered); });
    // There is no wait here: without a link nothing can be fetched, and the outcome is reported
    // before enterReader() returns. The delegate still hears "fetch" ahead of "cancel".
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fetch", "cancel"}));
    EXPECT_FALSE(viewer->readerLoading());
    EXPECT_FALSE(viewer->readerMode());
}

// Stored content with bytes that are no UTF-8 is read as a browser reads them, each as U+FFFD, and shown: the page
// takes only UTF-8, and gets nothing else.
TEST_F(ArticleViewerReaderTest, StoredContentWithBrokenBytesIsShownAsABrowserReadsIt) {
    // readerHtml is stored reader content, so no fetch is needed and acknowledge() alone carries
    // the switch through. The byte FF never occurs in valid UTF-8; it becomes a single U+FFFD and
    // the text around it stays.
    show(server.url("/article"), {{"readerHtml", "<p>Broken \xFF bytes</p>"}});
    std::vector<bool> outcomes;
    viewer->enterReader(AnimationDirection::next, [&](bool entered) { outcomes.push_back(entered); });
    acknowledge();
    const auto entered = callsOf("tarvel.enterReader(reader);");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0]["reader"]["html"], "<p>Broken \uFFFD bytes</p>");
    EXPECT_TRUE(viewer->readerMode());
}

TEST_F(ArticleViewerReaderTest, ReadsTheAnswerOfTheReaderFunction) {
    struct Case {
        const char* name;
        nlohmann::json answer;
        std::optional<std::string> content; // none: the entry fails
        std::optional<std::string> title;
    };
    // The expected HTML is the cleaned form; for right-to-left text the viewer puts a div with
    // dir="rtl" around it.
    const auto arabic = HTMLContent::create("<p>مرحبا بالعالم</p>")->html();
    const auto plain = HTMLContent::create("<p>Video page</p>")->html();
    // Content and title are judged differently. A null or absent title only leaves the reader
    // title empty, so the entry succeeds. Null content, an answer that is no object, or a title of
    // the wrong type such as 5 fails the whole entry, even where the content itself is usable.
    const Case cases[] = {
        {"right to left",
         {{"content", "<p>مرحبا بالعالم</p>"}, {"title", "عنوان"}},
         "<div dir=\"rtl\">" + arabic + "</div>",
         "عنوان"},
        {"null title", {{"content", "<p>Video page</p>"}, {"title", nullptr}}, plain, std::nullopt},
        {"no title", {{"content", "<p>Video page</p>"}}, plain, std::nullopt},
        {"no content", {{"content", nullptr}, {"title", nullptr}}, std::nullopt, std::nullopt},
        {"not an object", nullptr, std::nullopt, std::nullopt},
        {"title of the wrong type", {{"content", "<p>x</p>"}, {"title", 5}}, std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        // A new n makes each case a new article, so it cannot enter with the content cached for
        // the case before.
        show(server.url("/article?n=" + std::to_string(++n)));
        toggleAndWait();
        EXPECT_EQ(viewer->readerContent(), c.content);
        EXPECT_EQ(viewer->readerTitle(), c.title);
        EXPECT_EQ(viewer->readerMode(), c.content.has_value());
    }
    // A script error comes back as an error instead of a value: it fails the same way.
    page->results.clear();
    show(server.url("/article?n=error"));
    delegate->events.clear();
    toggleAndWait();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fetch", "fail"}));
}

TEST_F(ArticleViewerReaderTest, AnotherArticleShownMidFetchDropsTheResultSilently) {
    // Holds the first article's fetch open until the second article is on screen, so its answer
    // arrives for a record that is no longer shown.
    std::promise<void> gate;
    auto released = gate.get_future().share();
    server.handle("GET", "/slow", [released](const FakeServer::Request&) {
        released.wait();
        return FakeServer::Response{.body = "<p>Old</p>", .contentType = "text/html"};
    });
    show(server.url("/slow"));
    viewer->toggleReader();
    ASSERT_TRUE(server.waitForRequests(1));
    show(server.url("/article"));
    EXPECT_FALSE(viewer->readerLoading()) << "the new record set the state afresh";
    // The old answer is released just before the new fetch starts, so the two may arrive in either
    // order. The single read checked below must be the new article's in both cases.
    gate.set_value();
    toggleAndWait();
    // The first "fetch" has no closing message, neither "enter" nor "cancel" nor "fail"; the pair
    // after it belongs to the second article.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fetch", "fetch", "enter"}));
    const auto reads = callsOf(ArticleViewer::kReaderFunction);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]["page"]["url"], server.url("/article"));
    EXPECT_EQ(viewer->readerTitle(), "Reader title");
}

TEST_F(ArticleViewerReaderTest, ANewerSwitchSupersedesOneNotYetBegun) {
    show(server.url("/article"), {{"readerHtml", "<p>Stored full text</p>"}});
    std::vector<bool> outcomes;
    // With stored content the viewer's mode changes inside this call, while the page's script is
    // only queued. Nothing drains the queue before the toggle, which therefore finds reader mode
    // on and leaves it.
    viewer->enterReader(AnimationDirection::next, [&](bool entered) { outcomes.push_back(entered); });
    viewer->toggleReader(); // out again before the switch in began
    acknowledge();
    EXPECT_TRUE(outcomes.empty()) << "the superseded switch does nothing, not even its completion";
    EXPECT_TRUE(callsOf("tarvel.enterReader(reader);").empty());
    EXPECT_EQ(evaluations("tarvel.exitReader();"), 1);
    // The delegate hears of both changes; only the page script and the completion of the first are
    // dropped.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"enter", "exit"}));
    EXPECT_TRUE(server.requests().empty()) << "stored full text needs no fetch";
}

TEST_F(ArticleViewerReaderTest, EnteringAndLeavingEachRunAPageChangeThatEndsOnceThePageHasSwitched) {
    // The springs stand still until springs.settle(), so the place where the page change starts
    // can be read before anything moves.
    test::ManualSprings springs;
    show(server.url("/article"), {{"readerHtml", "<p>Stored full text</p>"}});
    const struct {
        const char* what;
        std::function<void()> toggle;
        const char* script;
        // The fixture creates its viewer 600 high, so this is 0.618 * 600 = 370.8 on the way in
        // and -370.8 on the way out: the two start from opposite sides.
        double bodyFrom; // where the body starts once the page has switched
    } cases[] = {
        {"in", [&] { viewer->enterReader(AnimationDirection::next); }, "tarvel.enterReader(reader);", 0.618 * 600},
        {"out", [&] { viewer->toggleReader(); }, "tarvel.exitReader();", -0.618 * 600},
    };
    // The order of the cases matters: "out" can leave reader mode only because "in" has entered
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = viewer->transitionToken();
        c.toggle();
        EXPECT_GT(viewer->transitionToken(), before);
        EXPECT_TRUE(viewer->inTransaction()) << "the old page's picture holds the screen while the page switches";
        EXPECT_TRUE(viewer->overlay());
        settle();
        ASSERT_TRUE(viewer->contentScripts().inFlight());
        // Posted by hand, because acknowledge() would settle again and could go past the moment
        // checked here. This one message ends the transaction and puts the body at its starting
        // offset, held there by the springs.
        page->post("didRender", nlohmann::json::object(), ArticleViewerBase::kScriptWorld);
        EXPECT_FALSE(viewer->inTransaction());
        EXPECT_DOUBLE_EQ(viewer->wkWebView()->layer()->sublayerTransform().m42, c.bodyFrom);
        // The overlay outlasts the transaction and goes only when the springs have come to rest.
        springs.settle();
        EXPECT_FALSE(viewer->isAnimating());
        EXPECT_FALSE(viewer->overlay());
    }
    EXPECT_EQ(callsOf("tarvel.enterReader(reader);").size(), 1u);
    EXPECT_EQ(evaluations("tarvel.exitReader();"), 1);
}

TEST_F(ArticleViewerReaderTest, AnArticleShownBeforeTheSwitchBeganTakesThePageFromIt) {
    test::ManualSprings springs;
    show(server.url("/article"), {{"readerHtml", "<p>Stored full text</p>"}});
    std::vector<bool> outcomes;
    viewer->enterReader(AnimationDirection::next, [&](bool entered) { outcomes.push_back(entered); });
    // Nothing drains the queue between the two calls, so the switch is still waiting when the next
    // article arrives. The new record has no readerHtml, and show() is not given its last
    // argument, so reader mode does not carry over.
    viewer->show({{"id", "Local/next"}, {"html", "<p>Next</p>"}}, AnimationDirection::next);
    acknowledge();
    EXPECT_TRUE(outcomes.empty()) << "the superseded switch does nothing, not even its completion";
    EXPECT_TRUE(callsOf("tarvel.enterReader(reader);").empty());
    EXPECT_FALSE(viewer->readerMode()) << "the next article is shown as itself";
    springs.settle();
    EXPECT_FALSE(viewer->isAnimating());
}

TEST_F(ArticleViewerReaderTest, AnArticleShownIntoReaderModeWaitsOnAPlaceholderAndFallsBackToItselfOnFailure) {
    const struct {
        const char* path;
        FakeServer::Response answer;
        std::vector<std::string> events;
        bool readerMode;
    } cases[] = {
        {"/article", {.body = "<p>Readable</p>", .contentType = "text/html"}, {"fetch", "enter"}, true},
        {"/gone", {.status = 404, .body = "<p>Gone</p>", .contentType = "text/html"}, {"fetch", "fail"}, false},
    };
    test::ManualSprings springs;
    // The article before has full text of its own; if the incoming one were to use it, the
    // expected "fetch" would be missing.
    show(server.url("/other"), {{"readerHtml", "<p>The previous article's full text</p>"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        delegate->events.clear();
        // Cleared for each case, so the counts of tarvel.set calls below belong to this case
        // alone.
        page->calls.clear();
        // Held until the placeholder has been seen: a quick answer would end the fetch while the page settles.
        std::promise<void> gate;
        auto released = gate.get_future().share();
        // The handler waits while this test goes on running the main loop, so it holds its own
        // copies of the future and the answer.
        server.handle("GET", c.path, [released, answer = c.answer](const FakeServer::Request&) {
            released.wait();
            return answer;
        });
        const ArticleViewer::Content record{{"id", std::string("Local") + c.path},
                                            {"link", server.url(c.path)},
                                            {"html", "<p>Own</p>"},
                                            {"title", "Own title"}};
        bool called = false;
        const auto heard = [&] { called = true; };
        // The last argument asks for reader mode. The callback runs before show() returns, while
        // the fetch is still held, so it says nothing about whether the entry will succeed.
        viewer->show(record, AnimationDirection::previous, heard, true);
        EXPECT_TRUE(called) << "the caller hears at once";
        settle();
        const auto placeholders = callsOf("tarvel.set(content);");
        ASSERT_EQ(placeholders.size(), 1u);
        // The placeholder goes through the same tarvel.set as an ordinary article and is marked by
        // enteringReader, the string "true" and not a boolean. It already carries the incoming
        // article's id.
        EXPECT_EQ(placeholders[0]["content"].value("enteringReader", ""), "true");
        EXPECT_EQ(placeholders[0]["content"].value("id", ""), record.at("id"));
        EXPECT_TRUE(viewer->readerLoading());
        gate.set_value();
        // Both cases end at two messages, "fetch" and then the outcome.
        ASSERT_TRUE(test::runMainUntil([&] { return delegate->events.size() == 2; })) << "the fetch never ended";
        acknowledge();
        springs.settle();
        EXPECT_EQ(delegate->events, c.events);
        EXPECT_EQ(viewer->readerMode(), c.readerMode);
        EXPECT_FALSE(viewer->readerLoading());
        EXPECT_EQ(viewer->content(), record) << "the article stands behind the page either way";
        // On success the placeholder is the only tarvel.set, since tarvel.enterReader brings the
        // content. On failure a second one replaces the placeholder.
        EXPECT_EQ(callsOf("tarvel.set(content);").size(), c.readerMode ? 1u : 2u)
            << "a failed entry renders the article itself";
        EXPECT_EQ(server.requests().back().path, c.path) << "the fetch is the incoming article's";
        EXPECT_FALSE(viewer->isAnimating());
    }
}

} // namespace
} // namespace tarvel
