/*
 * Drives a live article page in a real GTK window and checks what it sends back, loads and paints.
 * Tests hand content to the viewer, pump the main loop until a condition holds, then question the
 * page by script or compare screenshot pixels with known colours. Script answers and page messages
 * arrive through that same loop, so a value is waited for before it is read. Page rectangles are
 * turned into window coordinates before a screenshot is probed. Most tests share one fixture,
 * while the image viewer test builds its own window and repeats the setup by hand.
 */
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticlePlaceholderView.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/testsupport/ShownViewer.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/SharingServicePicker.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "platform/webkit/WebPage.h"
#include "web/CoreImageViewer.h"
#include "web/testsupport/OpenImagePanel.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// A 1x1 GIF shown at a fixed size.
constexpr const char* kImageHTML =
    "<p>Before</p><img style=\"display:block;width:120px;height:80px\" "
    "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\"><p>After</p>";

// The real page from its scheme, in a shown window: the messages and content scripts as the page really sends them.
class ArticleViewerPageMessages : public testing::Test {
protected:
    // The directory is a static local, so it stays on disk for the whole suite while TARVEL_HOME
    // names it, and is removed only at process exit.
    static void SetUpTestSuite() {
        test::initGtk();
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    // The thread takes the default main context before anything pumps it, and the face is current
    // before the viewer is built. A fatal failure here makes GoogleTest skip the test body but
    // still run TearDown.
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        viewer = test::showViewer(window);
        ASSERT_TRUE(test::runMainUntil([&] { return viewer->isReady(); }, 60s)) << "the page never became ready";
    }
    // Order matters: the window closes first, then this reference to the viewer goes, and the
    // drain lets work queued by both run while the face is still set and the main context is still
    // held.
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        viewer.reset();
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    // Makes the asynchronous call synchronous by pumping the loop until the callback fills the
    // optional. The outer optional says whether an answer came, the inner Result whether the
    // script succeeded. A timeout is a non-fatal failure plus an error result, because
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value; callers
    // therefore test the result before using it.
    Result<nlohmann::json> evaluate(const std::string& script) {
        std::optional<Result<nlohmann::json>> answer;
        viewer->page()->evaluate(script, ArticleViewerBase::kScriptWorld,
                                 [&](Result<nlohmann::json> value) { answer = std::move(value); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, 60s));
        return answer ? *answer : fail(Error{.message = "no answer"});
    }

