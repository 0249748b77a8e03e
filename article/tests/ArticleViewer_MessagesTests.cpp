/*
 * Drives an ArticleViewer over a fake page, playing both sides of their exchange: load events and
 * named messages go in, and the scripts and calls the viewer sends are read back from the page's
 * lists. A test first makes the viewer ready; from then on a "didRender" message stands for the
 * page finishing a script and lets the next queued one go. The fixture supplies the shared page,
 * viewer and settings, while small delegates record what the viewer reports outwards. Some tests
 * need no page, since they call the static readers of message bodies directly.
 */
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ViewerWindow.h"
#include "corekit/base/CoreFace.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using platform::NavigationAction;
using platform::PolicyDecision;

class LinkDelegate final : public test::QuietViewerDelegate {
public:
    std::vector<NavigationAction> actions;
    void articleViewerNavigationAction(ArticleViewer&, const NavigationAction& action) override {
        actions.push_back(action);
    }
};

class ArticleViewerMessagesTest : public testing::Test {
protected:
    void SetUp() override {
        // The test thread takes the default main context for the length of a test, so that it can
        // run the queued work itself; TearDown releases it.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        // A reader setting left in the program's settings could alter what is rendered, so each
        // test starts with the key absent.
        settings->removeObject("article.bionic-reader");
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        viewer->setDelegate(delegate);
    }
    void TearDown() override {
        // The viewer goes first and the queue is drained after it, so that work its release leaves
        // behind still runs while a face is set and the context is held.
        viewer.reset();
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    // The second drain is for work that callbacks of the first may have queued.
    static void settle() {
        test::drainMainQueue();
        test::drainMainQueue();
    }
    // Readiness takes a window, a finished load and a drained queue, in that order. The ASSERT
    // ends only this helper, not the test that called it.
    void makeReady() {
        test::putViewerInWindow(viewer, window);
        page->onLoadChanged(platform::LoadEvent::finished);
        settle();
        ASSERT_TRUE(viewer->isReady());
    }
    // Messages arrive in the viewer's own script world. The result tells whether the page had a
    // taker for the message, not whether the body was well formed.
    bool post(const std::string& name, const nlohmann::json& body = nullptr) {
        return page->post(name, body, ArticleViewerBase::kScriptWorld);
    }
    // Counts scripts, not occurrences: a script that holds the text twice adds one. A prefix such
    // as "tarvel.viewContextImage(" therefore matches the call with whatever reference follows.
    int count(std::string_view script) const {
        int n = 0;
        for (const auto& [text, world] : page->evaluated)
            n += text.find(script) != std::string::npos ? 1 : 0;
        return n;
    }
    // Content records sent for the article id, as values of the page's "tarvel.set".
    int rendered(const std::string& id) const {
        // The body is compared first, so a call of another kind is not asked for a "content"
        // argument it may lack. A record without an id counts as one with an empty id.
        int n = 0;
        for (const auto& [body, arguments] : page->calls)
            n += body == "tarvel.set(content);" && arguments.at("content").value("id", "") == id ? 1 : 0;
        return n;
    }
    static nlohmann::json layout(double width, double documentHeight, double y = 0) {
        return {{"x", 0}, {"y", y}, {"width", width}, {"documentHeight", documentHeight}};
    }
    double contentHeight() const { return viewer->scrollView()->contentSize().height; }
    // The height left between the adjusted insets, which is the least content height the layout
    // tests expect.
    double viewHeight() const {
        const auto& scroll = *viewer->scrollView();
        return scroll.bounds().height() - scroll.adjustedContentInset().top - scroll.adjustedContentInset().bottom;
    }

    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<LinkDelegate> delegate = std::make_shared<LinkDelegate>();
};

TEST_F(ArticleViewerMessagesTest, ContentScriptsWaitForReadinessAndThenForEachDidRender) {
    std::vector<std::string> done;
    viewer->enqueueContentScript("tarvel.first()", [&] { done.push_back("first"); });
    viewer->enqueueContentScript("tarvel.second()", [&] { done.push_back("second"); });
    EXPECT_EQ(count("tarvel.first()"), 0) << "nothing goes to a page that is not ready";

    makeReady();
    // Readiness sends only the head of the queue. The second script stays behind until "didRender"
    // answers the first, which also runs the first one's handler.
    EXPECT_EQ(count("tarvel.first()"), 1);
    EXPECT_EQ(count("tarvel.second()"), 0);
    EXPECT_TRUE(post("didRender"));
    EXPECT_EQ(done, (std::vector<std::string>{"first"}));
    EXPECT_EQ(count("tarvel.second()"), 1);
    EXPECT_TRUE(post("didRender"));
    // The number of scripts sent so far, so that the surplus "didRender" below can be shown to
    // send nothing more.
    const auto sent = page->evaluated.size();
    EXPECT_TRUE(post("didRender")); // nothing queued: nothing happens
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(page->evaluated.size(), sent);
}

TEST_F(ArticleViewerMessagesTest, AfterACrashWithAScriptInFlightTheNextArticleRenders) {
    makeReady();
    bool firstDone = false;
    // No "didRender" follows, so this script is still in flight when the web process ends.
    viewer->setContent(ArticleViewer::Content{{"id", "1"}, {"html", "<p>One</p>"}}, [&] { firstDone = true; });
    ASSERT_EQ(rendered("1"), 1);

    // The page dies before it acknowledged the article.
    page->onWebProcessTerminated();
    const NavigationAction reload{.uri = "tarvel-article://index.html", .type = NavigationAction::Type::reload};
    // The reload has to be allowed by the policy step before its load can finish; the order here
    // follows that of a real page.
    EXPECT_EQ(page->onNavigationPolicy(reload), PolicyDecision::use);
    // A script left in the queue would wait for an answer the dead page cannot give and hold up
    // everything behind it.
    EXPECT_EQ(viewer->contentScripts().size(), 0u);
    page->onLoadChanged(platform::LoadEvent::finished);
    settle();
    ASSERT_TRUE(viewer->isReady());
    // Posted before the second article is set, so that this answer cannot be taken for the second
    // article's.
    EXPECT_TRUE(post("didRender")); // for the article the reloaded page rendered again

    bool secondDone = false;
    viewer->setContent(ArticleViewer::Content{{"id", "2"}, {"html", "<p>Two</p>"}}, [&] { secondDone = true; });
    // Sent at once, which shows that nothing from before the crash still blocks the queue.
    EXPECT_EQ(rendered("2"), 1);
    EXPECT_TRUE(post("didRender"));
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(firstDone) << "the handler of a script the dead page held is dropped";
}

TEST_F(ArticleViewerMessagesTest, TheRecordTravelsAsAValueAndNeverAsScriptText) {
    makeReady();
    // Each value carries something that would end a string or a tag if it were pasted into script
    // source. Passed as an argument, the link arrives with its quote and bracket unchanged.
    viewer->setContent(ArticleViewer::Content{{"id", "3"},
                                              {"title", "</script><script>alert(1)</script>"},
                                              {"link", "https://e.example/\");alert(1);//"},
                                              {"html", "<p onclick=x()>Body</p><meta http-equiv=refresh content=0>"}});
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].first, "tarvel.set(content);");
    const auto& content = page->calls[0].second.at("content");
    EXPECT_EQ(content.at("link"), "https://e.example/\");alert(1);//");
    EXPECT_EQ(content.at("html"), "<p>Body</p>") << "the stored HTML is cleaned once more";
    // The record has no image, and the page receives the key with an explicit null instead of no
    // key.
    EXPECT_TRUE(content.at("image").is_null());
    // Searches the evaluated scripts only; the values themselves are in the arguments of the
    // page's calls, which count does not read.
    EXPECT_EQ(count("alert(1)"), 0) << "no record value is written into a script";
}

