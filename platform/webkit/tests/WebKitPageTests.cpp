/*
 * Runs real WebKitPage objects on a GTK display and checks what they answer, send, refuse and
 * show. Most tests follow one path: put HTML in a shared map under a test address, set callbacks,
 * start a load, then spin the main loop until a flag or optional filled by a callback is set. The
 * callbacks capture locals by reference, so they are set before the load starts, and the shared
 * load helper clears its own before returning. Scheme handlers are registered once for the suite
 * on the article context; the page map and request counter behind them outlive each single test.
 */
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebContext_Native.h"
#include "platform/webkit/WebKitLate.h"
#include "platform/webkit/WebKitPage.h"

namespace tarvel::platform {
namespace {

// Linked in, WebKit would be loaded and relocated at every start of the program. First in the file, so it also holds
// when the whole program runs in one process.
TEST(WebKitLibraryTest, OpensAtTheFirstWebContextAndNotBefore) {
    test::initGtk();
    // RTLD_NOLOAD only asks whether the library is already resident and never loads it, so the
    // probe cannot cause what it tests for.
    EXPECT_EQ(::dlopen(TARVEL_WEBKIT_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded before any page";
    (void)WebContext::privateBrowser();
    void* loaded = ::dlopen(TARVEL_WEBKIT_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    // A successful probe adds a reference to the library even with RTLD_NOLOAD; closing it gives
    // back just that one.
    if (loaded)
        ::dlclose(loaded);
}

// Pages served from a scheme of the article context, as the program serves its own.
class WebKitPageTest : public testing::Test {
protected:
    // Runs once, before the fixture's first test. The environment variable is set ahead of the
    // first context this function asks for, and the folder object is static so that it lives on
    // after the function returns.
    static void SetUpTestSuite() {
        test::initGtk();
        // The browser context keeps its session in the program's folders: here, a folder of the test's own.
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
        // The map is searched when a request arrives, not at registration, so a test can add its
        // page at any time before loading it. An address that was never added fails with 404.
        WebContext::article().registerScheme("tarvel-test", [](std::shared_ptr<SchemeRequest> request) {
            const auto found = pages().find(request->uri());
            if (found == pages().end())
                return request->fail(Error{.code = 404, .message = "No such page."});
            request->finish(found->second, "text/html");
        });
        // Answers any address of this scheme with the same page and counts the request, so a test
        // can tell whether a request got as far as the handler.
        WebContext::article().registerScheme("tarvel-article", [](std::shared_ptr<SchemeRequest> request) {
            ++articleRequests();
            request->finish("<p>article</p>", "text/html");
        });
    }
    // A static function rather than a fixture member, because the scheme handlers are set up
    // without a fixture instance. Entries stay from test to test.
    static std::map<std::string, std::string>& pages() {
        static std::map<std::string, std::string> served;
        return served;
    }
    // Never reset, so a test has to compare it with a value taken at its own start, not with zero.
    static int& articleRequests() {
        static int count = 0;
        return count;
    }

    // Loads a served page and waits until it finished loading.
    std::shared_ptr<WebKitPage> load(const std::string& html, WebContext& context = WebContext::article()) {
        const std::string uri = "tarvel-test://page/" + std::to_string(++m_pages);
        pages()[uri] = html;
        auto page = WebKitPage::create(context, "3.1");
        bool finished = false;
        // The flag is sticky: once finished has been seen, a later event cannot set it back to
        // false before the wait looks at it.
        page->onLoadChanged = [&finished](LoadEvent event) { finished = finished || event == LoadEvent::finished; };
        page->loadUri(uri);
        // An EXPECT, since GoogleTest's ASSERT macros return without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60))) << uri;
        // The callback refers to a local of this function, and the page outlives it.
        page->onLoadChanged = nullptr;
        return page;
    }

    // Turns the asynchronous evaluate into a plain call in the page's own world. The outer
    // optional means "not answered yet", while the inner Result carries the script's value or its
    // exception; a timeout comes back as an error too.
    Result<nlohmann::json> run(WebPage& page, const std::string& script) {
        std::optional<Result<nlohmann::json>> answer;
        page.evaluate(script, "", [&](Result<nlohmann::json> result) { answer = std::move(result); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60))) << script;
        return answer.value_or(fail(Error{.message = "no answer"}));
    }

private:
    int m_pages = 0;
};

TEST_F(WebKitPageTest, AMessageFromASchemePageArrivesAsJson) {
    std::optional<nlohmann::json> received;
    const std::string uri = "tarvel-test://page/message";
    // In a raw string the escapes reach the page untouched, so it is JavaScript that turns them
    // into the é and the line break expected below.
    pages()[uri] = R"(<script>
        window.webkit.messageHandlers.ready.postMessage({n: 1.5, s: "\u00e9\n", list: [true, null], o: {k: "v"}});
    </script>)";
    auto page = WebKitPage::create(WebContext::article(), "3.1");
    // Registered before the load, because the page's script posts its message while the document
    // is being parsed.
    page->addScriptMessageHandler("ready", "", [&](const nlohmann::json& body) { received = body; });
    page->loadUri(uri);
    ASSERT_TRUE(test::runMainUntil([&] { return received.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*received, (nlohmann::json{{"n", 1.5}, {"s", "é\n"}, {"list", {true, nullptr}}, {"o", {{"k", "v"}}}}));

    // The reload runs the same posting script again, so a handler still attached would fill this
    // once more before the load finishes.
    received.reset();
    page->removeScriptMessageHandler("ready", "");
    bool finished = false;
    page->onLoadChanged = [&](LoadEvent event) { finished = finished || event == LoadEvent::finished; };
    page->reload();
    ASSERT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60)));
    EXPECT_FALSE(received) << "a removed handler hears nothing";
}

TEST_F(WebKitPageTest, EvaluateAnswersValuesAndErrors) {
    auto page = load(R"(<script>window.tarvel = {ping: function () { return "true"; }};</script>)");
    // The function returns the text "true", which must stay a JSON string and not turn into a
    // boolean.
    EXPECT_EQ(run(*page, "tarvel.ping()"), nlohmann::json("true"));
    EXPECT_EQ(run(*page, "({a: [1, 2.5], b: null})"), (nlohmann::json{{"a", {1, 2.5}}, {"b", nullptr}}));
    // A default-constructed json is null, the value that stands for undefined.
    EXPECT_EQ(run(*page, "undefined"), nlohmann::json());
    const auto thrown = run(*page, "tarvel.missing()");
    ASSERT_FALSE(thrown);
    EXPECT_NE(thrown.error().detail.find("missing"), std::string::npos) << thrown.error().detail;
}

TEST_F(WebKitPageTest, CallFunctionHandsArgumentsOverAsValues) {
    auto page = load("<p>page</p>");
    // Holds what would break out of pasted script text: both kinds of quotes, a closing script
    // tag, a backslash and U+2028, which JavaScript counts as a line terminator.
    const std::string tricky = "a \"quoted\" 'text' </script><script>alert(1)</script> \\ \u2028 end";
    std::optional<Result<nlohmann::json>> answer;
    page->callFunction("return [s, n, o, nothing, typeof alert];",
                       {{"s", tricky}, {"n", -7}, {"o", {{"list", {1, "x", tricky}}}}, {"nothing", nullptr}}, "",
                       [&](Result<nlohmann::json> result) { answer = std::move(result); });
    ASSERT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(*answer) << answer->error().detail;
    EXPECT_EQ(**answer, (nlohmann::json{tricky, -7, {{"list", {1, "x", tricky}}}, nullptr, "function"}));

    answer.reset();
    // As a parameter name this key would close the parameter list and add a call of its own. The
    // main loop is not run before the check, so the callback has to be called inside callFunction
    // itself.
    page->callFunction("return 1;", {{"x); alert(1); (y", 1}}, "",
                       [&](Result<nlohmann::json> result) { answer = result; });
    ASSERT_TRUE(answer.has_value()) << "a name that is no identifier is refused at once";
    EXPECT_FALSE(*answer);
}

TEST_F(WebKitPageTest, TheUserAgentEndsInTheProgramsNameAndVersion) {
    auto page = load("<p>page</p>");
    EXPECT_TRUE(page->userAgent().ends_with(" Tarvel/3.1")) << page->userAgent();
    // Compares the value the page object reports with the one a script inside the page reads.
    EXPECT_EQ(run(*page, "navigator.userAgent"), nlohmann::json(page->userAgent())) << "what the page sends";
}

// A browser's caches would grow with every article read (the library's default has changed between versions).
TEST_F(WebKitPageTest, ArticlePagesCacheAsADocumentViewer) {
    EXPECT_EQ(webkit_web_context_get_cache_model(WebContext::article().native().context.get()),
              WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto page = load("<p>page</p>");
    EXPECT_EQ(run(*page, "document.body.textContent"), nlohmann::json("page")) << "a page still loads and runs";
}

// Painted on the GPU, an article page's web process held a GL context and its shader programs for a document the
// program lays out itself; browser pages show the web as it is and keep the library's defaults.
TEST_F(WebKitPageTest, ArticlePagesPaintWithoutTheGPUAndBrowserPagesKeepIt) {
    auto article = load("<p>page</p>");
    // The cast relies on widget() being the WebKitWebView itself, not a container around it.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(article->widget()));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // getContext answers null when the context type is unavailable, so this checks the effect in
    // the page as well as the setting.
    EXPECT_EQ(run(*article, "document.createElement('canvas').getContext('webgl') === null"), nlohmann::json(true))
        << "no WebGL in an article";

    auto browser = WebKitPage::create(WebContext::browser(), "3.1");
    settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(browser->widget()));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    EXPECT_TRUE(webkit_settings_get_enable_webgl(settings));
}

TEST_F(WebKitPageTest, UserScriptsRunUntilRemoved) {
    const std::string uri = "tarvel-test://page/scripts";
    pages()[uri] = "<p>page</p>";
    auto page = WebKitPage::create(WebContext::article(), "3.1");
    std::vector<nlohmann::json> heard;
    page->addScriptMessageHandler("probe", "", [&](const nlohmann::json& body) { heard.push_back(body); });
    // The injection time is given because the default is the document's end, when parsing is over
    // and readyState would no longer be "loading".
    page->addUserScript(UserScript{.source = "window.webkit.messageHandlers.probe.postMessage(document.readyState)",
                                   .injectionTime = UserScript::InjectionTime::documentStart});
    bool finished = false;
    page->onLoadChanged = [&](LoadEvent event) { finished = finished || event == LoadEvent::finished; };
    page->loadUri(uri);
    // Waits for both, as the script's message and the load event arrive through separate
    // callbacks.
    ASSERT_TRUE(test::runMainUntil([&] { return finished && !heard.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(heard, std::vector<nlohmann::json>{"loading"}) << "at the document's start";

    page->removeAllUserScripts();
    finished = false;
    page->reload();
    ASSERT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60)));
    // The handler is still registered and the served page posts nothing itself, so a second
    // message could only come from the removed script.
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(WebKitPageTest, ABrowserPageNeverReachesTheArticleSchemes) {
    const int before = articleRequests();
    auto browser = WebKitPage::create(WebContext::browser(), "3.1");
    std::optional<Error> failed;
    browser->onLoadFailed = [&](const std::string&, const Error& error) { failed = error; };
    browser->loadUri("tarvel-article://index.html");
    ASSERT_TRUE(test::runMainUntil([&] { return failed.has_value(); }, std::chrono::seconds(60)));
    // The failure alone would not show where the load was stopped; the unchanged count shows that
    // the handler was never asked.
    EXPECT_EQ(articleRequests(), before);

    // A browser page's script cannot fetch from them either.
    browser->onLoadFailed = nullptr;
    bool finished = false;
    browser->onLoadChanged = [&](LoadEvent event) { finished = finished || event == LoadEvent::finished; };
    // The HTML is handed over directly, and the base address gives the page an ordinary web origin
    // to fetch from.
    browser->loadHtml("<p>web</p>", "http://127.0.0.1/");
    ASSERT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60)));
    std::optional<Result<nlohmann::json>> answer;
    // The returned promise is awaited, and the catch turns a rejected fetch into a value, so both
    // outcomes arrive as plain strings.
    browser->callFunction(
        "try { await fetch('tarvel-article://index.html'); return 'read'; } catch (e) { return 'refused'; }", {}, "",
        [&](Result<nlohmann::json> result) { answer = std::move(result); });
    ASSERT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(answer->value_or("no answer"), nlohmann::json("refused"));
    EXPECT_EQ(articleRequests(), before);