    // The selector is pasted between single quotes, so it must use none itself. The rectangle is
    // relative to the page's viewport. If nothing matches, the script throws, the expectation
    // fails and an empty rectangle comes back.
    ui::Rect rectOf(const std::string& selector) {
        const auto r = evaluate("(function () { const r = document.querySelector('" + selector +
                                "').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()");
        EXPECT_TRUE(r && r->is_array() && r->size() == 4);
        return r && r->is_array() && r->size() == 4 ? ui::Rect{(*r)[0].get<double>(), (*r)[1].get<double>(),
                                                               (*r)[2].get<double>(), (*r)[3].get<double>()}
                                                    : ui::Rect{};
    }
    // The page's top in the window: the scroll view's top, at rest.
    ui::Rect inWindow(ui::Rect inPage) const {
        const auto& scroller = *viewer->scrollView();
        // Subtracting the scroll offset turns a position in the scrolled content into one in the
        // window. With the scroll view at 0, the web view at 60 inside it and no scrolling, page y
        // 10 becomes 70; scrolled by 20 it becomes 50. The x value passes through unchanged.
        const double top = scroller.frame().minY() + viewer->wkWebView()->frame().minY() - scroller.bounds().minY();
        return ui::Rect{inPage.minX(), top + inPage.minY(), inPage.width(), inPage.height()};
    }
    // The page paints a frame or two after it reports: shots are taken again until the given probe holds.
    test::Screenshot shoot(const std::string& name, const std::function<bool(const test::Screenshot&)>& painted) {
        // Tries at most 50 times, letting two frames pass before each shot. A width of 0 marks a
        // failed capture and ends the loop at once. The last shot is returned even if the probe
        // never held, so callers check the width and then repeat their probes as expectations.
        test::Screenshot shot;
        for (int attempt = 0; attempt < 50; ++attempt) {
            test::waitForFrames(ui::WindowHost::of(window).host().widget(), 2);
            shot = test::Screenshot::take(*window, name);
            if (shot.width() == 0 || painted(shot))
                break;
        }
        return shot;
    }
    // Shows the article and waits until every image of it has loaded.
    void showLoaded(std::string html) {
        // An image that failed to load also counts as complete, hence the check on its natural
        // width. An article with no img element passes that part at once, since "every" is true
        // for an empty list. The assertion leaves only this helper, not the calling test.
        bool shown = false;
        viewer->setContent(ArticleViewer::Content{{"id", "1"}, {"html", std::move(html)}}, [&] { shown = true; });
        ASSERT_TRUE(test::runMainUntil(
            [&] {
                const auto loaded = evaluate("Array.from(document.querySelectorAll('#tarvel-content img'))"
                                             ".every(function (i) { return i.complete && i.naturalWidth > 0; })");
                return shown && loaded && *loaded == true;
            },
            60s))
            << "the images never loaded";
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ArticleViewer> viewer;
};

TEST_F(ArticleViewerPageMessages, ThePageAcknowledgesEachContentScriptAndHidesTheTappedImage) {
    bool shown = false;
    viewer->setContent(ArticleViewer::Content{{"id", "1"}, {"html", kImageHTML}}, [&] { shown = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return shown; }, 60s)) << "no \"didRender\" for the article";
    // The completion has run by now, so the script that carried the article must no longer be
    // counted as in flight.
    EXPECT_FALSE(viewer->contentScripts().inFlight());
    // The height comes in a report of its own, which the completion does not promise, so it gets a
    // separate wait.
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->documentHeight() > 0; }, 60s)) << "no layout report";

    const auto ref = evaluate("tarvel.imageRef(document.querySelector('img'))");
    ASSERT_TRUE(ref && ref->is_number());
    // Kept as text because it is spliced into two scripts below and compared with the context
    // menu's reference at the end.
    const std::string refText = std::to_string(ref->get<std::int64_t>());

    // Two scripts back to back: both acknowledged, in order.
    std::vector<std::string> done;
    // Both scripts are queued before the loop runs again, so the second has to wait its turn. Each
    // completion adds its own name, which lets one vector show both that the two were acknowledged
    // and in which order.
    viewer->enqueueContentScript("tarvel.setImageHidden(true, " + refText + ")", [&] { done.push_back("hidden"); });
    viewer->enqueueContentScript("document.body.dataset.after = 'yes'; render()", [&] { done.push_back("after"); });
    ASSERT_TRUE(test::runMainUntil([&] { return done.size() == 2; }, 60s));
    EXPECT_EQ(done, (std::vector<std::string>{"hidden", "after"}));
    const auto visibility = evaluate("document.querySelector('img').style.visibility");
    ASSERT_TRUE(visibility);
    EXPECT_EQ(*visibility, "hidden");

    // Hidden visibility keeps an element's layout box, so the rectangle can still be read. The
    // size expected is the 120 by 80 of the inline style, not the image's own single pixel.
    const auto rect = evaluate("tarvel.rectForImage(" + refText + ");");
    ASSERT_TRUE(rect && rect->is_object());
    EXPECT_EQ(rect->value("width", 0.0), 120);
    EXPECT_EQ(rect->value("height", 0.0), 80);

    // The context menu over the image leaves its reference where "View Image" reads it.
    ASSERT_TRUE(evaluate("document.querySelector('img').dispatchEvent(new MouseEvent('contextmenu', "
                         "{bubbles: true})); true"));
    // The dispatched event reaches the viewer as a page message, which may come after the script's
    // own answer.
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->sharingContext().has_value(); }, 60s));
    const auto& context = *viewer->sharingContext();
    ASSERT_TRUE(context.contains("ref"));
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a
    // reference stored as any type but std::int64_t fails the next assertion cleanly.
    const auto* contextRef = std::any_cast<std::int64_t>(&context.at("ref"));
    ASSERT_NE(contextRef, nullptr);
    EXPECT_EQ(std::to_string(*contextRef), refText);
}

