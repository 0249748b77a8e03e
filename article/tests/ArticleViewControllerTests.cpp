/*
 * Checks the article pane by driving it directly and reading what reaches a fake page, the store
 * and the app's shared state. The fixture builds a pane whose viewer talks to a FakePage; a test
 * stores items, hands them to the pane, reports the page's load or its replies by hand, and drains
 * the main queue so that posted work has run before it looks. The pane's static decisions, such as
 * the content record, the follow-up of a selection and the bar's identifiers, are run as tables of
 * cases without a window. Item states, the app state, the remembered selection and the current
 * face are process-wide, so the fixture resets them around each test. Timing is held by hand as
 * well, with manual springs and a manual clock where an animation or a delay matters.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "appcore/ListGlobals.h"
#include "article/ArticlePlaceholderView.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/ArticleViewer_TitleView.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "feeds/ArticleScriptEvaluator.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/Feed.h"
#include "store/Item_State.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Stream_Object.h"
#include "store/User_Defaults.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using Record = ArticleContent::Record;

// The pane over a fake page, on a store with one account.
class ArticleViewControllerTest : public test::ModelTest {
protected:
    // The base fixture comes first because the store and its account must exist before a pane is
    // made over them. The face is set and the shared states are emptied before the pane too, so it
    // starts from known values.
    void SetUp() override {
        test::ModelTest::SetUp();
        // Makes this thread the owner of the default main context, which fails if another thread
        // owns it. TearDown releases it once for this one acquire.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        // The maker reads the page member when it is called, not when the pane is created. The
        // pane calls it at most once, when a viewer is first needed.
        pane = ArticleViewController::create([this](ui::Rect frame) { return ArticleViewer::create(frame, page); });
        ASSERT_TRUE(pane->view());
        // Makes the viewer now instead of at the first article, so that tests can use
        // articleViewer() at once. The viewer exists after this but is not ready until its page
        // reports a finished load.
        pane->loadViewer();
    }
    // Undoes SetUp from the outside in: the pane and the window go first, then what they posted to
    // the main queue runs while the store is still there, and the base fixture ends last.
    void TearDown() override {
        pane.reset();
        window.reset();
        test::drainMainQueue();
        // An empty block, waited for: writes queued on the writer before it are over when it
        // returns.
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        // Setting no value clears the default, so a reading mark chosen by a test does not outlive
        // it.
        User::Defaults::forUser(*m_user)->set(std::nullopt, User::Defaults::Key::readingMark);
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        lists::ListGlobals::setSelectedItemId(std::nullopt);
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        test::ModelTest::TearDown();
    }

    // The drain lets the work that follows the move into a window run before the test goes on.
    void putInWindow() {
        window = ui::Window::create(ui::Rect{0, 0, 800, 600});
        window->setContentView(pane->view());
        test::drainMainQueue();
    }
    // The flags are set on one turn of the main queue and the ready block runs on the next.
    void makeReady() {
        putInWindow();
        // The fake page reports no load by itself; a viewer stays unready until a test sends this
        // event.
        page->onLoadChanged(platform::LoadEvent::finished);
        test::drainMainQueue();
        test::drainMainQueue();
        // A failed ASSERT leaves this helper, not the test that called it, so the checks after the
        // call would still run.
        ASSERT_TRUE(pane->articleViewer()->isReady());
    }
    // Adds the item in a write and returns the object the database gives for its id. Tests go on
    // with that object, so the pane is handed a stored article and not the one built in memory.
    std::shared_ptr<Item> store(const std::shared_ptr<Item>& item) const {
        write([&] { EXPECT_TRUE(database()->add(item).has_value()); });
        return database()->object<Item>(item->id());
    }
    // The newest script the page was given, or an empty string before the first one, so a search
    // in it fails instead of reading past an empty list.
    std::string lastScript() const { return page->evaluated.empty() ? "" : page->evaluated.back().first; }

    std::shared_ptr<platform::FakePage> page = std::make_shared<platform::FakePage>();
    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<ui::Window> window;
};

// Runs the static content() on stored items, so the case table describes the record alone, without
// a viewer or a page in between.
TEST_F(ArticleViewControllerTest, ContentRecordFollowsTheStoredArticle) {
    struct Case {
        const char* name;
        std::optional<std::string> thumbnail;
        std::string html;
        std::optional<std::string> fullHtml;
        std::optional<std::string> fullTitle;
        // Matters here for its writing direction: a right-to-left summary makes non-empty HTML be
        // wrapped in a div with dir="rtl".
        std::string summary;
        // expected
        std::optional<std::string> image;
        std::string shownHtml;
        std::optional<std::string> title; // none: the key is left out
        bool locked;
    };
    // The full content takes over only where the article's own HTML is empty. With html "" and
    // fullHtml "<p>Full</p>" the record shows "<p>Full</p>" and is locked in reader mode, and the
    // title is the full title or left out, never "Story". With fullHtml " \n\t" there is nothing
    // to take over, so the html stays empty, the title is "Story" and nothing is locked.
    const Case cases[] = {
        {"https thumbnail goes through the image scheme", "https://example.com/a.jpg", "<p>Hi</p>", std::nullopt,
         std::nullopt, "Hello", "tarvel-https://example.com/a.jpg", "<p>Hi</p>", "Story", false},
        {"a thumbnail of another scheme stays", "data:image/png;base64,AA", "<p>Hi</p>", std::nullopt, std::nullopt,
         "Hello", "data:image/png;base64,AA", "<p>Hi</p>", "Story", false},
        {"no thumbnail, no image", std::nullopt, "<p>Hi</p>", std::nullopt, std::nullopt, "", std::nullopt, "<p>Hi</p>",
         "Story", false},
        {"no HTML: read from the full content", std::nullopt, "", "<p>Full</p>", "Full title", "", std::nullopt,
         "<p>Full</p>", "Full title", true},
        {"no HTML and no full title drops the title", std::nullopt, "", "<p>Full</p>", std::nullopt, "", std::nullopt,
         "<p>Full</p>", std::nullopt, true},
        {"blank full content is no content", std::nullopt, "", " \n\t", "Full title", "", std::nullopt, "", "Story",
         false},
        {"a right-to-left summary wraps the HTML", std::nullopt, "<p>x</p>", std::nullopt, std::nullopt,
         "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", std::nullopt, "<div dir=\"rtl\"><p>x</p></div>", "Story",
         false},
        {"empty HTML is never wrapped", std::nullopt, "", std::nullopt, std::nullopt, "\u05e9\u05dc\u05d5\u05dd",
         std::nullopt, "", "Story", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case an id of its own (c0, c1 and so on), so no case reads back
        // the item of an earlier one.
        auto item = makeItem("c" + std::to_string(n++), 1700000000);
        item->setTitle("Story");
        item->setAuthor("Ann");
        item->setLink(std::string("https://example.com/story"));
        item->setThumbnail(c.thumbnail);
        item->setHtmlContent(c.html);
        item->setFullHtmlContent(c.fullHtml);
        item->setFullTitle(c.fullTitle);
        item->setSummary(c.summary);
        const auto display = ArticleViewController::content(store(item).get());
        const auto& record = display.content;
        EXPECT_EQ(display.lockedInReaderMode, c.locked);
        EXPECT_EQ(record.at("html"), c.shownHtml);
        // A key that is left out is compared as an empty optional. That keeps it apart from a key
        // with an empty value, and at() is not reached for a key the record lacks.
        EXPECT_EQ(record.contains("image") ? std::optional(record.at("image")) : std::nullopt, c.image);
        EXPECT_EQ(record.contains("title") ? std::optional(record.at("title")) : std::nullopt, c.title);
        // Among these cases only the full contents with a tag count, so a '<' is enough to tell
        // them from the blank one, for which no readerHtml is expected.
        EXPECT_EQ(record.contains("readerHtml"), c.fullHtml && c.fullHtml->find('<') != std::string::npos);
        EXPECT_EQ(record.at("id"), item->id());
        EXPECT_EQ(record.at("link"), "https://example.com/story");
        EXPECT_EQ(record.at("author"), "Ann");
        // The wording of the dates is left open; they must be there, and the short one must differ
        // from the long one.
        EXPECT_FALSE(record.at("date").empty());
        EXPECT_FALSE(record.at("shortDate").empty());
        EXPECT_NE(record.at("date"), record.at("shortDate"));
    }
}

TEST_F(ArticleViewControllerTest, NoArticleGivesTheEmptyRecord) {
    // The whole record is compared, so an added key fails as well as a lost one. The six keys are
    // present with empty values, while link, image and the dates are left out.
    EXPECT_EQ(ArticleViewController::content(nullptr).content,
              (Record{{"id", ""}, {"html", ""}, {"title", ""}, {"author", ""}, {"feedTitle", ""}, {"feedUrl", ""}}));
}

// The feed's name is looked up in the stream stored under the feed's id, not in the feed itself,
// while the address comes from the feed.
TEST_F(ArticleViewControllerTest, FeedTitleIsTheSidebarsNameOfTheFeed) {
    std::shared_ptr<Feed> feed;
    write([&] {
        auto made = std::make_shared<Feed>();
        made->setId(m_user->id() + "/feed/1");
        made->setUser(m_user);
        made->setUrl(std::string("https://example.com/feed.xml"));
        // A failed ASSERT leaves the block only; feed would then stay null for the rest of the
        // test.
        ASSERT_TRUE(database()->add(made).has_value());
        feed = database()->object<Feed>(made->id());
    });
    auto item = makeItem("f", 1700000000);
    item->setFeed(feed);
    item = store(item);
    EXPECT_EQ(ArticleViewController::content(item.get()).content.at("feedTitle"), "") << "no such stream";
    EXPECT_EQ(ArticleViewController::content(item.get()).content.at("feedUrl"), "https://example.com/feed.xml");
    write([&] {
        auto stream = std::make_shared<Stream>();
        // The shared id is the whole link between the two: a stream under another id would leave
        // the title empty.
        stream->setId(feed->id());
        stream->setTitle("Renamed by me");
        ASSERT_TRUE(database()->add(stream).has_value());
    });
    // The same item object is asked again after the stream is added, so the title cannot have been
    // settled by the first call.
    EXPECT_EQ(ArticleViewController::content(item.get()).content.at("feedTitle"), "Renamed by me");
}

// The last argument of itemDidChangeTo says whether the change is a restoration. A restoration
// leaves the list's remembered selection alone, and any other change clears it, also a change to
// no article.
TEST_F(ArticleViewControllerTest, ShowsTheArticleAndClearsTheListsRememberedSelection) {
    auto item = makeItem("s", 1700000000);
    item->setHtmlContent("");
    item->setFullHtmlContent(std::string("<p>Full</p>"));
    item = store(item);
    lists::ListGlobals::setSelectedItemId(std::string("kept"));
    pane->itemDidChangeTo(item, 1, true);
    EXPECT_EQ(lists::ListGlobals::selectedItemId(), std::optional<std::string>("kept")) << "restoring keeps it";
    EXPECT_TRUE(pane->lockedInReaderMode());
    test::drainMainQueue(); // the viewer takes the record once its page change has begun
    ASSERT_TRUE(pane->articleViewer()->content());
    EXPECT_EQ(pane->articleViewer()->content()->at("id"), item->id());
    EXPECT_EQ(pane->item(), item);

    // The null is typed because itemDidChangeTo takes a raw item pointer too, and a bare nullptr
    // would not say which one is meant.
    pane->itemDidChangeTo(std::shared_ptr<Item>(), 0, false);
    EXPECT_EQ(lists::ListGlobals::selectedItemId(), std::nullopt);
    EXPECT_FALSE(pane->lockedInReaderMode());
    EXPECT_EQ(pane->item(), nullptr);
    test::drainMainQueue();
    // Without an article the viewer still holds a record, the empty one, so the page is cleared
    // and does not keep the old text.
    EXPECT_EQ(pane->articleViewer()->content()->at("id"), "");
}

TEST_F(ArticleViewControllerTest, AMoveBetweenArticlesAnimatesFromItsSideAndAReaderFeedOpensInReaderView) {
    // Made before the pane animates anything, so that the springs stand still until settle() and
    // the start of a movement can be measured.
    test::ManualSprings springs;
    makeReady();
    // Plays the page's part until the viewer has nothing left to send. A content script stays in
    // flight until didRender comes back in the viewer's script world, and an answer can let the
    // next one start, hence the loop. The springs are settled last, so the next case starts from
    // rest.
    const auto acknowledge = [&] {
        test::drainMainQueue();
        while (pane->articleViewer()->contentScripts().inFlight()) {
            page->post("didRender", nlohmann::json::object(), ArticleViewerBase::kScriptWorld);
            test::drainMainQueue();
        }
        springs.settle();
    };
    acknowledge(); // the empty page of readiness
    std::shared_ptr<Feed> feed;
    write([&] {
        auto made = std::make_shared<Feed>();
        made->setId(m_user->id() + "/feed/reader");
        made->setUser(m_user);
        made->setReader(true);
        ASSERT_TRUE(database()->add(made).has_value());
        feed = database()->object<Feed>(made->id());
    });
    // For a viewer 500 points high, direction 1 starts the incoming title at 0.618 * 500 = 309 and
    // directions -1 and 0 start it at -309. No direction therefore moves like a step up the list.
    const struct {
        const char* what;
        int selectionDirection;
        bool readerFeed;
        double titleFrom; // the incoming title block's start, as a share of the viewer's height
    } cases[] = {
        {"down the list", 1, false, 0.618},
        {"up the list", -1, false, -0.618},
        {"without a direction", 0, false, -0.618},
        {"a reader feed's article", 1, true, 0.618},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = makeItem("move" + std::to_string(n++), 1700000000);
        if (c.readerFeed)
            item->setFeed(feed);
        item = store(item);
        // Cleared before the change, so that the front entry below is the first script of this
        // move and not one left by an earlier case.
        page->calls.clear();
        pane->itemDidChangeTo(item, c.selectionDirection, true);
        const auto& viewer = *pane->articleViewer();
        EXPECT_TRUE(viewer.isAnimating());
        // Read before the queue is drained or the springs move, so this is where the title block
        // starts and not a point on its way.
        EXPECT_DOUBLE_EQ(viewer.titleView()->sublayerTransform3D().m42, c.titleFrom * viewer.frame().height());
        test::drainMainQueue();
        // Stops here on an empty list, because front() on one is undefined.
        ASSERT_FALSE(page->calls.empty());
        const auto& first = page->calls.front().second.at("content");
        EXPECT_EQ(first.value("id", ""), item->id());
        EXPECT_EQ(first.contains("enteringReader"), c.readerFeed) << "the placeholder while the readable page loads";
        acknowledge();
        // The plain content() record has no enteringReader key, so equality also shows that the
        // placeholder of the reader case was replaced.
        EXPECT_EQ(pane->articleViewer()->content(), ArticleViewController::content(item.get()).content)
            << "the article itself in the end (this one has no page to read)";
    }
}

// Looks at both places that hold the unread state: Item::State, which answers at once, and the
// stored value, which the writer changes.
TEST_F(ArticleViewControllerTest, MarksAnOpenedArticleReadOnlyWhenTheAccountSaysSo) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> readingMark;
        bool inWindow;
        bool restoring;
        bool marked;
    };
    // The order counts. The first case needs a pane without a window, and once a later case has
    // made one it stays for the rest.
    const Case cases[] = {
        {"a pane out of a window does nothing", std::nullopt, false, false, false},
        {"on open by default", std::nullopt, true, false, true},
        {"manually keeps it unread", 1, true, false, false},
        {"restoring never marks", std::nullopt, true, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // State kept for an earlier case must not answer for this one.
        Item::State::discardForTesting();
        // No value removes the default, so that the account falls back to marking on open; 1 is
        // the manual choice in this table.
        User::Defaults::forUser(*m_user)->set(c.readingMark ? std::optional<platform::PropertyValue>(*c.readingMark)
                                                            : std::nullopt,
                                              User::Defaults::Key::readingMark);
        if (!c.inWindow) {
            ASSERT_EQ(window, nullptr) << "the cases out of a window come first";
        }
        if (c.inWindow && !window)
            putInWindow();
        auto item = store(makeItem("m" + std::to_string(n++), 1700000000, 1));
        pane->itemDidChangeTo(item, 1, c.restoring);
        std::int64_t stored = -1;
        // The value is read on the writer and waited for, so it comes after a write the pane
        // queued there when the article opened.
        Store::IO::writer()->performAndWait(false, [&stored, id = item->id()](platform::Database& writer) {
            stored = writer.object<Item>(id)->unread();
        });
        // Unread is exactly 1. The test asks for a value other than 1 instead of 0, because read
        // need not be stored as zero.
        EXPECT_EQ(Item::State::isUnread(*item) != 1, c.marked);
        EXPECT_EQ(stored != 1, c.marked) << "the stored value";
    }
}

// Marking waits for the key to come up. With a key held down to run through the list, articles
// passed on the way must stay unread, so a block checks whether its article is still the one
// shown.
TEST_F(ArticleViewControllerTest, KeyUpMarksNothingOnceAnotherArticleIsShown) {
    // A window that keeps the key-up work, as one does while the key is held.
    class HeldKeyWindow final : public ui::Window {
    public:
        using ui::Window::Window;
        // Keeps the block instead of running it; the test decides when the key comes up.
        void onKeyUp(const std::function<void()>& block) override { held.push_back(block); }
        std::vector<std::function<void()>> held;
    };
    auto held = std::make_shared<HeldKeyWindow>(ui::Rect{0, 0, 800, 600}, 0u);
    held->setContentView(pane->view());
    auto first = store(makeItem("k1", 1700000000, 1));
    auto second = store(makeItem("k2", 1700000001, 1));
    pane->itemDidChangeTo(first, 1, false);
    pane->itemDidChangeTo(second, 1, false);
    // One block waits for each article opened, which shows that neither was marked before the key
    // came up.
    ASSERT_EQ(held->held.size(), 2u);
    // The first block finds the second article in the pane and leaves the first unread. The second
    // block finds its own article and marks it.
    for (const auto& block : held->held)
        block();
    EXPECT_EQ(Item::State::isUnread(*first), 1);
    EXPECT_NE(Item::State::isUnread(*second), 1);
    // This window ends with the test, but the pane lives until TearDown, so the view is taken out
    // before the window goes.
    held->setContentView(nullptr);
}

// The account's title reaches the page as JSON in a script: split at line breaks into an array,
// with quotes escaped and the characters of markup left as they are.
TEST_F(ArticleViewControllerTest, PlaceholderFollowsTheCurrentAccountAndKeepsMarkupAsText) {
    write([&] { m_user->setTitle("Tom \"&\" <Jerry>\nSecond line"); });
    app::AppState::shared().saveUser(m_user.get());
    pane->userDidChangeTo(m_user.get(), 0);
    const auto script = lastScript();
    // The title's one line break makes two array elements, and the quotes around the ampersand
    // carry a backslash. The angle brackets stay because the script writes the text through
    // textContent.
    EXPECT_NE(script.find(R"(["Tom \"&\" <Jerry>","Second line"])"), std::string::npos) << script;
    EXPECT_NE(script.find("textContent"), std::string::npos);
    EXPECT_EQ(script.find("innerHTML"), std::string::npos) << "a title is never parsed as markup";

    write([&] { m_user->setTitle("Renamed"); });
    // Nothing tells the pane about this change. The new script has to come from its own
    // observation of the account, on a later turn of the main queue, hence the wait.
    test::runMainUntil([&] { return lastScript().find(R"(["Renamed"])") != std::string::npos; });
    EXPECT_NE(lastScript().find(R"(["Renamed"])"), std::string::npos) << "the account's observer redraws it";

    app::AppState::shared().saveUser(nullptr);
    pane->userDidChangeTo(nullptr, 0);
    // Without an account the script gets one empty line and an empty second argument, which blanks
    // the headings instead of leaving the last account's name there.
    EXPECT_NE(lastScript().find(R"(([""], ""))"), std::string::npos) << lastScript();
}

// A pane without an article starts no page: its headings are drawn natively until the page the first article
// makes is ready to draw them.
TEST_F(ArticleViewControllerTest, TheViewerWaitsForTheFirstArticleAndTheHeadingsShowMeanwhile) {
    // Counts the maker's calls. A viewer made too early, or a second one, shows up here even if
    // the pane looks right.
    int made = 0;
    auto lazyPage = std::make_shared<platform::FakePage>();
    auto lazy = ArticleViewController::create([&](ui::Rect frame) {
        ++made;
        return ArticleViewer::create(frame, lazyPage);
    });
    write([&] { m_user->setTitle("Morning <b>papers</b>"); });
    app::AppState::shared().saveUser(m_user.get());
    window = ui::Window::create(ui::Rect{0, 0, 800, 600});
    window->setContentView(lazy->view());
    lazy->userDidChangeTo(m_user.get(), 0);
    // The cast picks the raw pointer version of the call. Being told of no article must not count
    // as a first article.
    lazy->itemDidChangeTo(static_cast<const Item*>(nullptr), 0);
    test::drainMainQueue();
    EXPECT_EQ(made, 0) << "no article, no page";
    EXPECT_EQ(lazy->articleViewer(), nullptr);
    const auto& headings = lazy->placeholderView();
    ASSERT_TRUE(headings);
    EXPECT_EQ(headings->title(), "Morning <b>papers</b>") << "the account's title, as text";
    EXPECT_FALSE(headings->isHidden());
    EXPECT_EQ(headings->superview(), lazy->view());
    EXPECT_GT(headings->textRect().width(), 0);
    EXPECT_NE(headings->accessibilityName().find("Morning"), std::string::npos);

    // Asked for while there is no viewer. The pane has to keep the value and give it to the viewer
    // it makes later.
    lazy->setViewerAlpha(0.02, false);
    auto item = store(makeItem("first", 1700000000, 1));
    lazy->itemDidChangeTo(item, 1, true);
    ASSERT_EQ(made, 1) << "the first article makes the page";
    ASSERT_TRUE(lazy->articleViewer());
    EXPECT_NEAR(lazy->articleViewer()->alpha(), 0.02, 1e-6) << "the alpha asked for before the viewer existed";
    EXPECT_FALSE(headings->isHidden()) << "kept while the page loads";

    // Two drains, as in makeReady: the first turn sets the viewer's flags and the next runs the
    // ready block, which hides the native headings.
    lazyPage->onLoadChanged(platform::LoadEvent::finished);
    test::drainMainQueue();
    test::drainMainQueue();
    ASSERT_TRUE(lazy->articleViewer()->isReady());
    EXPECT_TRUE(headings->isHidden()) << "the page draws them once ready";
    ASSERT_TRUE(lazy->articleViewer()->content());
    // The item was handed over before the page had loaded, so it must have been kept and shown
    // once the page was ready.
    EXPECT_EQ(lazy->articleViewer()->content()->at("id"), item->id());

    lazy->itemDidChangeTo(static_cast<const Item*>(nullptr), 0);
    EXPECT_EQ(made, 1) << "one page for the pane's life";
    // The window belongs to the fixture and outlives the local pane, so the pane's view is taken
    // out of it here.
    window->setContentView(nullptr);
}

// A subscription the person chooses is about to be read: WebKit's library loads on a worker then, so the first
// article does not wait for it on main; a choice the program makes itself (a start's restoration) loads nothing, and
// no page is made before an article. Each test runs in a process of its own, which has not loaded the library.
TEST_F(ArticleViewControllerTest, ASubscriptionChosenByThePersonLoadsWebKitOnAWorker) {
    // Replaces the clock before the pane exists, so the load's delay passes only when the test
    // advances it.
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    // Waits for the background workers first, so that a load already started counts. RTLD_NOLOAD
    // makes dlopen answer for a library that is already in the process without bringing it in.
    const auto loaded = [] {
        platform::WorkQueue::background().waitUntilAllFinished();
        return ::dlopen(TARVEL_WEBKIT_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
    };
    // If the library were here already, the cases that expect no load could not hold, so the test
    // stops at once.
    ASSERT_FALSE(loaded());
    Stream::Object chosen;
    chosen.isFeed = true;
    chosen.id = {.user = m_user->id(), .stream = "feed/1"};
    // Created without a maker, unlike the fixture's pane, so this one would use a real page. None
    // is made, as no article is given.
    auto real = ArticleViewController::create();
    putInWindow();
    // Puts this pane's view in the place of the fixture pane's, which putInWindow had set.
    window->setContentView(real->view());
    struct Case {
        const char* name;
        bool byInput;
        bool stream;
        bool loads;
    };
    // In this order: once loaded, the library stays.
    const std::vector<Case> cases = {
        {"chosen by the program", false, true, false},
        {"no subscription", true, false, false},
        {"chosen with a click", true, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The event is the current one for as long as this object lives, which is to the end of
        // this round. The pane then sees a click during the change; without it the change counts
        // as the program's own.
        std::optional<ui::Window::CurrentEventScope> click;
        if (test.byInput)
            click.emplace(ui::Event{.type = ui::EventType::leftMouseDown});
        real->streamDidChangeTo(test.stream ? &chosen : nullptr, 0);
        test::drainMainQueue();
        // The clock has not moved yet, so even the case that loads in the end must still be
        // waiting.
        EXPECT_FALSE(loaded()) << "not while the list's first rows are made";
        // Moves time by exactly the pane's own delay, so a load that waited longer would fail the
        // case.
        clock.advance(platform::Clock::seconds(ArticleViewController::kLoadLibraryDelay));
        test::drainMainQueue();
        EXPECT_EQ(loaded(), test.loads);
        EXPECT_EQ(real->articleViewer(), nullptr) << "no page before an article";
    }
    window->setContentView(nullptr);
}

// The page's functions (a readable page, a feed search) work before any article: their first call makes the page
// and runs once it has loaded, without a window.
TEST_F(ArticleViewControllerTest, APageCallBeforeAnyArticleMakesThePageAndWaitsForItsLoad) {
    int made = 0;
    auto lazyPage = std::make_shared<platform::FakePage>();
    auto lazy = ArticleViewController::create([&](ui::Rect frame) {
        ++made;
        return ArticleViewer::create(frame, lazyPage);
    });
    // Asking for the view is what registers the pane's evaluator, so this has to come before
    // latestArticleWebView().
    ASSERT_TRUE(lazy->view());
    const auto evaluator = latestArticleWebView();
    ASSERT_TRUE(evaluator) << "the stand-in is registered with the pane's view";
    EXPECT_EQ(made, 0);

    const std::string script = R"(tarvel.feeds({"url":"https://example.com/"}))";
    // The fake page finds its result by the script's exact text, so the same string is used for
    // the key and for the call.
    lazyPage->results[script] = nlohmann::json::array({"https://example.com/feed"});
    // The outer optional tells whether the callback ran at all, the inner one whether it brought a
    // value. One optional could not tell a call still waiting from a call that failed.
    std::optional<std::optional<nlohmann::json>> answer;
    evaluator->evaluateScript(script, [&](std::optional<nlohmann::json> value) { answer = std::move(value); });
    EXPECT_EQ(made, 1);
    test::drainMainQueue();
    EXPECT_FALSE(answer) << "not into a page still loading";

    lazyPage->onLoadChanged(platform::LoadEvent::finished);
    // No window is ever made here: the finished load alone lets the waiting script run.
    test::drainMainQueue();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer);
    EXPECT_EQ(**answer, nlohmann::json::array({"https://example.com/feed"}));
    // The cast turns the viewer into the interface it implements, so that the two pointers are of
    // one type and can be compared.
    EXPECT_EQ(latestArticleWebView().get(), static_cast<ArticleScriptEvaluator*>(lazy->articleViewer().get()))
        << "the viewer stands for itself once made";

    // The evaluator fetched before the viewer existed must still work, since a caller may keep it.
    evaluator->evaluateScript(script, [&](std::optional<nlohmann::json> value) { answer = std::move(value); });
    EXPECT_EQ(made, 1) << "later calls reuse the page";
}

// The pane has a least width of 320 but no fixed one: a width set on it does not stop it from
// stretching.
TEST_F(ArticleViewControllerTest, ColumnGeometry) {
    EXPECT_EQ(pane->id(), "article");
    EXPECT_EQ(pane->minWidth(), 320);
    EXPECT_TRUE(pane->isFlexible());
    pane->setWidth(400);
    EXPECT_TRUE(pane->isFlexible()) << "the pane takes the room left";
}

// restore() answers whether it accepted the article, not whether it is shown. It refuses null, and
// before the page is ready it accepts an item but leaves the pane empty until then.
TEST_F(ArticleViewControllerTest, RestoreWaitsForTheViewer) {
    EXPECT_FALSE(pane->restore(nullptr));
    auto item = store(makeItem("r", 1700000000, 1));
    // The fixture has made the viewer but reported no load, which is the state this test needs.
    ASSERT_FALSE(pane->articleViewer()->isReady());
    EXPECT_TRUE(pane->restore(item));
    EXPECT_EQ(pane->item(), nullptr) << "not before the page is ready";
    makeReady();
    EXPECT_EQ(pane->item(), item);
    EXPECT_EQ(Item::State::isUnread(*item), 1) << "a restored article stays unread";
}

TEST_F(ArticleViewControllerTest, OpeningByIdHidesAndPingsTheViewer) {
    pane->setViewerAlpha(0.02, false);
    EXPECT_NEAR(pane->articleViewer()->alpha(), 0.02, 1e-6);
    // The alpha reads as its final value at once, whichever second argument is given, so no
    // springs need settling here.
    pane->setViewerAlpha(1, true);
    EXPECT_NEAR(pane->articleViewer()->alpha(), 1, 1e-6);

    makeReady();

    // Keyed by the exact script pingViewer sends; another spelling would leave the page without
    // this result.
    page->results["tarvel.ping()"] = "true";
    bool answered = false;
    pane->pingViewer([&] { answered = true; });
    test::drainMainQueue();
    EXPECT_TRUE(answered) << "the page's answer reaches the caller";
}

// followUp is a pure function of its arguments, so the event, the layout and the pinned column are
// passed in and no window or click is needed.
TEST_F(ArticleViewControllerTest, FollowUpOfASelection) {
    using FollowUp = ArticleViewController::FollowUp;
    using Pinned = ArticleViewController::Pinned;
    using app::LayoutClass;
    namespace flags = ui::modifierFlags;
    const auto mouse = [](std::uint64_t modifiers) {
        ui::Event event;
        event.type = ui::EventType::leftMouseDown;
        event.modifierFlags = modifiers;
        return std::optional(event);
    };
    // Both character fields get the same text, so a case does not depend on which of the two is
    // read.
    const auto key = [](std::u32string characters, std::uint64_t modifiers = 0) {
        ui::Event event;
        event.type = ui::EventType::keyDown;
        event.modifierFlags = modifiers;
        event.characters = event.charactersIgnoringModifiers = std::move(characters);
        return std::optional(event);
    };
    struct Case {
        const char* name;
        std::optional<ui::Event> event;
        LayoutClass layout;
        bool capsLockMode;
        bool hasLink;
        bool besideList;
        Pinned pinned;
        FollowUp expected;
    };
    // Opening the link needs a mouse event with the right modifier by itself: Shift opens, Shift
    // with Command does not. A typing key depends on what is in view: a "j" in the medium layout
    // pins the list when another column is pinned, does nothing when the list is pinned already or
    // beside the pane, and reveals in the small layout with nothing pinned.
    const Case cases[] = {
        {"Shift alone with the mouse opens the link", mouse(flags::shift), LayoutClass::Large, false, true, true,
         Pinned::pane, FollowUp::openLink},
        {"Shift with a typing key does not", key(U"j", flags::shift), LayoutClass::Large, false, true, true,
         Pinned::pane, FollowUp::none},
        {"Shift and Command is not Shift alone", mouse(flags::shift | flags::command), LayoutClass::Large, false, true,
         true, Pinned::pane, FollowUp::none},
        {"without a link nothing opens", mouse(flags::shift), LayoutClass::Large, false, false, true, Pinned::pane,
         FollowUp::none},
        {"Caps Lock opens in the larger layout with the setting", mouse(flags::capsLock), LayoutClass::Larger, true,
         true, true, Pinned::pane, FollowUp::openLink},
        {"Caps Lock without the setting does not", mouse(flags::capsLock), LayoutClass::Larger, false, true, true,
         Pinned::pane, FollowUp::none},
        {"Caps Lock in the large layout does not", mouse(flags::capsLock), LayoutClass::Large, true, true, true,
         Pinned::pane, FollowUp::none},
        {"space in a narrow layout reveals", key(U" "), LayoutClass::Small, false, true, true, Pinned::list,
         FollowUp::reveal},
        {"space in a wide layout does nothing", key(U" "), LayoutClass::Large, false, true, false,
         Pinned::nothingOrBrowser, FollowUp::none},
        {"a key beside the list does nothing", key(U"j"), LayoutClass::Medium, false, true, true,
         Pinned::nothingOrBrowser, FollowUp::none},
        {"a key with nothing pinned reveals", key(U"j"), LayoutClass::Small, false, true, false,
         Pinned::nothingOrBrowser, FollowUp::reveal},
        {"a key while the pane is pinned does nothing", key(U"j"), LayoutClass::Small, false, true, false, Pinned::pane,
         FollowUp::none},
        {"a key while another column is pinned pins the list", key(U"j"), LayoutClass::Medium, false, true, false,
         Pinned::other, FollowUp::pinList},
        {"the list already pinned stays", key(U"j"), LayoutClass::Medium, false, true, false, Pinned::list,
         FollowUp::none},
        {"a click in a narrow layout does nothing", mouse(0), LayoutClass::Small, false, true, false,
         Pinned::nothingOrBrowser, FollowUp::none},
        {"no event does nothing", std::nullopt, LayoutClass::Small, false, true, false, Pinned::nothingOrBrowser,
         FollowUp::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArticleViewController::followUp(c.event, c.layout, c.capsLockMode, c.hasLink, c.besideList, c.pinned),
                  c.expected);
    }
}

TEST_F(ArticleViewControllerTest, NavigationBarIdentifiersShareTheWidthBudget) {
    using BarState = ArticleViewController::BarState;
    using List = std::vector<std::string>;
    const std::string pocket = "service.com.tarvelapp.internal.Pocket";
    const std::string instapaper = "service.com.tarvelapp.internal.Instapaper";
    const std::string firefox = "service.com.tarvelapp.browser.org.example.Firefox";
    const std::string chromium = "service.com.tarvelapp.browser.org.example.Chromium";
    const std::string mail = "service.com.example.mail";
    // The kinds are mixed on purpose for the cases: two read-later services, two browsers and one
    // other, in an order that differs from the bar's.
    const List allServices{mail, pocket, firefox, instapaper, chromium};
    const List fixedEnd{"readability"};
    struct Case {
        const char* name;
        // Fields a case does not name keep their defaults; the reading aid counts as on unless a
        // case turns it off.
        BarState state;
        List expected; // "~" for the flexible space
    };
    // A slot is 48 points wide, and close, the two toggles, readability and share always take
    // five. A width of 8 * 48 leaves 8 - 5 = 3, filled by Instapaper, Pocket and Chromium, so
    // Firefox and mail drop out. At 320 there are 6 whole slots, and delete takes the sixth. At
    // 100 there are 2 for 6 items, and the fixed ones are listed all the same.
    const Case cases[] = {
        {"a 320-pt pane with delete lists no service, tag or reading aid",
         {.width = 320,
          .userId = "ReadLater/me",
          .canEditTags = true,
          .showsDelete = true,
          .toolbarServices = allServices},
         {"close.*", "~", "toggle-unread.article", "toggle-starred.article", "readability", "delete.article",
          "share.browser"}},
        {"room 3 keeps both read-later items, in the services' own order, and the last browser",
         {.width = 8 * 48, .userId = "Feedly/me", .toolbarServices = allServices},
         {"close.*", "~", "toggle-unread.article", "toggle-starred.article", "readability", instapaper, pocket,
          chromium, "share.browser"}},
        {"a Pocket account with Pocket chosen shows no Pocket item",
         {.width = 20 * 48, .userId = "Pocket/me", .toolbarServices = {pocket, mail}},
         {"close.*", "~", mail, "toggle-unread.article", "toggle-starred.article", "bionic-reader", "readability",
          "share.browser"}},
        {"a negative room lists nothing and does not fail",
         {.width = 100,
          .userId = "Feedly/me",
          .canEditTags = true,
          .showsDelete = true,
          .toolbarServices = allServices},
         {"close.*", "~", "toggle-unread.article", "toggle-starred.article", "readability", "delete.article",
          "share.browser"}},
        {"the tag item takes the last spare slot from the reading aid",
         {.width = 8 * 48, .userId = "Feedly/me", .canEditTags = true, .toolbarServices = {mail}},
         {"close.*", "~", mail, "toggle-unread.article", "toggle-starred.article", "tag.article", "bionic-reader",
          "readability", "share.browser"}},
        {"the reading aid is left out only when its setting is off",
         {.width = 8 * 48, .userId = "Feedly/me", .toolbarServices = {}, .readingAidToolbar = false},
         {"close.*", "~", "toggle-unread.article", "toggle-starred.article", "readability", "share.browser"}},
        {"no account: every chosen service competes",
         {.width = 7 * 48, .toolbarServices = {pocket, firefox}},
         {"close.*", "~", "toggle-unread.article", "toggle-starred.article", "readability", pocket, firefox,
          "share.browser"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken by value, because the loop below rewrites the names of the spaces in it.
        auto identifiers = ArticleViewController::navigationBarIdentifiers(c.state);
        // A space's identifier has a changing part after its 16-character prefix. The length test
        // asks for at least 15 characters there, so a space without one is not replaced and fails
        // the comparison.
        for (auto& identifier : identifiers)
            if (identifier.starts_with("-flexible-space-") && identifier.size() > 30)
                identifier = "~";
        EXPECT_EQ(identifiers, c.expected);
    }
}

TEST_F(ArticleViewControllerTest, ToolbarCentresTheNextButtonBetweenFreshSpaces) {
    // Kept for comparison with a second call: the identifiers of the spaces are made afresh each
    // time, and no two may be equal, within one list or between two.
    const auto first = pane->toolbarItemIdentifiers();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1], "next.article");
    EXPECT_TRUE(first[0].starts_with("-flexible-space-"));
    EXPECT_NE(first[0], first[2]) << "each space is its own item";
    EXPECT_NE(first[0], pane->toolbarItemIdentifiers()[0]);
}

} // namespace
} // namespace tarvel
