/*
 * Brings up the article page in its web view, decides when it may be given content, and rules on
 * where it may navigate. create() makes the viewer and setUp() wires callbacks, scripts and
 * observers before it loads the page address, which Loader answers with pageHTML(). The end of the
 * load and the entry into a window each set a flag, and becomeReadyIfPossible() turns the pair
 * into readiness and releases m_contentScripts, the queue through which setContent() hands over
 * articles. A reload takes readiness away again and drops what only the old page could have
 * answered. Callbacks given to the page and to the notification sources hold the viewer weakly.
 */
#include "article/ArticleViewer.h"

#include <any>
#include <cstdint>
#include <string_view>
#include <utility>

#include <gio/gio.h>

#include "article/ArticleContent.h"
#include "article/ArticleViewer_Loader.h"
#include "article/ArticleViewer_PullView.h"
#include "article/ArticleViewer_TitleView.h"
#include "corekit/base/ContentSize.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/html/SafeMarkup.h"
#include "platform/readingaid/ReadingAidSettings.h"
#include "platform/support/Log.h"
#include "platform/ui/MainThread.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"
#include "store/Items.h"
#include "store/Settings.h"
#include "store/User_Accounts.h"
#include "sync/ServiceError.h"
#include "web/ImageLoader.h"

extern "C" GResource* tarvel_article_get_resource(void);
extern "C" void tarvel_article_register_resource(void);