// A PNG of one known colour, made here so the probe knows what to expect.
std::string solidPNG(const ui::Color& colour, int size) {
    // RGB24 has no alpha channel, so the encoded image is opaque and shows exactly the given
    // colour whatever lies behind it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(surface);
    const auto rgba = colour.rgba();
    cairo_set_source_rgb(cr, rgba.red, rgba.green, rgba.blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    // Cairo hands the PNG over in pieces, and the callback appends each one to the string passed
    // as the closure. The lambda captures nothing because it has to convert to a plain C function
    // pointer.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

TEST_F(ArticleViewerPageMessages, TheArticleIsDrawnInTheLightFaceWithItsServedImage) {
    const ui::Color imageColour = ui::Color::sRGB(200 / 255.0, 40 / 255.0, 120 / 255.0);
    test::FakeServer server;
    // An 8-pixel image is stretched to 200 by 150 in the article. Being one flat colour, it can be
    // probed at any inner point without allowing for scaling.
    server.respond("GET", "/solid.png", {.body = solidPNG(imageColour, 8), .contentType = "image/png"});
    const std::string body = "<p id=\"body\">The body of the test article runs the whole width of its column, so "
                             "that one line of it is a band of text.</p><img id=\"picture\" "
                             "style=\"display:block;width:200px;height:150px\" src=\"" +
                             server.url("/solid.png") + "\"><p>After the picture.</p>";
    const auto face = corekit::CoreFace::light();
    const ui::Color background = face->background.color;
    const auto record = [&](std::string html) {
        return ArticleViewer::Content{{"id", "1"}, {"title", "A Test Article"}, {"html", std::move(html)}};
    };

    // The page draws no title of an article's own (the title block over it does); the heading it draws, the
    // reading pane's placeholder while no article body is shown, carries the title colour.
    bool shown = false;
    // Content with an id but no html leaves the page without an article body, the state in which
    // the placeholder heading is drawn.
    viewer->setContent(ArticleViewer::Content{{"id", "0"}}, [&] { shown = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return shown; }, 60s));
    ASSERT_TRUE(evaluate(ArticleViewController::placeholderScript("No Article Selected", "") + "; true"));
    const ui::Rect heading = inWindow(rectOf("#tarvel-placeholder h1"));
    ASSERT_GT(heading.height(), 0);
    // The native headings, shown before the page exists, stand where the page draws its own: no jump once it does.
    const auto native = ArticlePlaceholderView::create(viewer->frame());
    // The native view is built with the viewer's frame and its text rectangle is relative to that
    // view, so the frame's top is added before comparing with the heading's window position. One
    // unit of rounding is allowed.
    EXPECT_NEAR(viewer->frame().minY() + native->textRect().minY(), heading.minY(), 1);
    // A screenshot holds only finished pixels, so the expected ink is the face's title colour laid
    // over the page background.
    const ui::Color titleColour = test::over(face->content.head.title.normal, background);
    const auto titled = shoot("article-viewer-title", [&](const test::Screenshot& shot) {
        return test::inkIn(shot, "the title", heading, titleColour, 0.08);
    });
    ASSERT_GT(titled.width(), 0) << titled.error();
    EXPECT_TRUE(test::inkIn(titled, "the title's letters", heading, titleColour, 0.08));

    // Both completions set the same flag, so without this reset the wait below could take the
    // first article's completion for the second's.
    shown = false;
    viewer->setContent(record(body), [&] { shown = true; });
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            // The chain yields null while no picture exists, false while it is loading, and then
            // its natural width, 8 for the served image. Hence the check below for a number above
            // 0: null and false are not numbers, and a broken image gives 0.
            const auto loaded = evaluate("document.querySelector('#picture') && "
                                         "document.querySelector('#picture').complete && "
                                         "document.querySelector('#picture').naturalWidth");
            return shown && loaded && loaded->is_number() && loaded->get<int>() > 0;
        },
        60s))
        << "the image never loaded";
    const ui::Rect text = inWindow(rectOf("#body"));
    const ui::Rect picture = inWindow(rectOf("#picture"));
    ASSERT_GT(picture.width(), 0);
    const ui::Color textColour = test::over(face->content.text, background);
    // The probe asks for picture and text together, since one can be painted in an earlier frame
    // than the other.
    const auto shot = shoot("article-viewer-light", [&](const test::Screenshot& taken) {
        return taken.shows("the image", picture.midX(), picture.midY(), imageColour) &&
               test::inkIn(taken, "the text", text, textColour, 0.08);
    });
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("inside the served image", picture.midX(), picture.midY(), imageColour));
    EXPECT_TRUE(shot.shows("the image's corner", picture.minX() + 3, picture.minY() + 3, imageColour));
    // Only the top 24 units of the paragraph are searched, so the ink has to be found in its first
    // lines and not just somewhere in the block.
    EXPECT_TRUE(
        test::inkIn(shot, "the body text", ui::Rect{text.minX(), text.minY(), text.width(), 24}, textColour, 0.08));
    EXPECT_TRUE(shot.shows("the margin beside the column", 8, text.midY(), background));
    // The closing paragraph sits just under the picture, so the point is taken 120 units lower to
    // land past it.
    EXPECT_TRUE(shot.shows("the margin below the article", 400, picture.maxY() + 120, background));
}

