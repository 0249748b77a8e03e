/*
 * Takes a real viewer in a shown GTK window through one full trip into reader mode and back, with
 * the article served over loopback. The delegate only counts outcomes, while the page's own state
 * is read by evaluating a script in it. Everything runs on the default main context, which the
 * test acquires first, and its waits spin that context until a condition holds or 60 seconds pass.
 * The viewer must be ready before content is set, and that content rendered before reader mode is
 * toggled.
 */
#include <memory>
#include <optional>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ShownViewer.h"
#include "corekit/base/CoreFace.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/webkit/WebPage.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Counts instead of setting flags: a wait on the sum ends with either outcome, and the check for
// exactly one entry then also catches a repeated message.
class EnteringDelegate final : public test::QuietViewerDelegate {
public:
    void articleViewerDidEnterReader(ArticleViewer&) override { ++entered; }
    void articleViewerDidFailReader(ArticleViewer&, const std::optional<Error>&) override { ++failed; }
    int entered = 0;
    int failed = 0;
};

// Eight paragraphs stand on each side of the h2, so the article far outweighs the nav and footer
// around it. The test expects the h2 text in reader mode and the footer text gone.
std::string storyPage() {
    std::string paragraphs;
    for (int i = 0; i < 8; ++i)
        paragraphs += "<p>The harbour opened again on Monday after weeks of repairs to the old sea wall, its gates "
                      "and the long quay where the ferries dock.</p>";
    return "<!DOCTYPE html><html><head><title>Harbour news</title></head><body><nav><a href=\"/\">Home</a></nav>"
           "<article><h1>Harbour news</h1>" +
           paragraphs + "<h2>The wall holds</h2>" + paragraphs +
           "</article><footer>Footer links</footer></body></html>";
}

// The real page in a shown window reading a loopback article page through its own reader script.
TEST(ArticleViewerReaderPage, EntersReaderModeWithTheExtractedArticleAndLeavesIt) {
    test::initGtk();
    // Static, so the directory object outlives the test body while TARVEL_HOME still points at it.
    static test::TempDir home;
    setenv("TARVEL_HOME", home.path().c_str(), 1);
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    corekit::CoreFace::setCurrent(corekit::CoreFace::light());
    test::FakeServer server;
    server.respond("GET", "/story", {.body = storyPage(), .contentType = "text/html; charset=utf-8"});

    std::shared_ptr<ui::Window> window;
    auto delegate = std::make_shared<EnteringDelegate>();
    auto viewer = test::showViewer(window, delegate);
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->isReady(); }, 60s)) << "the page never became ready";

    bool rendered = false;
    // The phrase "short summary" occurs only in this HTML and not in the served page, which lets
    // the later checks tell which of the two is on screen.
    viewer->setContent(ArticleViewer::Content{{"id", "Local/1"},
                                              {"link", server.url("/story")},
                                              {"html", "<p>The feed's short summary.</p>"},
                                              {"title", "Summary"}},
                       [&] { rendered = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return rendered; }, 60s));
    viewer->toggleReader();
    // Waiting for either outcome ends the wait at once on a failure, instead of using up the 60
    // seconds.
    ASSERT_TRUE(test::runMainUntil([&] { return delegate->entered + delegate->failed > 0; }, 60s));
    ASSERT_EQ(delegate->entered, 1) << "reader mode failed";
    EXPECT_EQ(viewer->readerTitle(), "Harbour news");
    // The switch is queued on a later turn; the page has it once it reports reader mode.
    const auto shown = [&]() -> std::optional<nlohmann::json> {
        // No answer in time, a script error and a value that is not a string all give nullopt. The
        // script packs its three fields into one JSON string, and its `|| {}` turns a missing h2
        // into an empty heading instead of an error.
        std::optional<Result<nlohmann::json>> answer;
        viewer->page()->evaluate(
            "JSON.stringify({mode: tarvel.readerMode, heading: (document.querySelector('#tarvel-content h2') || {})"
            ".textContent || '', text: document.getElementById('tarvel-content').textContent})",
            ArticleViewerBase::kScriptWorld, [&](Result<nlohmann::json> value) { answer = std::move(value); });
        if (!test::runMainUntil([&] { return answer.has_value(); }, 60s) || !*answer || !(*answer)->is_string())
            return std::nullopt;
        return nlohmann::json::parse((*answer)->get<std::string>());
    };
    std::optional<nlohmann::json> state;
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            // Each pass asks the page again, so a nullopt or the old mode only means another try.
            state = shown();
            return state && (*state)["mode"] == true;
        },
        60s))
        << "the page never switched to reader content";
    const auto& shownPage = *state;
    EXPECT_EQ(shownPage["mode"], true);
    EXPECT_EQ(shownPage["heading"], "The wall holds");
    const auto text = shownPage["text"].get<std::string>();
    EXPECT_EQ(text.find("Footer links"), std::string::npos) << "only the article is shown";
    EXPECT_EQ(text.find("short summary"), std::string::npos) << "the article's own HTML is replaced";

    viewer->toggleReader();
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            state = shown();
            return state && (*state)["mode"] == false;
        },
        60s))
        << "the page never switched back";
    EXPECT_NE((*state)["text"].get<std::string>().find("short summary"), std::string::npos);

    // The window closes and the viewer goes before the drain, so work they leave on the queue runs
    // while the core face is still set and the context still held.
    if (auto* host = ui::WindowHost::find(*window))
        host->close();
    viewer.reset();
    test::drainMainQueue();
    corekit::CoreFace::setCurrent(nullptr);
    g_main_context_release(g_main_context_default());
}

} // namespace
} // namespace tarvel