TEST_F(ArticleViewerMessagesTest, TheLinkOpensThroughTheDelegateAndTheContentIsToldWithoutARender) {
    viewer->openLink(); // no record: nothing
    EXPECT_TRUE(delegate->actions.empty());

    makeReady();
    const ArticleViewer::Content record{{"id", "Local/u/1"},
                                        {"title", "T"},
                                        {"link", "https://www.google.com/url?q=a&url=https%3A%2F%2Fe.example%2Fp"}};
    // Assigns the record to the page without "tarvel.set", so no article is rendered, yet the
    // viewer takes its title and link from it.
    viewer->articleContentScript(record);
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].first, "tarvel.articleContent = content;");
    // The redirect link is replaced by its "url" parameter, percent-decoded: "https%3A%2F%2F"
    // becomes the plain scheme and slashes. The page and the delegate both get the unwrapped
    // address.
    EXPECT_EQ(page->calls[0].second.at("content").at("link"), "https://e.example/p");
    EXPECT_EQ(viewer->title(), "T");

    viewer->openLink();
    ASSERT_EQ(delegate->actions.size(), 1u);
    EXPECT_EQ(delegate->actions[0].uri, "https://e.example/p");
    EXPECT_EQ(delegate->actions[0].type, NavigationAction::Type::linkClicked);
}