// Posts and tweets in the markup their renderers write: a Reddit link post's empty anchor shows as a button with its
// address, and a tweet's avatar, given as the "--image" of an inline style (unclosed, as the renderer writes it),
// comes through the image scheme like any image.
TEST_F(ArticleViewerPageMessages, RedditLinkPostsAndTweetsAreDressedWithTheirImages) {
    // Preview and avatar get clearly different colours, so one cannot pass for the other in a
    // screenshot.
    const ui::Color previewColour = ui::Color::sRGB(30 / 255.0, 160 / 255.0, 90 / 255.0);
    const ui::Color avatarColour = ui::Color::sRGB(230 / 255.0, 120 / 255.0, 20 / 255.0);
    test::FakeServer server;
    server.respond("GET", "/preview.png", {.body = solidPNG(previewColour, 160), .contentType = "image/png"});
    server.respond("GET", "/avatar.png", {.body = solidPNG(avatarColour, 48), .contentType = "image/png"});
    const auto background = corekit::CoreFace::light()->background.color;

    const std::string link = server.url("/story");
    showLoaded("<div class=\"tarvel-reddit-author\"><a href=\"" + server.url("/r/apple") +
               "\">r/apple</a> by <a href=\"" + server.url("/u/reader_one") + "\">u/reader_one</a></div><img src=\"" +
               server.url("/preview.png") +
               "\" /><div class=\"tarvel-link-button\"><a class=\"tarvel-link-button-a\" "
               "href=\"" +
               link + "\"></a></div><video poster=\"" + server.url("/preview.png") +
               "\" data-width=\"320\"  controls src=\"" + server.url("/video.mp4") + "\"></video>");
    const auto label =
        evaluate("getComputedStyle(document.querySelector('.tarvel-link-button-a'), '::before').content");
    ASSERT_TRUE(label);
    // Computed "content" is serialised with its quotation marks, so the expected value carries
    // them too.
    EXPECT_EQ(*label, "\"" + link + "\"");
    const auto video = evaluate("(function () { const v = document.querySelector('video');"
                                " return [v.getAttribute('src'), v.getAttribute('poster'), v.style.width]; })()");
    ASSERT_TRUE(video);
    // The prefix goes straight in front of the whole address, so its scheme gains "tarvel-" and
    // the rest is unchanged. The data-width of 320 ends up as an inline width of 320px.
    EXPECT_EQ(*video, nlohmann::json::array(
                          {"tarvel-" + server.url("/video.mp4"), "tarvel-" + server.url("/preview.png"), "320px"}));
    const ui::Rect preview = inWindow(rectOf("#tarvel-content img"));
    const ui::Rect button = inWindow(rectOf(".tarvel-link-button-a"));
    ASSERT_GT(button.height(), 16) << "the empty anchor has a box";
    // The box is drawn in by 6 at each side and 4 at top and bottom, so the button's edge is not
    // mistaken for its label. A button of 200 by 30 leaves 188 by 22.
    const ui::Rect labelBox = {button.minX() + 6, button.minY() + 4, button.width() - 12, button.height() - 8};
    const auto post = shoot("reddit-link-post", [&](const test::Screenshot& shot) {
        return shot.shows("the preview", preview.midX(), preview.midY(), previewColour) &&
               test::drawnIn(shot, "the button's label", labelBox, background, 30);
    });
    ASSERT_GT(post.width(), 0) << post.error();
    EXPECT_TRUE(post.shows("the preview image", preview.midX(), preview.midY(), previewColour));
    EXPECT_TRUE(test::drawnIn(post, "the link button's address", labelBox, background, 30));

    // This markup has no img element, so the helper's image check is met at once and only the
    // article's completion is really awaited. The avatar's arrival is covered by the screenshot
    // probe below.
    showLoaded("<div class=\"tarvel-twitter\"><div><a href=\"" + server.url("/status/2") +
               "\" class=\"tarvel-twitter-retweeted\" data-user=\"Second User\" style=\"--image: url(" +
               server.url("/avatar.png") + ")\"></a></div><div class=\"tarvel-twitter-user\"><a href=\"" +
               server.url("/status/1") + "\"><span class=\"img\" style=\"--image: url(" + server.url("/avatar.png") +
               "\"></span><span class=\"name\">First User</span><span class=\"screen_name\" "
               "data-name=\"@first_user\"></span></a></div>The tweet's text.</div>");
    const auto banner = evaluate("getComputedStyle(document.querySelector('.tarvel-twitter-retweeted'), '::after')"
                                 ".content");
    ASSERT_TRUE(banner);
    // The name comes from the data-user attribute and the rest is fixed text. They are two strings
    // in the style, and each keeps its own quotes.
    EXPECT_EQ(*banner, "\"Second User\" \" retweeted\"");
    const ui::Rect avatar = inWindow(rectOf(".tarvel-twitter-user .img"));
    ASSERT_EQ(avatar.width(), 48);
    const auto tweet = shoot("tweet", [&](const test::Screenshot& shot) {
        return shot.shows("the avatar", avatar.midX(), avatar.midY(), avatarColour);
    });
    ASSERT_GT(tweet.width(), 0) << tweet.error();
    EXPECT_TRUE(tweet.shows("the avatar's middle", avatar.midX(), avatar.midY(), avatarColour));
    // A circle filling the 48-unit box has a radius of 24, and a point 2 in from both edges lies
    // about 31 from its centre. The avatar's colour must therefore be missing there, though a
    // square image would show it.
    EXPECT_FALSE(tweet.shows("the avatar's rounded corner", avatar.minX() + 2, avatar.minY() + 2, avatarColour));
}