namespace tarvel {

namespace {

constexpr std::string_view kResourcePrefix = "/com/tarvelapp/Tarvel/article/";
// Seconds, about 16.7 ms: the pause before each look waitForLoad() takes at the page.
constexpr double kPollInterval = 1.0 / 60;

// A page file bundled into the program; none when it is missing.
std::optional<std::string> pageResource(std::string_view name) {
    const std::string path = std::string(kResourcePrefix) + std::string(name);
    // Registered by hand: a static library's constructor would be dropped by the linker.
    static GResource* const resource = [] {
        // A static's initializer runs once, so the bundle is registered at the first lookup and
        // later ones reuse the pointer.
        tarvel_article_register_resource();
        return tarvel_article_get_resource();
    }();
    GError* error = nullptr;
    GBytes* bytes = g_resource_lookup_data(resource, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        logLine("article page: " + path + " is missing: " + (error ? error->message : ""));
        g_clear_error(&error);
        return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied by its size, since the bytes need not end in a null, and copied before the unref,
    // after which the data may be gone.
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" to "aa" turns "ba" into "baa" and stops. `from` must not be empty, as an
    // empty text is found at every position and the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "%@" takes the next argument, "%%" is a percent sign; the arguments are never read as formats themselves.
std::string filledTemplate(std::string_view format, const std::vector<std::string_view>& arguments) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                // Slots beyond the last argument come out empty and surplus arguments are dropped:
                // "a%@b%@" with the one argument "x" gives "axb".
                if (next < arguments.size())
                    out += arguments[next++];
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Other percent signs, as in "50%;" or at the very end of the format, are copied as they
        // stand.
        out += format[i];
    }
    return out;
}

bool articleDefault(std::string_view key) {
    return platform::UserDefaults::standard()->boolValue(key);
}

} // namespace

// Forwards the scroll view's events to the viewer, held weakly.
class ArticleViewer::ScrollViewDelegate final : public corekit::tables::CoreScrollViewDelegate {
public:
    explicit ScrollViewDelegate(std::weak_ptr<ArticleViewer> viewer) : m_viewer(std::move(viewer)) {}
    bool scrollViewDidScroll(corekit::tables::CoreScrollView& scrollView) override {
        if (auto viewer = m_viewer.lock())
            viewer->handleScroll(scrollView.bounds(), scrollView.contentSize().height);
        return true;
    }
    bool scrollViewWillBeginDragging(corekit::tables::CoreScrollView&) override { return true; }
    bool scrollViewWillEndDragging(corekit::tables::CoreScrollView&, ui::Point, ui::Point*) override {
        if (auto viewer = m_viewer.lock())
            viewer->handlePullEnd();
        return true;
    }

private:
    std::weak_ptr<ArticleViewer> m_viewer;
};

// installScripts() adds a handler for each of these names and the destructor removes the same
// ones, so a new message belongs in this list to get both.
const std::vector<std::string>& ArticleViewer::messageNames() {
    static const std::vector<std::string> names{"nslog",         "layout",          "didRender", "imgTap",
                                                "imgTapAndHold", "contextImageRef", "keyDown"};
    return names;
}

std::shared_ptr<ArticleViewer> ArticleViewer::create(ui::Rect frame) {
    auto& context = platform::WebContext::article();
    // The schemes come before the first page of the context loads.
    web::ImageLoader::shared().registerSchemes(context);
    // The check keeps a second viewer on this context from registering the scheme again. One
    // handler is enough for all of them, because Loader finds the viewer by the page that asks.
    if (!context.servesScheme(Loader::kScheme))
        context.registerScheme(
            Loader::kScheme, [](std::shared_ptr<platform::SchemeRequest> request) { Loader::shared().serve(request); });
    auto page = platform::WebKitPage::create(context, std::string(appVersion()));
    return create(frame, std::move(page));
}

std::shared_ptr<ArticleViewer> ArticleViewer::create(ui::Rect frame, std::shared_ptr<platform::WebPage> page) {
    // Made in two steps because setUp() calls shared_from_this(), which throws until a shared
    // pointer owns the object. The constructor is protected, so make_shared cannot reach it.
    auto viewer = std::shared_ptr<ArticleViewer>(new ArticleViewer(frame));
    viewer->setUp(std::move(page));
    return viewer;
}

ArticleViewer::ArticleViewer(ui::Rect frame)
    : ArticleViewerBase(frame), m_contentScripts([this](const ContentScript& sent) {
          // Null arguments mark a plain script, which is evaluated as text; otherwise the values
          // are bound as the function's arguments. The call's result is ignored, since a script's
          // handler waits for the page's own report and not for this answer.
          if (sent.arguments.is_null())
              page()->evaluate(sent.script, kScriptWorld, [](Result<nlohmann::json>) {});
          else
              page()->callFunction(sent.script, sent.arguments, kScriptWorld, [](Result<nlohmann::json>) {});
      }) {
    // Nothing reaches the page before it is ready.
    m_contentScripts.setHeld(true);
}

// Takes back what setUp() hung on the scroll view and the page, as either may outlive the viewer:
// create(frame, page) accepts a page that its caller can still hold. The two guards cover a viewer
// that goes before a page was attached.
ArticleViewer::~ArticleViewer() {
    if (scrollView())
        scrollView()->setDelegate({});
    if (wkWebView()) {
        // Let go mid-transition: no spring keeps the picture or a moved page alive.
        endTransition();
        auto& webPage = *page();
        // Loader keys its viewers by the page's address in memory, so the entry goes while the
        // page still exists; a later page may be given the same address.
        Loader::shared().setArticleViewer(&webPage, nullptr);
        webPage.onNavigationPolicy = nullptr;
        webPage.onResponsePolicy = nullptr;
        webPage.onCreate = nullptr;
        webPage.onLoadChanged = nullptr;
        webPage.onWebProcessTerminated = nullptr;
        for (const auto& name : messageNames())
            webPage.removeScriptMessageHandler(name, kScriptWorld);
    }
}

// The order matters. setUpHost() comes first, since page() and scrollView() are used from then on,
// and loadUri() comes after the Loader entry, the policies and the scripts, which the first load
// already needs.
void ArticleViewer::setUp(std::shared_ptr<platform::WebPage> webPage) {
    webPage->setMediaPlaybackRequiresUserGesture(true);
    setUpHost(std::move(webPage));
    hidePageFromAccessibility();
    auto self = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    std::weak_ptr<ArticleViewer> weak = self;
    // serve() fails a request from a page that has no entry here, so this has to precede the load.
    Loader::shared().setArticleViewer(page().get(), self);

    // The parameter was moved into the host above and is empty now, so the page is fetched from
    // there.
    auto& webPage2 = *page();
    webPage2.onNavigationPolicy = [weak](const platform::NavigationAction& action) {
        auto viewer = weak.lock();
        // With the viewer gone nobody can judge the address, so the navigation is refused.
        return viewer ? viewer->decideNavigation(action) : platform::PolicyDecision::ignore;
    };
    webPage2.onResponsePolicy = [weak](const platform::NavigationResponse& response) {
        auto viewer = weak.lock();
        return viewer ? viewer->decideResponse(response) : platform::PolicyDecision::ignore;
    };
    webPage2.onCreate = [weak](const platform::NavigationAction& action) -> std::shared_ptr<platform::WebPage> {
        if (auto viewer = weak.lock())
            viewer->createWebView(action);
        return nullptr; // no window is ever made
    };
    webPage2.onLoadChanged = [weak](platform::LoadEvent event) {
        if (event != platform::LoadEvent::finished)
            return;
        if (auto viewer = weak.lock())
            viewer->didFinishNavigation();
    };
    webPage2.onWebProcessTerminated = [weak] {
        if (auto viewer = weak.lock())
            viewer->webContentProcessDidTerminate();
    };

    m_titleView = TitleView::create(self);
    m_scrollViewDelegate = std::make_shared<ScrollViewDelegate>(weak);
    scrollView()->setDelegate(m_scrollViewDelegate);
    installPull();

    // Installed before the first load, so the very first page parses with them.
    installScripts();
    webPage2.loadUri(Loader::kPageAddress);

    m_settingsObservation =
        Settings::addObserver(Settings::Key::anyArticleSetting, [weak](const platform::Notification&) {
            // A page not yet ready takes the style at readiness, so nothing is sent into a loading page.
            if (auto viewer = weak.lock(); viewer && viewer->isReady())
                viewer->reloadStyle();
        });
    const auto readingAidChanged = [weak](const platform::Notification&) {
        if (auto viewer = weak.lock(); viewer && viewer->isReady())
            viewer->reloadStyle();
    };
    m_readingAidObservation = Settings::addObserver(Settings::Key::anyReadingAidSetting, readingAidChanged);
    m_readingAidSettingsObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::kReadingAidSettingsDidChange), readingAidChanged);
    m_fontsObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(corekit::kFontDidChangeDefaults), [weak](const platform::Notification&) {
            if (auto viewer = weak.lock(); viewer && viewer->isReady()) {
                viewer->reloadStyle();
            }
        });
}