TEST_F(ArticleViewerMessagesTest, LayoutReportsSizeTheScrollViewAndWaitWhileATransitionHolds) {
    makeReady();
    EXPECT_TRUE(post("layout", layout(700, 3000)));
    EXPECT_EQ(contentHeight(), 3000);
    // The reported 700 is not adopted: only the height of the report sizes the content.
    EXPECT_EQ(viewer->contentWidth(), 560) << "the page's width is not the article column's";

    // A short document never leaves the content shorter than the view.
    EXPECT_TRUE(post("layout", layout(700, 40)));
    // 40 points are raised to the height of the view.
    EXPECT_EQ(contentHeight(), viewHeight());

    // Malformed reports change nothing.
    for (const auto& body : {nlohmann::json::array({1, 2}), nlohmann::json{{"x", 0}, {"y", 0}, {"width", 700}},
                             nlohmann::json{{"x", 0}, {"y", 0}, {"width", "700"}, {"documentHeight", 5000}}})
        post("layout", body);
    // The last body pairs a text width with a height of 5000, so accepting even part of it would
    // show here as a changed content height.
    EXPECT_EQ(contentHeight(), viewHeight());

    viewer->setInTransaction(true);
    // Held reports replace one another: of 4000 and 5000 only the second is applied at the end.
    post("layout", layout(700, 4000));
    post("layout", layout(700, 5000));
    EXPECT_EQ(contentHeight(), viewHeight()) << "held while the transition runs";
    viewer->setInTransaction(false);
    EXPECT_EQ(contentHeight(), 5000) << "the latest held report applies when the hold ends";
    EXPECT_EQ(viewer->documentHeight(), 5000);

    // A reload lets go of the held report with the hold.
    viewer->setInTransaction(true);
    post("layout", layout(700, 8000));
    page->onWebProcessTerminated();
    EXPECT_FALSE(viewer->inTransaction());
    // The hold is already gone; ending it again would bring out the 8000 if the report had
    // outlived the reload.
    viewer->setInTransaction(false);
    EXPECT_EQ(contentHeight(), 5000);
}

TEST_F(ArticleViewerMessagesTest, TheDelegateHearsOfALayoutReportWithTheDistancesToTheNewEnds) {
    struct EdgeDelegate final : test::QuietViewerDelegate {
        std::vector<std::pair<double, double>> edges; // top and bottom as each notice found them
        void articleViewerDidScroll(ArticleViewer& viewer) override {
            edges.emplace_back(viewer.scrollTop(), viewer.scrollBottom());
        }
    };
    // Set before the page is ready, so this delegate takes the place of the fixture's for the
    // whole test.
    auto edges = std::make_shared<EdgeDelegate>();
    viewer->setDelegate(edges);
    makeReady();
    // 5000 comes twice on purpose: a report that repeats the height must still notify, which the
    // cleared list makes visible.
    for (const double documentHeight : {3000.0, 5000.0, 5000.0}) {
        SCOPED_TRACE(documentHeight);
        edges->edges.clear();
        EXPECT_TRUE(post("layout", layout(700, documentHeight)));
        ASSERT_FALSE(edges->edges.empty());
        EXPECT_DOUBLE_EQ(edges->edges.back().first, 0);
        // The last notice has to find the new size in place. With the top at 0, the distance to
        // the end is the document height less the view height, so a notice sent before resizing
        // would still give the old distance.
        EXPECT_DOUBLE_EQ(edges->edges.back().second, documentHeight - viewHeight()) << "the end moved with the page";
    }
}