// A 2x2 PNG of one colour.
const std::string& solidPNG() {
    static const char bytes[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00"
                                "\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49"
                                "\x44\x41\x54\x78\x9c\x63\xb8\xa0\x60\x00\x44\x0c\x10\x0a\x00\x22\x0e\x04\x81"
                                "\x20\x38\x97\x42\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The data contains zero bytes, so the length is given explicitly; the minus 1 drops the
    // terminator that the string literal adds.
    static const std::string png(bytes, sizeof bytes - 1);
    return png;
}

class ArticleHost final : public ui::ViewController {
public:
    // The viewer exists only once the view has been loaded; until then the member is null, which
    // is why the test's first wait checks the pointer before asking whether the page is ready.
    void loadView() override {
        viewer = ArticleViewer::create(ui::Rect{0, 0, 1000, 700});
        setView(viewer);
    }
    std::shared_ptr<ArticleViewer> viewer;
};

// The image viewer's panel needs the program's own window kind.
TEST(ArticleViewerImageHandOff, ATappedOrDoubleTappedImageOpensTheViewerOverItsHiddenCopyAndClosingShowsItAgain) {
    // There is no fixture here, so the steps of SetUpTestSuite, SetUp and TearDown are repeated by
    // hand. TARVEL_HOME is process-wide and now names this test's own directory.
    test::initGtk();
    static test::TempDir home;
    setenv("TARVEL_HOME", home.path().c_str(), 1);
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    corekit::CoreFace::setCurrent(corekit::CoreFace::light());
    {
        // Declared first in this block, so it is destroyed last and outlives the window whose
        // animations it drives. The block itself ends before the face is cleared and the main
        // context is released.
        test::ManualSprings springs;
        auto window = corekit::CoreWindow::create(ui::Rect(0, 0, 1000, 700));
        auto host = std::make_shared<ArticleHost>();
        window->setContentViewController(host);
        ui::WindowHost::of(window).show();
        // A reference to the member, not a copy, so the waits see the viewer even if the view is
        // loaded after this line.
        auto& viewer = host->viewer;
        ASSERT_TRUE(test::runMainUntil([&] { return viewer && viewer->isReady(); }, 60s));
        const auto evaluate = [&](const std::string& script) {
            std::optional<Result<nlohmann::json>> answer;
            viewer->page()->evaluate(script, ArticleViewerBase::kScriptWorld,
                                     [&](Result<nlohmann::json> value) { answer = std::move(value); });
            EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, 60s));
            return answer ? *answer : fail(Error{.message = "no answer"});
        };
        // The "?" stands for a failed read. It matches neither "hidden" nor the empty string, so
        // an error cannot satisfy the waits for either state.
        const auto visibility = [&] {
            const auto value = evaluate("document.querySelector('img').style.visibility");
            return value && value->is_string() ? value->get<std::string>() : std::string("?");
        };

        test::FakeServer server;
        server.respond("GET", "/solid.png", {.body = solidPNG(), .contentType = "image/png"});
        bool shown = false;
        viewer->setContent(ArticleViewer::Content{{"id", "1"},
                                                  {"html", "<p>Text</p><img style=\"width:200px;height:150px\" src=\"" +
                                                               server.url("/solid.png") + "\">"}},
                           [&] { shown = true; });
        ASSERT_TRUE(test::runMainUntil(
            [&] {
                const auto loaded = evaluate("document.querySelector('img') && document.querySelector('img').complete "
                                             "&& document.querySelector('img').naturalWidth");
                return shown && loaded && loaded->is_number() && loaded->get<int>() > 0;
            },
            60s));

        // A two-finger double tap at the image's middle, found from the page's own rectangle and the scroll view.
        const auto twoFingerDoubleTap = [&] {
            const auto r = evaluate("(function () { const r = document.querySelector('img').getBoundingClientRect();"
                                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
            ASSERT_TRUE(r && r->is_array() && r->size() == 2);
            const auto& scroller = *viewer->scrollView();
            const double top = scroller.frame().minY() + viewer->wkWebView()->frame().minY() - scroller.bounds().minY();
            ui::Event tap;
            tap.type = ui::EventType::smartMagnify;
            // The point is first worked out in the viewer's coordinates, with the same scroll
            // arithmetic as the fixture's, and converting to a null view then gives the window
            // coordinates an event carries.
            tap.locationInWindow =
                viewer->convertPointToView(ui::Point{(*r)[0].get<double>(), top + (*r)[1].get<double>()}, nullptr);
            window->sendEvent(tap);
        };
        const auto openPanel = [&] { return web::test::openImagePanel(*window); };
        // The openings run one after the other on the same page, so each pass must end with the
        // panel closed and the image visible, or the next would start from the wrong state.
        const struct {
            const char* what;
            std::function<void()> open;
        } openings[] = {
            {"a click", [&] { ASSERT_TRUE(evaluate("document.querySelector('img').click(); true")); }},
            {"a two-finger double tap", twoFingerDoubleTap},
        };
        for (const auto& opening : openings) {
            SCOPED_TRACE(opening.what);
            opening.open();
            ASSERT_TRUE(test::runMainUntil(
                [&] {
                    // Settling happens inside the condition so that animations started while the
                    // loop is pumped are finished too. The panel is checked first, which spares a
                    // script round trip until it is open.
                    springs.settle();
                    return openPanel() && visibility() == "hidden";
                },
                60s))
                << "the viewer never opened over the hidden image";
            auto panel = openPanel();
            // Settled once more so that the check below sees the finished opening: the page's copy
            // has to stay hidden for as long as the panel is up, not just during the transition.
            springs.settle();
            EXPECT_EQ(visibility(), "hidden") << "hidden while the viewer is open";

            panel->close();
            ASSERT_TRUE(test::runMainUntil(
                [&] {
                    springs.settle();
                    // An empty string means the inline visibility has been taken off again, which
                    // is the state the image had before it was opened.
                    return !panel->isOrderedIn() && visibility().empty();
                },
                60s))
                << "closing never showed the page's copy again";
        }
        // The window closes and the queue drains inside the block, while the springs, the server
        // and the face are all still there for any remaining work.
        if (auto* shownHost = ui::WindowHost::find(*window))
            shownHost->close();
        test::drainMainQueue();
    }
    corekit::CoreFace::setCurrent(nullptr);
    g_main_context_release(g_main_context_default());
}