void ArticleViewer::installScripts() {
    if (m_scriptsAdded)
        return;
    const auto readability = pageResource("Readability.js");
    const auto script = pageResource("article.js");
    const auto reader = pageResource("reader.js");
    if (!readability || !script || !reader)
        return; // tried again on the next request
    // Set only after all three files were read, so the scripts go in together or not at all.
    // Without the flag a second call would put each of them into the page twice.
    m_scriptsAdded = true;
    using platform::UserScript;
    auto& webPage = *page();
    webPage.addUserScript(UserScript{.source = *readability,
                                     .frames = UserScript::Frames::top,
                                     .injectionTime = UserScript::InjectionTime::documentEnd,
                                     .world = kScriptWorld});
    // The closing bracket keeps this pass off the longer placeholder, which does not contain
    // "[PLATFORM]". With the members' initial values the two become "linux" and "true". The reader
    // script is appended afterwards, so placeholders in it would stay unfilled.
    std::string pageScript = replacingAll(*script, "[PLATFORM]", m_platform);
    pageScript = replacingAll(std::move(pageScript), "[PLATFORM_NATIVE_CONTEXT_MENU]", m_platformNativeContextMenu);
    // The reader's extraction runs on the page object, so it follows the page script in the same script.
    pageScript += "\n" + *reader;
    webPage.addUserScript(UserScript{.source = std::move(pageScript),
                                     .frames = UserScript::Frames::top,
                                     .injectionTime = UserScript::InjectionTime::documentEnd,
                                     .world = kScriptWorld});
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    for (const auto& name : messageNames())
        webPage.addScriptMessageHandler(name, kScriptWorld, [weak, name](const nlohmann::json& body) {
            if (auto viewer = weak.lock())
                viewer->handleScriptMessage(name, body);
        });
}