TEST_F(ArticleViewerMessagesTest, AnImageTapNeedsItsReferenceAddressAndWholeRectangle) {
    const nlohmann::json full{{"ref", 4},     {"image", "tarvel-https://example.com/a.png"},
                              {"x", 10},      {"y", 20},
                              {"width", 300}, {"height", 200}};
    const auto tap = ArticleViewer::readImageTap(full);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->ref, 4);
    EXPECT_EQ(tap->image, "tarvel-https://example.com/a.png");
    EXPECT_EQ(tap->rect, (ui::Rect{10, 20, 300, 200}));
    // 4.0 is a whole number and passes, while 4.5 in the cases below does not.
    auto whole = full;
    whole["ref"] = 4.0; // page numbers may arrive as doubles
    EXPECT_TRUE(ArticleViewer::readImageTap(whole));

    struct Case {
        const char* what;
        const char* key;
        nlohmann::json value; // null removes the key
    };
    // Each case spoils one key of a body that is otherwise valid, so a rejection can only come
    // from that key. The text reference matters because references are written into script text,
    // as the context image test shows.
    const Case cases[] = {
        {"no height", "height", nullptr}, {"no ref", "ref", nullptr},      {"a text ref", "ref", "4);alert(1"},
        {"a fractional ref", "ref", 4.5}, {"a numeric image", "image", 7}, {"a text width", "width", "300"},
    };
    for (const auto& c : cases) {
        auto body = full;
        if (c.value.is_null())
            body.erase(c.key);
        else
            body[c.key] = c.value;
        EXPECT_FALSE(ArticleViewer::readImageTap(body)) << c.what;
    }
    // A valid body wrapped in an array is refused too: the outer value must be an object.
    EXPECT_FALSE(ArticleViewer::readImageTap(nlohmann::json::array({full})));
}

TEST_F(ArticleViewerMessagesTest, TheContextImageReferenceIsKeptAndAnArrayBodyClearsIt) {
    makeReady();
    // The reference arrives as 3.0 and must appear in the script as the integer 3.
    EXPECT_TRUE(post("contextImageRef", {{"ref", 3.0}, {"image", "tarvel-https://example.com/b.png"}}));
    ASSERT_TRUE(viewer->sharingContext());
    viewer->viewContextImage();
    EXPECT_EQ(count("tarvel.viewContextImage(3)"), 1);
    // The context holds values as std::any, so the cast has to name std::string exactly; any other
    // type throws.
    EXPECT_EQ(std::any_cast<std::string>(viewer->sharingContext()->at("image")), "tarvel-https://example.com/b.png");

    EXPECT_TRUE(post("contextImageRef", nlohmann::json::array({1, 2})));
    EXPECT_FALSE(viewer->sharingContext());
    viewer->viewContextImage();
    // Still one: with the context cleared, the second request sent no script.
    EXPECT_EQ(count("tarvel.viewContextImage("), 1);

    // "keyDown" is accepted and changes nothing.
    const auto sent = page->evaluated.size();
    EXPECT_TRUE(post("keyDown", {{"key", "j"}}));
    EXPECT_EQ(page->evaluated.size(), sent);
}

TEST_F(ArticleViewerMessagesTest, PageLogTextIsCutAndFreedOfControlCharacters) {
    // Newline, escape and delete are dropped one by one; the "[31m" that followed the escape is
    // printable and stays.
    EXPECT_EQ(ArticleViewer::logText("one\ntwo\x1b[31m\x7f"), "onetwo[31m");
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    EXPECT_EQ(ArticleViewer::logText("a\xc2\x85"
                                     "b\xc2\xa0"),
              "ab\xc2\xa0")
        << "C1 controls go, a no-break space stays";
    // A body that is not a string is logged as compact JSON.
    EXPECT_EQ(ArticleViewer::logText(nlohmann::json{{"n", 1}}), "{\"n\":1}");

    // 1500 characters make 3000 bytes. The cut keeps 1000 characters, hence 2000 bytes; a limit
    // counted in bytes would give another size.
    std::string long_;
    for (int i = 0; i < 1500; ++i)
        long_ += "\xc3\xa9"; // two bytes, one character
    const auto cut = ArticleViewer::logText(long_);
    EXPECT_EQ(cut.size(), 2000u) << "cut at 1,000 characters, never inside one";
}

} // namespace
} // namespace tarvel