TEST_F(ArticleViewerPageMessages, ArticleImagesLoadThroughTheImageSchemeFromTheServer) {
    // A 2x2 PNG of one colour.
    static const char png[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02"
                              "\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44"
                              "\x41\x54\x78\x9c\x63\xb8\xa0\x60\x00\x44\x0c\x10\x0a\x00\x22\x0e\x04\x81\x20"
                              "\x38\x97\x42\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    test::FakeServer server;
    server.respond("GET", "/solid.png", {.body = std::string(png, sizeof png - 1), .contentType = "image/png"});
    const std::string address = server.url("/solid.png");
    bool shown = false;
    viewer->setContent(ArticleViewer::Content{{"id", "1"},
                                              {"html", "<img style=\"width:100px;height:100px\" src=\"" + address +
                                                           "\" srcset=\"" + address + " 2x\">"}},
                       [&] { shown = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return shown; }, 60s));
    // getAttribute returns the text as it stands in the markup, whereas the src property would
    // give a resolved address.
    const auto src = evaluate("document.querySelector('img').getAttribute('src')");
    ASSERT_TRUE(src);
    EXPECT_EQ(*src, "tarvel-" + address);
    const auto srcset = evaluate("document.querySelector('img').getAttribute('srcset')");
    ASSERT_TRUE(srcset);
    // The address inside srcset is rewritten as well, and its "2x" descriptor has to survive.
    EXPECT_EQ(*srcset, "tarvel-" + address + " 2x");
    // Rewritten attributes alone do not show that the scheme delivers anything; a natural width
    // above 0 proves that image data arrived and was decoded.
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            const auto loaded = evaluate("document.querySelector('img').complete && "
                                         "document.querySelector('img').naturalWidth");
            return loaded && loaded->is_number() && loaded->get<int>() > 0;
        },
        60s))
        << "the image never loaded through the image scheme";
}