std::string ArticleViewer::classList() const {
    std::string classes = m_platform;
    // With the setting on, the text is "linux increase-contrast".
    if (articleDefault("article.increase-contrast"))
        classes += " increase-contrast";
    return classes;
}

std::string ArticleViewer::variablesText() const {
    std::string text;
    for (const auto& [name, value] : styleVariables()) {
        if (!text.empty())
            text += ";\n";
        // Only the value is escaped; a name from styleVariables() has to be valid as it stands.
        text += name + ": " + cssEscapedValue(value);
    }
    // The page reaches under the bar; the stream's headings start below it, where the native ones stand.
    if (!text.empty())
        text += ";\n";
    // The inset is cut to whole pixels, and no separator follows the last entry: one variable "a"
    // of value 1 gives "a: 1", ";", a line feed, then this line.
    text += "--def-placeholder-top: " + std::to_string(static_cast<int>(kArticleWebViewInset)) + "px";
    return text;
}

std::string ArticleViewer::pageHTML() const {
    const auto html = pageResource("article.html");
    const auto css = pageResource("article.css");
    if (!html || !css)
        return {};
    const std::string classes = classList();
    const std::string variables = variablesText();
    // Slots are filled by position alone, so the page file must name them in this order: classes,
    // variables, style sheet. The style sheet goes in as an argument, so its own percent signs are
    // left untouched.
    return filledTemplate(*html, {classes, variables, *css});
}

// Readiness.

void ArticleViewer::didFinishNavigation() {
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // Put off to a later turn, so the waiting blocks and readiness do not run inside the page's
    // load callback.
    platform::MainQueue::async([weak] {
        auto viewer = weak.lock();
        if (!viewer)
            return;
        viewer->m_documentReady = true;
        // The list is emptied before the first block runs, so a block that calls whenLoaded()
        // cannot change the vector being walked. Such a call runs its block at once, because
        // m_documentReady is already set.
        for (auto& block : std::exchange(viewer->m_loadedBlocks, {}))
            block();
        viewer->becomeReadyIfPossible();
    });
}

void ArticleViewer::whenLoaded(Block block) {
    if (m_documentReady)
        block();
    else
        m_loadedBlocks.push_back(std::move(block));
}

void ArticleViewer::viewDidMoveToWindow() {
    ArticleViewerBase::viewDidMoveToWindow();
    // Leaving a window changes nothing here: m_didMoveToWindow stays set, and a ready viewer stays
    // ready.
    if (!window())
        return;
    if (m_pull)
        m_pull->setContentsScale(window()->backingScaleFactor());
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    platform::MainQueue::async([weak] {
        auto viewer = weak.lock();
        if (!viewer)
            return;
        viewer->m_didMoveToWindow = true;
        viewer->becomeReadyIfPossible();
    });
}

// Called by both halves of readiness, whichever comes first; the second one gets past the test.
// After that it returns early until decideNavigation() clears m_isReady for a reload.
void ArticleViewer::becomeReadyIfPossible() {
    if (m_isReady || !m_documentReady || !m_didMoveToWindow)
        return;
    m_isReady = true;
    // Style and sizes go out before the queue is released, so a waiting article is rendered with
    // them in place. m_isReady is set ahead of them because layout values are sent only once the
    // viewer is ready.
    reloadStyle();
    layoutPage();
    m_contentScripts.setHeld(false);
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    platform::MainQueue::async([weak] {
        if (auto viewer = weak.lock())
            viewer->runReadyBlock();
    });
}

