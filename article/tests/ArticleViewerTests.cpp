/*
 * Checks the decisions of an ArticleViewer against a FakePage: readiness, navigation policy, the
 * page scheme, accessibility, restyling and context menus. The tests call the page's callbacks as
 * the web engine would, then read the scripts the fake recorded, the actions the delegate received
 * or the answer a scheme request was given. A viewer becomes ready only when it is in a window and
 * its page has finished loading, and the main queue has to turn before that shows, which makeReady
 * takes care of. Settings, the current face and the shared picker outlive a single test, so the
 * fixture and InstalledPicker reset what they touch.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_Loader.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ViewerWindow.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/ContextMenuRequest.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "platform/webkit/WebContext.h"
#include "store/Settings.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using platform::NavigationAction;
using platform::PolicyDecision;

// Keeps whole actions and not only addresses, because the type of an opened link is checked too.
class RecordingDelegate final : public test::QuietViewerDelegate {
public:
    std::vector<NavigationAction> actions;
    void articleViewerNavigationAction(ArticleViewer&, const NavigationAction& action) override {
        actions.push_back(action);
    }
};

// A request of the page scheme from one page, answered into its fields.
class FakeSchemeRequest final : public platform::SchemeRequest {
public:
    // The page is a plain pointer that is not owned; null stands for a request that comes from no
    // page.
    FakeSchemeRequest(std::string uri, platform::WebPage* page) : m_uri(std::move(uri)), m_page(page) {}
    const std::string& uri() const override { return m_uri; }
    const std::vector<std::pair<std::string, std::string>>& headerFields() const override { return m_fields; }
    platform::WebPage* page() const override { return m_page; }
    void finish(std::string body, std::string type) override {
        // An optional body tells an empty answer from no answer at all; after finish the error
        // stays unset, and after fail the body does.
        data = std::move(body);
        mimeType = std::move(type);
        answered = true;
    }
    void fail(const Error& failure) override {
        error = failure;
        answered = true;
    }
    bool isAnswered() const override { return answered; }

    std::optional<std::string> data;
    std::string mimeType;
    std::optional<Error> error;
    bool answered = false;

private:
    std::string m_uri;
    platform::WebPage* m_page;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// The shared picker, recording what each web view's menu offers.
class RecordingPicker final : public corekit::SharingServicePicker {
public:
    std::vector<Article> articles;
    // Leaves the menu untouched and only notes the article, so a test can compare what the viewer
    // offered.
    void rebuildContextMenu(ui::ContextMenuRequest&, ui::View&, const Article& article) override {
        articles.push_back(article);
    }
};

// The shared picker while it lives, so a failed assertion leaves no picker to the next test.
struct InstalledPicker {
    explicit InstalledPicker(std::shared_ptr<corekit::SharingServicePicker> picker) {
        corekit::SharingServicePicker::setShared(std::move(picker));
    }
    // Puts back null and not an earlier picker, so two of these must not overlap.
    ~InstalledPicker() { corekit::SharingServicePicker::setShared(nullptr); }
};

class ArticleViewerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        // A value left over from elsewhere would add a class to the served page or a setBionic
        // script, so both keys are cleared before the viewer is created and again at the end.
        settings->removeObject("article.bionic-reader");
        settings->removeObject("article.increase-contrast");
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        viewer->setDelegate(delegate);
    }
    void TearDown() override {
        // The viewer is released first, so blocks it left on the main queue run without it, while
        // the settings, the face and the main context are still there.
        viewer.reset();
        test::drainMainQueue();
        settings->removeObject("article.bionic-reader");
        settings->removeObject("article.increase-contrast");
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }

    void putInWindow() {
        test::putViewerInWindow(viewer, window);
        settle();
    }
    void finishLoading() {
        // Plays the engine's report that the load is done; the fake page does not send it by
        // itself here.
        page->onLoadChanged(platform::LoadEvent::finished);
        settle();
    }
    // The flags are set on the next turn of the main queue, and the ready block runs on the turn after.
    static void settle() {
        test::drainMainQueue();
        test::drainMainQueue();
    }
    void makeReady() {
        putInWindow();
        finishLoading();
        ASSERT_TRUE(viewer->isReady());
    }
    // Counts the recorded entries that contain the text, among plain scripts and calls with
    // arguments alike; an entry holding it twice counts once. The match is by substring, so the
    // bracket matters: "tarvel.set(" does not count "tarvel.setBionic(true)".
    int count(std::string_view script) const {
        int n = 0;
        for (const auto& [text, world] : page->evaluated)
            n += text.find(script) != std::string::npos ? 1 : 0;
        for (const auto& [body, arguments] : page->calls)
            n += body.find(script) != std::string::npos ? 1 : 0;
        return n;
    }
    std::shared_ptr<FakeSchemeRequest> request(const std::string& uri, platform::WebPage* from) {
        auto asked = std::make_shared<FakeSchemeRequest>(uri, from);
        // The callers read the answer right after this without turning the main queue, so the
        // loader has to answer before serve returns.
        ArticleViewer::Loader::shared().serve(asked);
        return asked;
    }

    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(ArticleViewerTest, ConfiguresThePageBeforeItsFirstLoad) {
    EXPECT_EQ(page->uri(), "tarvel-article://index.html");
    EXPECT_TRUE(page->mediaRequiresUserGesture);
    EXPECT_FALSE(page->drawsBackground);
    // The reader script, then the page script, both in the program's own world, before the page was asked for.
    std::vector<std::string> ours;
    // Only the program's world is collected; the order in the list is kept, because the reader
    // script has to come before the page script.
    for (const auto& script : page->scripts)
        if (script.world == ArticleViewerBase::kScriptWorld)
            ours.push_back(script.source);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_NE(ours[0].find("function Readability("), std::string::npos);
    EXPECT_NE(ours[1].find("tarvel.platform = \"linux\""), std::string::npos);
    // Searched without a closing bracket, so any leftover placeholder that begins this way is
    // found.
    EXPECT_EQ(ours[1].find("[PLATFORM"), std::string::npos);
    for (const auto& name : ArticleViewer::messageNames()) {
        EXPECT_TRUE(page->hasHandler(name, ArticleViewerBase::kScriptWorld)) << name;
        EXPECT_FALSE(page->hasHandler(name, "")) << name << " must not be reachable from the page's own world";
    }
}

TEST_F(ArticleViewerTest, BecomesReadyOnceInEitherOrderWithTheStyleBeforeTheReadyBlock) {
    for (const bool windowFirst : {true, false}) {
        SCOPED_TRACE(windowFirst ? "window first" : "page first");
        // Each order gets a new page and viewer, since a viewer that is already ready could not
        // show how it became so. The block below reads the page member when it runs, and so counts
        // on the new page.
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        int runs = 0;
        // Starting at -1 tells a block that never ran from one that ran before any restyle, which
        // would leave 0.
        int stylesAtRun = -1;
        viewer->setReadyBlock([&] {
            ++runs;
            stylesAtRun = count("tarvel.didReloadStyle()");
        });
        if (windowFirst) {
            putInWindow();
            EXPECT_FALSE(viewer->isReady());
            finishLoading();
        } else {
            finishLoading();
            EXPECT_FALSE(viewer->isReady());
            putInWindow();
        }
        EXPECT_TRUE(viewer->isReady());
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(stylesAtRun, 1);
        // A second window or load does not make it ready again.
        finishLoading();
        // The second finished load is counted here: neither the style nor the block may run again
        // for it.
        EXPECT_EQ(count("tarvel.didReloadStyle()"), 1);
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(ArticleViewerTest, ASecondStoredReadyBlockReplacesTheFirstAndTheReadingAidWaitsForABlock) {
    settings->set(platform::PropertyValue(true), "article.bionic-reader");
    std::vector<std::string> ran;
    viewer->setReadyBlock([&] { ran.push_back("first"); });
    viewer->setReadyBlock([&] {
        ran.push_back("second");
        // Checked inside the block, because a count taken afterwards could not tell which of the
        // two came first.
        EXPECT_EQ(count("tarvel.setBionic(true)"), 1) << "the reading aid is switched on before the block runs";
    });
    makeReady();
    // There is a single place for a pending block: setting the second drops the first instead of
    // queueing behind it.
    EXPECT_EQ(ran, std::vector<std::string>{"second"});

    // Ready with nothing pending: the reading aid is left to the page.
    page = std::make_shared<platform::FakePage>();
    viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
    makeReady();
    // The setting is still on, so it is the missing block and not the setting that keeps this
    // script away.
    EXPECT_EQ(count("tarvel.setBionic(true)"), 0);

    // Once ready, work runs at once.
    bool now = false;
    viewer->whenReady([&] { now = true; });
    // Read with no turn of the main queue in between, so on a ready viewer the block has to run
    // inside whenReady itself.
    EXPECT_TRUE(now);
}

TEST_F(ArticleViewerTest, LinksAndNewWindowsGoToTheDelegateInsteadOfTheArticle) {
    makeReady();
    EXPECT_EQ(page->onNavigationPolicy(
                  NavigationAction{.uri = "https://a.example/story", .type = NavigationAction::Type::linkClicked}),
              PolicyDecision::ignore);
    // A frame's own load (an embedded video) goes ahead.
    EXPECT_EQ(page->onNavigationPolicy(
                  NavigationAction{.uri = "https://www.youtube.com/embed/x", .type = NavigationAction::Type::other}),
              PolicyDecision::use);
    // A link to a window of its own goes on to WebKit's new-window request, which is where it is handed over.
    const NavigationAction image{
        .uri = "tarvel-https://img.example/a.jpg", .type = NavigationAction::Type::linkClicked, .isNewWindow = true};
    // The same link is seen twice, here and in onCreate. Only onCreate reports it, or the delegate
    // would open it two times.
    EXPECT_EQ(page->onNavigationPolicy(image), PolicyDecision::use);
    // Null means that no new web view is made; the request ends with the report to the delegate.
    EXPECT_EQ(page->onCreate(image), nullptr);
    EXPECT_EQ(page->onCreate(NavigationAction{.uri = "https://b.example/", .isNewWindow = true}), nullptr);

    // Five callbacks give three reports: the clicked link and the two new windows. The frame's
    // load and the policy question for the image add none.
    ASSERT_EQ(delegate->actions.size(), 3u);
    EXPECT_EQ(delegate->actions[0].uri, "https://a.example/story");
    // The "tarvel-" in front of the scheme is taken off on the way, so the delegate gets an
    // ordinary https address.
    EXPECT_EQ(delegate->actions[1].uri, "https://img.example/a.jpg");
    EXPECT_EQ(delegate->actions[2].uri, "https://b.example/");
}

// To a screen reader the shown article is a document named by its title and described by its date, author and feed,
// its blocks below it as the page reads; its links open as a click on them would (relative ones resolved against
// the article's address, none of a scheme a click would not follow), and a new article is a new document.
TEST_F(ArticleViewerTest, TheArticleIsADocumentWhoseLinksOpen) {
    using Element = ui::AccessibilityDocument::Element;
    EXPECT_EQ(viewer->accessibilityRole(), ui::AccessibilityRole::none) << "no article, no document";
    EXPECT_EQ(viewer->accessibilityDocument(), nullptr);
    // The viewer is never made ready in this test: the document is built from the content and does
    // not wait for the page.
    viewer->setContent(ArticleViewer::Content{
        {"title", "Snow in April"},
        {"author", "Ann Lee"},
        {"feedTitle", "Weather Notes"},
        {"date", "1 April 2026 at 09:00"},
        {"link", "https://news.example/2026/snow.html"},
        {"html", "<p>It snowed <a href=\"../about\">again</a>, <a href=\"javascript:alert(1)\">click</a>.</p>"
                 "<h2>Outlook</h2><img src=\"x.png\" alt=\"A white street\">"}});
    EXPECT_EQ(viewer->accessibilityRole(), ui::AccessibilityRole::document);
    EXPECT_EQ(viewer->accessibilityName(), "Snow in April");
    EXPECT_EQ(viewer->accessibilityDescription(), "1 April 2026 at 09:00, Ann Lee, Weather Notes");
    const auto document = viewer->accessibilityDocument();
    ASSERT_TRUE(document);
    // The title takes heading level 1, so the body's h2 is moved down to level 3. The date, author
    // and feed are joined into one paragraph with the same words as the description. The second
    // link keeps its text, "click", but gets no link element, which leaves "again" as link number
    // 0.
    const std::vector<Element> expected = {
        {Element::Kind::heading, 1, "Snow in April", -1, {}},
        {Element::Kind::paragraph, 0, "1 April 2026 at 09:00, Ann Lee, Weather Notes", -1, {}},
        {Element::Kind::paragraph, 0, "It snowed again, click.", -1, {{Element::Kind::link, 0, "again", 0, {}}}},
        {Element::Kind::heading, 3, "Outlook", -1, {}},
        {Element::Kind::image, 0, "A white street", -1, {}},
    };
    EXPECT_EQ(document->elements, expected);
    // Asking again without a content change has to return the same object, so a reader can hold on
    // to it.
    EXPECT_EQ(viewer->accessibilityDocument(), document) << "the same page, the same document";

    EXPECT_TRUE(viewer->accessibilityOpenLink(0));
    EXPECT_FALSE(viewer->accessibilityOpenLink(1));
    ASSERT_EQ(delegate->actions.size(), 1u);
    EXPECT_EQ(delegate->actions[0].uri, "https://news.example/about");
    EXPECT_EQ(delegate->actions[0].type, NavigationAction::Type::linkClicked);

    viewer->setContent(ArticleViewer::Content{{"title", "Rain"}, {"html", "<p>Wet.</p>"}});
    const auto next = viewer->accessibilityDocument();
    ASSERT_TRUE(next);
    EXPECT_NE(next, document);
    // With no date, author or feed there is no paragraph for them: the title and "Wet." are the
    // only two elements.
    ASSERT_EQ(next->elements.size(), 2u);
    EXPECT_EQ(next->elements[1].text, "Wet.");
    EXPECT_FALSE(viewer->accessibilityOpenLink(0)) << "the last article's links are gone with it";
}

// The words come as the page shows them: text a table holds outside its cells stands before the table, an xmp's
// markup is shown as written.
TEST_F(ArticleViewerTest, TheDocumentReadsThePageInTheOrderItIsShown) {
    viewer->setContent(ArticleViewer::Content{
        {"title", "Results"}, {"html", "<table><tr><td>cell</td></tr>loose</table><xmp><b>raw</b></xmp>"}});
    const auto document = viewer->accessibilityDocument();
    ASSERT_TRUE(document);
    std::vector<std::string> texts;
    for (const auto& element : document->elements)
        texts.push_back(element.text);
    // An HTML parser moves text that stands directly in a table to just before it, so "loose"
    // comes ahead of "cell" although the markup has it after. The content of xmp is plain text to
    // the parser, so its tags stay visible.
    EXPECT_EQ(texts, (std::vector<std::string>{"Results", "loose", "cell", "<b>raw</b>"}));
}

TEST_F(ArticleViewerTest, AMainFrameResponseOtherThanThePageIsRefusedAndReported) {
    using platform::NavigationResponse;
    EXPECT_EQ(page->onResponsePolicy(NavigationResponse{.uri = "tarvel-article://index.html", .mimeType = "text/html"}),
              PolicyDecision::use);
    EXPECT_EQ(page->onResponsePolicy(NavigationResponse{.uri = "http://evil.example/", .mimeType = "text/html"}),
              PolicyDecision::ignore);
    // A frame's document is its own affair; a type WebKit cannot show would become a download and is refused.
    EXPECT_EQ(page->onResponsePolicy(NavigationResponse{
                  .uri = "https://www.youtube.com/embed/x", .mimeType = "text/html", .isMainFrame = false}),
              PolicyDecision::use);
    EXPECT_EQ(page->onResponsePolicy(NavigationResponse{.uri = "https://a.example/file.zip",
                                                        .mimeType = "application/zip",
                                                        .isMainFrame = false,
                                                        .canShowMimeType = false}),
              PolicyDecision::ignore);
    // Only the refused main-frame response is reported; the zip file in a frame is refused without
    // telling the delegate.
    ASSERT_EQ(delegate->actions.size(), 1u);
    EXPECT_EQ(delegate->actions[0].uri, "http://evil.example/");
}

TEST_F(ArticleViewerTest, AReloadWhileReadyRendersTheArticleAgainAndOneWhileNotReadyGoesToTheDelegate) {
    const NavigationAction reload{.uri = "tarvel-article://index.html", .type = NavigationAction::Type::reload};
    // Not ready and with no reload of its own under way, the viewer turns the reload down and
    // passes it to the delegate.
    EXPECT_EQ(page->onNavigationPolicy(reload), PolicyDecision::ignore);
    ASSERT_EQ(delegate->actions.size(), 1u);

    makeReady();
    viewer->setContent(ArticleViewer::Content{{"id", "7"}, {"title", "Story"}, {"html", "<p>Body</p>"}});
    EXPECT_EQ(count("tarvel.set("), 1);

    // A crashed page reloads; the page's own navigation back to itself is let through.
    page->onWebProcessTerminated();
    EXPECT_EQ(page->reloads, 1);
    // The same action was refused at the start, when the viewer was not ready either. What differs
    // is that the viewer has now asked for this reload itself, and refusing it would leave the
    // crashed page dead.
    EXPECT_EQ(page->onNavigationPolicy(reload), PolicyDecision::use);
    EXPECT_FALSE(viewer->isReady());
    finishLoading();
    EXPECT_TRUE(viewer->isReady());
    // One rendering from setContent and one after the reload: the viewer keeps the content and
    // sends it again to the new page.
    EXPECT_EQ(count("tarvel.set("), 2);
    // The scroll comes last, after the article has been set: an empty page would have nothing to
    // scroll.
    EXPECT_NE(page->evaluated.back().first.find("window.scroll("), std::string::npos);
    // Still the one report from the start, so the viewer's own reload is not passed on as a
    // navigation.
    EXPECT_EQ(delegate->actions.size(), 1u);
}

TEST_F(ArticleViewerTest, ThePageSchemeServesEachViewerItsOwnPage) {
    const auto first = request("tarvel-article://index.html", page.get());
    ASSERT_TRUE(first->data) << first->error->message;
    EXPECT_EQ(first->mimeType, "text/html");
    EXPECT_NE(first->data->find("<html class=\"linux\">"), std::string::npos);
    EXPECT_NE(first->data->find("script-src 'none'"), std::string::npos);
    EXPECT_NE(first->data->find("width: 100%\""), std::string::npos); // the template's doubled percent
    // No format mark may be left, which would mean that a slot of the template was not filled.
    EXPECT_EQ(first->data->find("%@"), std::string::npos);

    // Asked again after a setting changed: the scripts stay as they were, the classes are the current ones.
    const auto scripts = page->scripts.size();
    settings->set(platform::PropertyValue(true), "article.increase-contrast");
    const auto second = request("tarvel-article://index.html", page.get());
    ASSERT_TRUE(second->data);
    EXPECT_NE(second->data->find("<html class=\"linux increase-contrast\">"), std::string::npos);
    // The scripts stay with the page across loads, so adding them on each request would make them
    // run twice in the next document.
    EXPECT_EQ(page->scripts.size(), scripts);

    // The address has to match exactly: a query, another name or even a change of case is enough
    // to be refused.
    for (const char* refused :
         {"tarvel-article://index.html?x=1", "tarvel-article://other.html", "TARVEL-ARTICLE://index.html"}) {
        SCOPED_TRACE(refused);
        const auto answer = request(refused, page.get());
        ASSERT_TRUE(answer->error);
        EXPECT_EQ(answer->error->message, "User cancelled.");
    }

    // A second viewer does not take over the first one's page, and a page no viewer owns is refused.
    auto otherPage = std::make_shared<platform::FakePage>();
    auto other = ArticleViewer::create(ui::Rect{0, 0, 400, 300}, otherPage);
    // The owner is looked up by the page that asks and not by the newest viewer, so both are
    // served as long as both viewers live.
    EXPECT_TRUE(request("tarvel-article://index.html", page.get())->data);
    EXPECT_TRUE(request("tarvel-article://index.html", otherPage.get())->data);
    // The page object outlives its viewer here. Its request has to fail, and must not be answered
    // by the other viewer, which is still alive.
    viewer.reset();
    EXPECT_TRUE(request("tarvel-article://index.html", page.get())->error);
    EXPECT_TRUE(request("tarvel-article://index.html", nullptr)->error);
}

TEST_F(ArticleViewerTest, PingAcceptsOnlyTheStringTrueAndOtherwiseReloadsAndWaitsForTheLoad) {
    platform::ManualClock clock;
    // Installed before the viewer becomes ready, so time stands still unless the test advances it.
    platform::ClockOverride useClock(clock);
    makeReady();

    page->results["tarvel.ping()"] = "true";
    bool done = false;
    viewer->ping([&] { done = true; });
    // The script's answer is already there, so a completion called directly from ping would show
    // here.
    EXPECT_FALSE(done) << "the completion comes on a later turn";
    test::drainMainQueue();
    EXPECT_TRUE(done);
    EXPECT_EQ(page->reloads, 0);

    page->results["tarvel.ping()"] = true; // a Boolean is no answer
    page->loading = true;
    done = false;
    viewer->ping([&] { done = true; });
    // The reload starts within the ping call itself, before the clock moves or the queue turns.
    EXPECT_EQ(page->reloads, 1);
    clock.advance(platform::Clock::seconds(0.05));
    test::drainMainQueue();
    // Time has passed but the page still reports loading, so the completion has to go on waiting.
    EXPECT_FALSE(done);
    page->loading = false;
    // The clock moves in small steps with a drain after each, so that work queued by one step has
    // run, and can set its next wait, before the following one.
    clock.advance(platform::Clock::seconds(0.05));
    test::drainMainQueue();
    clock.advance(platform::Clock::seconds(0.05));
    test::drainMainQueue();
    EXPECT_TRUE(done);
}

TEST_F(ArticleViewerTest, SettingAndFontChangesRestyleOnlyAReadyPage) {
    Settings::postDidChange(Settings::Key::anyArticleSetting);
    platform::NotificationCenter::defaultCenter().post(std::string(corekit::kFontDidChangeDefaults));
    // Before the viewer is ready there is no style to refresh, and the two changes are not saved
    // up for later either, as the count below shows.
    EXPECT_EQ(count("tarvel.didReloadStyle()"), 0);
    makeReady();
    Settings::postDidChange(Settings::Key::anyArticleSetting);
    platform::NotificationCenter::defaultCenter().post(std::string(corekit::kFontDidChangeDefaults));
    // One restyle from becoming ready, one for the setting and one for the font: the two early
    // posts would have made it five.
    EXPECT_EQ(count("tarvel.didReloadStyle()"), 3);
}

TEST_F(ArticleViewerTest, TheWebViewSharesTheArticlesContextAndShowsItsImageByItsIntegerReference) {
    auto& shareable = static_cast<corekit::CoreContextShareable&>(*viewer->wkWebView());
    EXPECT_TRUE(shareable.belongsToArticle());
    EXPECT_FALSE(shareable.sharingContext());

    viewer->setSharingContext(corekit::CoreContextShareable::SharingContext{{"ref", std::int64_t{3}}});
    ASSERT_TRUE(shareable.sharingContext());
    shareable.viewImage(nullptr);
    // The reference is written into the script as a number, so 3 gives exactly this call.
    EXPECT_EQ(count("tarvel.viewContextImage(3)"), 1);

    // A reference of any other type is never written into a script.
    viewer->setSharingContext(corekit::CoreContextShareable::SharingContext{{"ref", std::string("3);alert(1")}});
    shareable.viewImage(nullptr);
    // Searched without an argument, so a call with any reference would be counted; the 1 is the
    // earlier call. Text such as "3);alert(1" would have closed the call and begun another.
    EXPECT_EQ(count("tarvel.viewContextImage("), 1);

    // A host that is no article view offers nothing.
    auto plain = ArticleViewerBase::create(ui::Rect{0, 0, 400, 300}, std::make_shared<platform::FakePage>());
    auto& outside = static_cast<corekit::CoreContextShareable&>(*plain->wkWebView());
    // The same web view type is used outside an article, so belonging is decided by the host and
    // not by the view.
    EXPECT_FALSE(outside.belongsToArticle());
    EXPECT_FALSE(outside.canViewImage());
}

// The page's menu hands the picker the article as the viewer opens it: its link (a redirect unwrapped), and its id
// with the title only when the id is not blank. A host that is no article view leaves its menus to WebKit.
TEST_F(ArticleViewerTest, ThePagesContextMenuOffersTheArticlesLinkIdAndTitle) {
    auto picker = std::make_shared<RecordingPicker>();
    const InstalledPicker installed(picker);
    struct Case {
        const char* name;
        ArticleViewer::Content content;
        // In these three fields an empty optional means that the picker must be given no value,
        // which is not the same as an empty string.
        std::optional<std::string> link;
        std::optional<std::string> itemId;
        std::optional<std::string> itemTitle;
    };
    // An id of only spaces, line breaks and tabs counts as blank and takes the title with it,
    // although the title is "Story". A record without a link still offers its id and title. In the
    // redirect the target comes from the url parameter, and q=x is passed over.
    const Case cases[] = {
        {"a whole record",
         {{"id", "Local/u/7"}, {"title", "Story"}, {"link", "https://example.com/a?b=1"}},
         "https://example.com/a?b=1",
         "Local/u/7",
         "Story"},
        {"a redirect link",
         {{"id", "Local/u/8"},
          {"title", "Found"},
          {"link", "https://www.google.com/url?q=x&url=https://example.com/s"}},
         "https://example.com/s",
         "Local/u/8",
         "Found"},
        {"a blank id",
         {{"id", " \n\t"}, {"title", "Story"}, {"link", "https://example.com/a"}},
         "https://example.com/a",
         std::nullopt,
         std::nullopt},
        {"no link", {{"id", "Local/u/9"}, {"title", "Untitled link"}}, std::nullopt, "Local/u/9", "Untitled link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one viewer, so each also checks that nothing of the record before it
        // remains: the blank id must not show "Local/u/8".
        viewer->setContent(c.content);
        ui::ContextMenuRequest request{.menu = ui::Menu::create()};
        ASSERT_TRUE(page->onContextMenu);
        page->onContextMenu(request);
        // The list grows over the cases and only its last entry is compared, so this check guards
        // the read of back().
        ASSERT_FALSE(picker->articles.empty());
        const auto& offered = picker->articles.back();
        EXPECT_EQ(offered.link, c.link);
        EXPECT_EQ(offered.itemId, c.itemId);
        EXPECT_EQ(offered.itemTitle, c.itemTitle);
    }

    // Taken before the plain host's menu, so the comparison below sees only what that menu might
    // add.
    const auto asked = picker->articles.size();
    auto plainPage = std::make_shared<platform::FakePage>();
    auto plain = ArticleViewerBase::create(ui::Rect{0, 0, 400, 300}, plainPage);
    // The request even carries a link under the pointer, which a picker could have offered.
    ui::ContextMenuRequest request{.menu = ui::Menu::create(), .linkUri = "https://example.com/linked"};
    plainPage->onContextMenu(request);
    EXPECT_EQ(picker->articles.size(), asked) << "outside an article view the menu stays WebKit's";
}

// The context of the last menu (the image under it) ends with any mouse-down in the page.
TEST_F(ArticleViewerTest, AMouseDownInThePageClearsTheSharingContext) {
    for (const auto type : {ui::EventType::leftMouseDown, ui::EventType::rightMouseDown}) {
        // Set anew for each button, since the round before has cleared it. The right button counts
        // as well: it opens the next menu, which must not start with the image of the last one.
        viewer->setSharingContext(corekit::CoreContextShareable::SharingContext{{"ref", std::int64_t{3}}});
        page->mouseDown(ui::Event{.type = type});
        EXPECT_FALSE(viewer->sharingContext());
    }
}

} // namespace
} // namespace tarvel