// The shared picker, recording the article each menu offered; the menu itself stays WebKit's.
class RecordingPicker final : public corekit::SharingServicePicker {
public:
    std::vector<Article> articles;
    // Leaves the request and the view untouched, so the menu is not altered, and keeps a copy of
    // the article for the test to read later.
    void rebuildContextMenu(ui::ContextMenuRequest&, ui::View&, const Article& article) override {
        articles.push_back(article);
    }
};

// The shared picker while it lives, so a failed assertion leaves no picker to the next test.
struct InstalledPicker {
    explicit InstalledPicker(std::shared_ptr<corekit::SharingServicePicker> picker) {
        corekit::SharingServicePicker::setShared(std::move(picker));
    }
    // Runs on an early return from a failed assertion as well, since the destructor is tied to the
    // test's scope.
    ~InstalledPicker() { corekit::SharingServicePicker::setShared(nullptr); }
};

// Real clicks (the X server's): a press in the page ends the last menu's context, and a right click's menu offers
// the article to the picker.
TEST_F(ArticleViewerPageMessages, AClickInThePageEndsTheMenusContextAndItsMenuOffersTheArticle) {
    // The test keeps its own reference, because it reads the recorded articles after sharing the
    // picker.
    auto picker = std::make_shared<RecordingPicker>();
    const InstalledPicker installed(picker);
    bool shown = false;
    std::string html;
    // Enough paragraphs to fill the window, so that the clicks at 400, 400 land on article text.
    for (int i = 0; i < 40; ++i)
        html += "<p>A line of the article's text to click on.</p>";
    viewer->setContent(
        ArticleViewer::Content{
            {"id", "Local/u/5"}, {"title", "Clicked"}, {"link", "https://example.com/clicked"}, {"html", html}},
        [&] { shown = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return shown; }, 60s));
    // Planted by hand to play the part of an earlier menu's context; the plain left click that
    // follows must clear it.
    viewer->setSharingContext(corekit::CoreContextShareable::SharingContext{{"ref", std::int64_t{9}}});
    ASSERT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, 400, 400) + " click 1"));
    EXPECT_TRUE(test::runMainUntil([&] { return !viewer->sharingContext(); }, 10s));

    ASSERT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, 400, 400) + " click 3"));
    ASSERT_TRUE(test::runMainUntil([&] { return !picker->articles.empty(); }, 30s)) << "no menu reached the picker";
    // The picker's article is filled from the content given above: "link" becomes link, "id"
    // becomes itemId and "title" becomes itemTitle.
    EXPECT_EQ(picker->articles.front().link, "https://example.com/clicked");
    EXPECT_EQ(picker->articles.front().itemId, "Local/u/5");
    EXPECT_EQ(picker->articles.front().itemTitle, "Clicked");
    (void)test::xdotool(*window, "key Escape");
}

} // namespace
} // namespace tarvel