void ArticleViewer::runReadyBlock() {
    if (!m_readyBlock)
        return;
    // Taken out of the member before it runs, so the block may store a successor without
    // destroying itself in the middle of the call.
    auto block = std::exchange(m_readyBlock, nullptr);
    if (articleDefault("article.bionic-reader"))
        page()->evaluate("tarvel.setBionic(true)", kScriptWorld, [](Result<nlohmann::json>) {});
    block();
}

// Keeps a single block where whenLoaded() keeps a list: a second call before readiness drops the
// first block without running it.
void ArticleViewer::whenReady(Block block) {
    if (m_isReady)
        block();
    else
        m_readyBlock = std::move(block);
}

// Resets what was derived from the old record, then queues the new one; before readiness the
// script simply waits in the held queue. Without a record the completion runs at once and the page
// is sent nothing. The parameter is a copy, so a caller may pass the viewer's own m_content.
void ArticleViewer::setContent(std::optional<Content> content, Block completion) {
    // The previous page's images are no longer wanted.
    web::ImageLoader::shared().cancelActiveTasks();
    m_content = std::move(content);
    m_titleContent = m_content;
    pageTextChanged();
    m_shownHTML.reset();
    if (!m_content) {
        if (completion)
            completion();
        return;
    }
    const auto& record = *m_content;
    // Each new record starts as the plain article. Stored reader markup is only kept at hand
    // below, so that entering the reader view needs no fetch.
    m_readerMode = false;
    // Stored items from older versions and services that keep raw HTML are cleaned here as well.
    m_readerContent = record.contains(ArticleContent::Key::readerHtml)
                          ? std::optional(removingActiveAndEmbeddingMarkup(record.at(ArticleContent::Key::readerHtml)))
                          : std::nullopt;
    m_readerTitle = record.contains(ArticleContent::Key::readerTitle)
                        ? std::optional(record.at(ArticleContent::Key::readerTitle))
                        : std::nullopt;
    // The key's presence is enough; its value is not read.
    m_readerLoading = record.contains(ArticleContent::Key::enteringReader);
    // The account lookup is made only for a record that may carry the header.
    const bool feedbin =
        record.contains(ArticleContent::Key::id) && record.at(ArticleContent::Key::id).starts_with("Feedbin/");
    // Cleaning works on a copy, so m_content keeps the markup as it was stored.
    Content cleaned = record;
    if (const auto found = cleaned.find(ArticleContent::Key::html); found != cleaned.end())
        found->second = removingActiveAndEmbeddingMarkup(found->second);
    auto html =
        ArticleContent::feedbinTweetHTML(cleaned, record, m_readerMode, feedbin && User::Accounts::hasTwitterAccount());
    // No tweet markup was made, so the article's own cleaned HTML is used, or empty text when the
    // record has none.
    if (!html)
        html = cleaned.contains(ArticleContent::Key::html) ? std::move(cleaned.at(ArticleContent::Key::html))
                                                           : std::string();
    // Silent because the height travels in the object built below, which therefore needs the new
    // value first.
    updateTitleHeight(true);
    // Copied before the next statement moves the text away.
    m_shownHTML = *html;
    auto object = ArticleContent::pageContentObject(record, std::move(*html), ArticleContent::link(record),
                                                    m_titleHeight, m_readerLoading);
    // The record reaches the page as a value, never as script text.
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // The completion moves into the handler, so it waits until the page has applied the script and
    // not merely been sent it. Should the viewer be gone by then, the completion is dropped
    // without being called.
    m_contentScripts.enqueue(ContentScript{.script = "tarvel.set(content);",
                                           .handler =
                                               [weak, completion = std::move(completion)]() mutable {
                                                   if (auto viewer = weak.lock())
                                                       viewer->contentDidLoad(std::move(completion));
                                               },
                                           .arguments = nlohmann::json{{"content", std::move(object)}}});
}

// Policy.

void ArticleViewer::handOver(const platform::NavigationAction& action) {
    if (auto delegate = this->delegate())
        delegate->articleViewerNavigationAction(*this, action);
}