    // The counterpart to the checks above: the same address requested from an article page does
    // raise the count, so the earlier unchanged count is not due to a dead handler.
    auto article = load(R"(<iframe src="tarvel-article://index.html"></iframe>)");
    EXPECT_TRUE(test::runMainUntil([&] { return articleRequests() > before; }, std::chrono::seconds(60)))
        << "the article context serves it";
}

// A failed load shows WebKit's own error page unless the owner says it in its own words (the sign-in's alert), when
// an empty page stands at the address instead.
TEST_F(WebKitPageTest, AnOwnerThatTellsItsLoadErrorsGetsNoErrorPageBehindIt) {
    for (const bool itself : {false, true}) {
        SCOPED_TRACE(itself ? "told by the owner" : "WebKit's page");
        auto page = WebKitPage::create(WebContext::browser(), "3.1");
        page->showsLoadErrorsItself = itself;
        bool failed = false;
        page->onLoadFailed = [&](const std::string&, const Error&) { failed = true; };
        page->loadUri("tarvel-article://index.html"); // refused to every browser page
        // Waits for the end of loading as well as the failure, so that the text is read from what
        // finally stands in the view.
        ASSERT_TRUE(test::runMainUntil([&] { return failed && !page->isLoading(); }, std::chrono::seconds(60)));
        std::optional<Result<nlohmann::json>> shown;
        page->callFunction("return document.body ? document.body.innerText.trim() : '';", {}, "",
                           [&](Result<nlohmann::json> result) { shown = std::move(result); });
        ASSERT_TRUE(test::runMainUntil([&] { return shown.has_value(); }, std::chrono::seconds(60)));
        const auto text = shown->value_or(nlohmann::json("no answer"));
        // Stops here on any other type, because get<std::string>() below would throw.
        ASSERT_TRUE(text.is_string()) << text.dump();
        // With false some text must be showing, and with true none: emptiness has to equal the
        // flag in both rounds.
        EXPECT_EQ(text.get<std::string>().empty(), itself) << text.dump();
        EXPECT_EQ(page->uri(), "tarvel-article://index.html") << "the address stays the one asked for";
        // The flag it captures is declared after the page and so is destroyed before it.
        page->onLoadFailed = nullptr;
    }
}

TEST_F(WebKitPageTest, PolicyCallbacksDecideNavigationsAndResponses) {
    const std::string uri = "tarvel-test://page/policy";
    pages()[uri] = R"(<a id="next" href="tarvel-test://page/elsewhere">next</a>)";
    auto page = WebKitPage::create(WebContext::article(), "3.1");
    std::vector<NavigationAction> asked;
    std::vector<NavigationResponse> responses;
    // Asked for the initial load as well as for the click, hence the wait for two entries below.
    // Only the link's target is refused.
    page->onNavigationPolicy = [&](const NavigationAction& action) {
        asked.push_back(action);
        return action.uri.ends_with("/elsewhere") ? PolicyDecision::ignore : PolicyDecision::use;
    };
    page->onResponsePolicy = [&](const NavigationResponse& response) {
        responses.push_back(response);
        return PolicyDecision::use;
    };
    bool finished = false;
    page->onLoadChanged = [&](LoadEvent event) { finished = finished || event == LoadEvent::finished; };
    page->loadUri(uri);
    ASSERT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60)));
    ASSERT_FALSE(responses.empty());
    EXPECT_EQ(responses[0].uri, uri);
    EXPECT_EQ(responses[0].mimeType, "text/html");
    EXPECT_TRUE(responses[0].isMainFrame && responses[0].canShowMimeType);

    run(*page, "document.getElementById('next').click(); 1");
    ASSERT_TRUE(test::runMainUntil([&] { return asked.size() >= 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(asked.back().uri, "tarvel-test://page/elsewhere");
    EXPECT_EQ(asked.back().type, NavigationAction::Type::linkClicked);
    // Lets queued work run first, so that a navigation wrongly let through would have a chance to
    // change the address.
    EXPECT_TRUE(test::drainMainQueue());
    EXPECT_EQ(page->uri(), uri) << "the ignored navigation never happened";
}

// Serves as the target of a menu item: it notes the name of each action it receives and reports it
// as handled.
class Recorder final : public ui::Responder {
public:
    std::vector<std::string> performed;
    bool performAction(ui::Action action, ui::Responder*) override {
        performed.emplace_back(action.name());
        return true;
    }
};

// WebKit's menu as it would show over a link, through the page's context-menu request and back.
TEST_F(WebKitPageTest, TheContextMenuRequestCarriesTheHitTestAndTheEntriesAdded) {
    auto page = WebKitPage::create(WebContext::article(), "3.1");
    auto target = std::make_shared<Recorder>();
    std::vector<ui::ContextMenuRequest> requests;
    page->onContextMenu = [&](ui::ContextMenuRequest& request) {
        // The copy is taken before the entries are added, yet its menu is later expected to have
        // three items: the copy and the request refer to the same menu object.
        requests.push_back(request);
        auto share = ui::MenuItem::create("Share Link", ui::Action("shareLink:"));
        share->setTarget(target);
        request.menu->addItem(ui::MenuItem::separatorItem());
        request.menu->addItem(share);
    };
    // Stands in for a right click: builds a menu with one stock item, describes a linked image as
    // the hit, and emits the view's signal by hand. The caller owns the returned menu and must
    // unref it.
    const auto open = [&](const char* identifier) {
        WebKitContextMenu* menu = webkit_context_menu_new();
        webkit_context_menu_append(menu,
                                   webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
        // Without an identifier the menu carries no user data, and the request's identifier is
        // then expected to be empty, not absent.
        if (identifier)
            webkit_context_menu_set_user_data(menu, g_variant_new_string(identifier));
        GObject* hit = G_OBJECT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                                             WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK | WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE,
                                             "link-uri", "https://a.example/story", "image-uri",
                                             "https://a.example/i.png", nullptr));
        gboolean handled = FALSE;
        g_signal_emit_by_name(page->widget(), "context-menu", menu, hit, &handled);
        g_object_unref(hit);
        return menu;
    };

    WebKitContextMenu* menu = open(nullptr);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].linkUri, "https://a.example/story");
    EXPECT_EQ(requests[0].imageUri, "https://a.example/i.png");
    EXPECT_EQ(requests[0].mediaUri, std::nullopt);
    EXPECT_EQ(requests[0].identifier, "");
    ASSERT_EQ(requests[0].menu->numberOfItems(), 3u) << "WebKit's item, then ours";
    // The item's tag carries WebKit's stock action number, which ties the toolkit's entry to the
    // original one.
    EXPECT_EQ(requests[0].menu->itemAt(0)->tag(), WEBKIT_CONTEXT_MENU_ACTION_RELOAD);

    // From here the check is on WebKit's own menu object: the separator and the entry added to the
    // request must have been written back into it.
    ASSERT_EQ(webkit_context_menu_get_n_items(menu), 3u);
    EXPECT_EQ(webkit_context_menu_item_get_stock_action(webkit_context_menu_get_item_at_position(menu, 0)),
              WEBKIT_CONTEXT_MENU_ACTION_RELOAD)
        << "WebKit's own item kept as it was";
    EXPECT_TRUE(webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, 1)));
    GAction* share = webkit_context_menu_item_get_gaction(webkit_context_menu_get_item_at_position(menu, 2));
    ASSERT_NE(share, nullptr);
    // Activating the GAction does what picking the entry would, and the call must come out at the
    // target's performAction.
    g_action_activate(share, nullptr);
    EXPECT_EQ(target->performed, std::vector<std::string>{"shareLink:"}) << "choosing our entry performs its action";
    g_object_unref(menu);

    menu = open("tarvel-context");
    EXPECT_EQ(requests.back().identifier, "tarvel-context");
    g_object_unref(menu);
}

} // namespace
} // namespace tarvel::platform