platform::PolicyDecision ArticleViewer::decideNavigation(const platform::NavigationAction& action) {
    using platform::NavigationAction;
    // The first load does not come in here, since m_isReady is still false then; only a later load
    // of the page address counts as a reload.
    if (m_isReady && action.uri.starts_with(Loader::kPageAddress)) {
        // The page itself loads again: the current article is rendered once it is ready.
        m_isReady = false;
        pageWillReload();
        // Closed after pageWillReload() has emptied it, so scripts queued from now on wait for
        // becomeReadyIfPossible() and reach the new page.
        m_contentScripts.setHeld(true);
        std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
        // The emptied queue no longer holds the article, so this block hands it over afresh from
        // m_content.
        m_readyBlock = [weak] {
            auto viewer = weak.lock();
            if (!viewer)
                return;
            if (viewer->m_content)
                viewer->setContent(viewer->m_content);
            viewer->layoutPage();
        };
        return platform::PolicyDecision::use;
    }
    // A new window is decided where WebKit asks for it (createWebView), which makes none.
    if (action.isNewWindow)
        return platform::PolicyDecision::use;
    // WebKitGTK names no target or source frame: a user's navigation never moves the article, and a main-frame
    // load other than the page is refused when its response comes.
    if (action.type != NavigationAction::Type::other) {
        handOver(action);
        return platform::PolicyDecision::ignore;
    }
    return platform::PolicyDecision::use;
}

platform::PolicyDecision ArticleViewer::decideResponse(const platform::NavigationResponse& response) {
    // Only the main frame is held to the page address; frames embedded in an article may load
    // their own, subject to the type test below.
    if (response.isMainFrame && response.uri != Loader::kPageAddress) {
        // A script in the article sent the page elsewhere: the address goes to the delegate, the page stays.
        platform::NavigationAction action{.uri = response.uri, .type = platform::NavigationAction::Type::other};
        handOver(action);
        return platform::PolicyDecision::ignore;
    }
    if (!response.canShowMimeType)
        return platform::PolicyDecision::ignore; // never a download WebKit would start on its own
    return platform::PolicyDecision::use;
}

void ArticleViewer::createWebView(const platform::NavigationAction& action) {
    // Image addresses carry the image scheme's prefix: the delegate opens the address on the web's own scheme.
    if (action.uri.starts_with("tarvel-http")) {
        auto rewritten = action;
        // "tarvel-" has seven characters, so "tarvel-https:" becomes "https:" and "tarvel-http:"
        // becomes "http:"; the prefix test matches both.
        rewritten.uri = action.uri.substr(7);
        handOver(rewritten);
        return;
    }
    handOver(action);
}

void ArticleViewer::pageWillReload() {
    // The new page acknowledges nothing the old one was given, so a waiting script would hold the queue for good.
    m_contentScripts.clear();
    m_inTransaction = false;
    // A kept report describes the old document, and applying it later would give the new page the
    // wrong sizes.
    m_needsDidLayout.reset();
    setWkWebViewLayoutDisabled(false);
    endTransition();
}

// The reload comes back through decideNavigation(), which for a ready viewer withdraws readiness
// and arranges for the article to be shown again. pageWillReload() then runs a second time, on
// state that is already cleared.
void ArticleViewer::reloadPage() {
    pageWillReload();
    page()->reload();
}

void ArticleViewer::webContentProcessDidTerminate() {
    reloadPage();
}

// Looks at isLoading() again and again until it is false. The first look also waits one interval,
// which gives a reload just asked for time to begin. The completion runs after a failed load too,
// and when the viewer has gone, so its caller is not left waiting.
void ArticleViewer::waitForLoad(Block completion) {
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // The closure holds the pointer to itself, which keeps it alive between two looks without an
    // owner outside.
    auto check = std::make_shared<std::function<void()>>();
    *check = [weak, completion = std::move(completion), check]() mutable {
        auto viewer = weak.lock();
        if (viewer && viewer->page()->isLoading()) {
            platform::Clock::current().schedule(platform::Clock::seconds(kPollInterval),
                                                [check] { platform::MainQueue::async([check] { (*check)(); }); });
            return;
        }
        // Moved to a local because clearing *check destroys the closure with its captures; after
        // that only locals may be used.
        auto done = std::move(completion);
        *check = nullptr; // ends the cycle the closure holds on itself
        if (done)
            done();
    };
    platform::Clock::current().schedule(platform::Clock::seconds(kPollInterval),
                                        [check] { platform::MainQueue::async([check] { (*check)(); }); });
}

void ArticleViewer::ping(Block completion) {
    // A viewer that is not ready is still loading its page, so there is no script to ask yet.
    if (!m_isReady)
        return waitForLoad(std::move(completion));
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    page()->evaluate("tarvel.ping()", kScriptWorld,
                     [weak, completion = std::move(completion)](Result<nlohmann::json> answer) mutable {
                         // The answer has to be the text "true": a JSON boolean, another text or a
                         // failed call all lead to the reload below.
                         if (answer && answer->is_string() && answer->get<std::string>() == "true") {
                             if (completion)
                                 platform::MainQueue::async(std::move(completion));
                             return;
                         }
                         auto viewer = weak.lock();
                         if (!viewer) {
                             if (completion)
                                 completion();
                             return;
                         }
                         // Asked for before the wait, since waitForLoad() ends as soon as it finds
                         // the page not loading.
                         viewer->reloadPage();
                         viewer->waitForLoad(std::move(completion));
                     });
}

// Page messages and the embedded views.

void ArticleViewer::viewContextImage() {
    if (!m_sharingContext)
        return;
    const auto ref = m_sharingContext->find("ref");
    if (ref == m_sharingContext->end())
        return;
    // The pointer form yields null for another type where the reference form would throw. The type
    // must match exactly, so a plain int under "ref" is dropped as well.
    const auto* number = std::any_cast<std::int64_t>(&ref->second);
    if (!number)
        return; // only an integer reference is written into the script
    page()->evaluate("tarvel.viewContextImage(" + std::to_string(*number) + ")", kScriptWorld,
                     [](Result<nlohmann::json>) {});
}

bool ArticleViewer::shouldSpacebarScroll(int direction) {
    auto delegate = this->delegate();
    // Without a delegate to object, the space bar scrolls.
    return !delegate || delegate->articleViewerShouldSpacebarScroll(*this, direction);
}

std::optional<std::string> ArticleViewer::hoverTextForUrl(const std::string& url) {
    auto delegate = this->delegate();
    return delegate ? delegate->articleViewerHoverTextForUrl(*this, url) : std::nullopt;
}

// The page scheme.

ArticleViewer::Loader& ArticleViewer::Loader::shared() {
    // Never deleted, so a viewer destroyed while the program exits can still take its entry out.
    static auto* loader = new Loader;
    return *loader;
}

void ArticleViewer::Loader::setArticleViewer(const platform::WebPage* page,
                                             const std::shared_ptr<ArticleViewer>& viewer) {
    TARVEL_UI_ASSERT_MAIN();
    // The entry does not keep the viewer alive, which is why serve() has to lock it. A null viewer
    // means removal.
    if (viewer)
        m_viewers[page] = viewer;
    else
        m_viewers.erase(page);
}

void ArticleViewer::Loader::serve(const std::shared_ptr<platform::SchemeRequest>& request) {
    const Error& cancelled = userCancelledError();
    std::shared_ptr<ArticleViewer> viewer;
    if (const auto found = m_viewers.find(request->page()); found != m_viewers.end())
        viewer = found->second.lock();
    // The page is the only thing served here: its style sheet is written into the HTML and its
    // scripts are injected, so other addresses are refused, as is a page whose viewer is unknown
    // or gone.
    if (request->uri() != kPageAddress || !viewer)
        return request->fail(cancelled);
    // Built anew for each request, so a reload picks up the settings of that moment.
    auto html = viewer->pageHTML();
    if (html.empty())
        return request->fail(cancelled);
    request->finish(std::move(html), "text/html");
}

} // namespace tarvel
