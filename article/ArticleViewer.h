#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "article/AnimationDirection.h"
#include "article/ArticleLayout.h"
#include "article/ArticleViewerBase.h"
#include "article/ArticleViewerDelegate.h"
#include "article/ContentScriptQueue.h"
#include "corekit/animation/Animator_Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HTTPURLResponse.h"

namespace tarvel {

// The reading pane's view of one article: the program's own page, served from "tarvel-article://index.html" into
// a web view of the article context (ephemeral session, media only on a click), with the reader script and the
// page script in the program's script world and the seven page messages handled there. It becomes ready once the
// page has loaded and the view is in a window, whichever comes first; links never navigate it but go to the
// delegate. Thread: main.
class ArticleViewer : public ArticleViewerBase {
public:
    class Loader;
    class ScrollViewDelegate;
    class TitleView;
    using Content = std::map<std::string, std::string>;
    using Block = std::function<void()>;

    // The page messages, in the order they are registered.
    static const std::vector<std::string>& messageNames();

    // A viewer on a WebKit page of the article context.
    static std::shared_ptr<ArticleViewer> create(ui::Rect frame);
    // A viewer on a page made elsewhere (a fake page in tests).
    static std::shared_ptr<ArticleViewer> create(ui::Rect frame, std::shared_ptr<platform::WebPage> page);
    ~ArticleViewer() override;

    std::shared_ptr<ArticleViewerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ArticleViewerDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::string& platformName() const { return m_platform; }
    bool isReady() const { return m_isReady; }
    bool scriptsAdded() const { return m_scriptsAdded; }
    const std::optional<Content>& content() const { return m_content; }
    bool readerMode() const { return m_readerMode; }
    bool readerLoading() const { return m_readerLoading; } // the readable page is being fetched
    const std::optional<std::string>& readerTitle() const { return m_readerTitle; }

    // Work for the moment the viewer becomes ready; a block stored before then replaces one still waiting.
    const Block& readyBlock() const { return m_readyBlock; }
    void setReadyBlock(Block block) { m_readyBlock = std::move(block); }
    // Runs the block now when ready, else keeps it for readiness.
    void whenReady(Block block);
    // Runs the block once the page has loaded, in a window or not: now when it has, else at the load's end.
    void whenLoaded(Block block);

    // The page: "article.html" with the class list, the style variables and "article.css" in its three slots.
    // Empty when a page file is missing.
    std::string pageHTML() const;
    // The style variables' text: one "NAME: VALUE" line per variable, joined by ";" and a line feed.
    std::string variablesText() const;
    std::string classList() const;

    // Shows a content record without a transition and runs the completion once the page has it.
    virtual void setContent(std::optional<Content> content, Block completion = {});
    // Makes the record the shown one and tells the page without rendering it again (reader mode came in).
    void articleContentScript(const Content& content);
    // What the title block and the reading pane read of the shown record.
    bool isTweet() const;
    std::string title() const;
    // The title block's second line: the reader mark, then author and feed, or in reader mode author and host.
    std::string subtitle() const;
    std::string author() const;
    std::string feedTitle() const;
    std::optional<std::string> link() const;
    // Asks the delegate to open the article's link, as a link followed in the page.
    void openLink();

    // Checks that the page's script is alive ("tarvel.ping()" answers the string "true"); a page that does not
    // answer so is reloaded, and the completion waits until its loading ends.
    void ping(Block completion = {});

    // The style variables from the article settings, the face and the reading aid, in the order they are sent.
    virtual StyleVariables styleVariables() const;
    // Sends every style variable and the contrast class, then lays the page out (whose changes go first).
    virtual void reloadStyle();
    // The layout of readiness: the title height and all three layout values, changed or not.
    virtual void layoutPage();
    // Stores the column width for the viewer's bounds (useBounds) or the given width and, once ready, sends the
    // layout values that changed since the last time, or all of them when forced.
    virtual void layoutPage(bool updateTitle, double width, bool useBounds, bool force);
    // The height the page keeps free above the article for the title block; the page is told unless silent.
    void updateTitleHeight(bool silently);
    int titleHeight() const { return m_titleHeight; }
    // The native title block above the page, and the record it is drawn from: during a page change it already
    // holds the incoming article while the page still shows the outgoing one.
    const std::shared_ptr<TitleView>& titleView() const { return m_titleView; }
    const std::optional<Content>& titleContent() const { return m_titleContent; }
    // Switches "article.bionic-reader" and the page's bolding with it.
    void toggleReadingAid();
    // Leaves the reader view when it is shown, else starts showing it unless a readable page is loading.
    virtual void toggleReader();
    void faceDidChange() override;
    // A new size lays the page out for its width once ready.
    void setFrame(ui::Rect frame) override;
    // The pointer over the bars' 52 points at either end hides the link bubble and tells the delegate.
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
    static constexpr double kBarZone = 52;

    // The navigation and response policy, the new-window rule and the web process's end, as the page reports them.
    platform::PolicyDecision decideNavigation(const platform::NavigationAction& action);
    platform::PolicyDecision decideResponse(const platform::NavigationResponse& response);
    void createWebView(const platform::NavigationAction& action);
    void webContentProcessDidTerminate();
    void didFinishNavigation();

    void viewDidMoveToWindow() override;
    // What the page's context menu shares; its "ref" is the page's reference of the image under the pointer.
    const std::optional<corekit::CoreContextShareable::SharingContext>& sharingContext() const {
        return m_sharingContext;
    }
    void setSharingContext(std::optional<corekit::CoreContextShareable::SharingContext> context) {
        m_sharingContext = std::move(context);
    }
    bool isArticle() const override { return true; }
    std::optional<corekit::CoreContextShareable::SharingContext> articleSharingContext() const override {
        return m_sharingContext;
    }
    // Asks the page to show the context's image large, when the context holds an integer "ref".
    void viewContextImage() override;
    // A two-finger double tap: the page opens the image under the fingers in the image viewer; the page never
    // zooms, and the event goes no further.
    void smartMagnify(const ui::Event& event) override;
    void clearSharingContext() override { m_sharingContext.reset(); }
    // The link when it parses as an address; the id when it is not blank, and with it the title (reader mode's
    // while it is on).
    corekit::SharingServicePicker::Article contextMenuArticle() const override;

    bool shouldSpacebarScroll(int direction) override;

    // For a screen reader (ArticleViewer_Accessibility.cpp): the shown article as a document, named by its title,
    // described by reader mode, date, author and feed, its blocks and links below it; none without an article.
    ui::AccessibilityRole accessibilityRole() const override;
    std::string accessibilityName() const override;
    std::string accessibilityDescription() const override;
    std::shared_ptr<const ui::AccessibilityDocument> accessibilityDocument() const override;
    bool accessibilityOpenLink(int link) override;
    std::optional<std::string> hoverTextForUrl(const std::string& url) override;

    // A page message by name, from the program's script world; a body of the wrong shape is dropped.
    virtual void handleScriptMessage(const std::string& name, const nlohmann::json& body);
    // Queues a script that changes what the page shows; the handler runs once the page has applied it.
    void enqueueContentScript(std::string script, std::function<void()> handler = {});
    const ContentScriptQueue& contentScripts() const { return m_contentScripts; }

    // While a transition holds the page, layout reports are kept (the latest only) and applied when it ends, and
    // the web view is neither moved nor scrolled.
    bool inTransaction() const { return m_inTransaction; }
    void setInTransaction(bool inTransaction);

    // Page changes. A picture of the old page slides away with the incoming title block while the page takes the
    // new content out of sight; once the page has rendered it, the new body springs into place. A newer transition
    // supersedes an older one, whose completion then does nothing.
    class OverLayer;
    using TransitionCompletion = std::function<void(std::int64_t token)>;
    // The share of the viewer's height a page change moves by.
    static constexpr double kTransitionOffset = 0.618;
    // Shows the record through a transition; the completion runs as soon as it has begun.
    void show(Content content, AnimationDirection direction, Block completion = {}, bool enterReader = false);
    // The completion gets the new token once the viewer is at the top, on a later turn of the main queue.
    void beginTransition(std::optional<Content> titleContent, AnimationDirection direction,
                         TransitionCompletion completion);
    void completeTransition(AnimationDirection direction, std::int64_t token);
    // Takes a transition picture away; the current overlay is forgotten with it.
    void removeOverlay(const std::shared_ptr<ui::Layer>& layer);
    void scrollToTop(Block then = {});
    static void cancelAllAnimations(const std::shared_ptr<ui::AnimatableView>& object);
    // The handler of every rendering of new content: the layout (outside a transition), the completion, the top.
    void contentDidLoad(Block completion);
    bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool animating);
    std::int64_t transitionToken() const { return m_token; }
    const std::shared_ptr<ui::Layer>& overlay() const { return m_overlay; }
    bool initialContentLoaded() const { return m_initialContentLoaded; }
    // The spring of the page's text motions: the off spring without "corekit.animator.text-content", the
    // disabled preset's while animations are suppressed, else the user's preset's.
    static corekit::anim::Animator::Configuration textSpring();
    // Moves a view's content: while its sublayer transform still springs, a stiff spring takes it to the new value
    // from where it is, so a pull that follows a page change does not jump; otherwise the value is set at once.
    static constexpr double kRetargetStiffness = 600;
    static void retargetSublayerTransform(const std::shared_ptr<ui::View>& view, const ui::Transform3D& transform);

    // A tapped image as the page reports it: its reference, address and rectangle in the web view.
    struct ImageTap {
        std::int64_t ref = 0;
        std::string image;
        ui::Rect rect;
    };
    static std::optional<ImageTap> readImageTap(const nlohmann::json& body);
    // The page's text for the log: at most 1,000 characters, without control characters.
    static std::string logText(const nlohmann::json& body);
    // What the page last reported of its size.
    double documentHeight() const { return m_lastDocumentHeight; }
    double contentWidth() const { return m_width.content; }

    // Scrolling and the pull past either end of the article (ArticleViewer_Pull.cpp).
    class PullView;
    // A pull released this far past an end moves to the previous or next article; also the indicator's height.
    static constexpr double kPullThreshold = 140;
    // Every change of the scroll position: the distances to the content's edges, the delegate's notices, and an
    // overscroll turned into a rubber-band pull of the page body with the indicator in the gap.
    void handleScroll(ui::Rect bounds, double contentHeight);
    // The finger lifts: a pull beyond the threshold asks the delegate for the previous or next article.
    void handlePullEnd();
    // The visible area's top less the content's top, and the content's end less the visible area's bottom; each
    // negative while pulled past its end.
    double scrollTop() const { return m_scrollTop; }
    double scrollBottom() const { return m_scrollBottom; }
    // The current pull: negative at the top, positive at the end, 0 when the user is not pulling.
    double pullDiff() const { return m_pullDiff; }
    const std::shared_ptr<PullView>& pull() const { return m_pull; }
    // "article.pull-to-next-prev": on unless set to false. Off, a pull only rubber-bands.
    static bool pullToNextPreviousEnabled();
    void viewDidChangeBackingProperties() override;

protected:
    explicit ArticleViewer(ui::Rect frame);
    // Attaches the page; a subclass's own create calls it once, as create(frame, page) does.
    void setUp(std::shared_ptr<platform::WebPage> page);
    // Before a reload: a page that crashed or stopped answering holds nothing the next article waits on.
    virtual void pageWillReload();

private:
    void installScripts();
    void becomeReadyIfPossible();
    void runReadyBlock();
    void reloadPage();
    void waitForLoad(Block completion);
    void handOver(const platform::NavigationAction& action);
    struct LayoutReport {
        double x = 0;
        double y = 0;
        double width = 0;
        double visibleHeight = 0;
        double documentHeight = 0;
    };
    void applyLayout(const LayoutReport& report);
    void openImageViewer(const ImageTap& tap);
    std::optional<ui::Rect> imageRect(const nlohmann::json& rect) const;
    void sendLayout(const ArticleLayout& layout, bool force);

    std::string m_platform = "linux";
    std::string m_platformNativeContextMenu = "true";
    struct Width {
        double content = 0;
        double page = 0;
    } m_width;
    double m_lastMaxContentWidth = 0;
    double m_lastMinContentPadding = 0;
    double m_lastMaxOverflow = 0;
    int m_titleHeight = 0;
    bool m_lastHit = false;
    std::weak_ptr<ArticleViewerDelegate> m_delegate;
    std::shared_ptr<ScrollViewDelegate> m_scrollViewDelegate;
    bool m_documentReady = false;
    std::vector<Block> m_loadedBlocks;
    bool m_didMoveToWindow = false;
    Block m_readyBlock;
    bool m_initialContentLoaded = false;
    bool m_isReady = false;
    bool m_scriptsAdded = false;
    std::optional<corekit::CoreContextShareable::SharingContext> m_sharingContext;
    double m_lastDocumentHeight = 0;
    std::optional<Content> m_content;
    // The content scripts waiting for the page's "didRender", and the transition holding the page.
    ContentScriptQueue m_contentScripts;
    bool m_inTransaction = false;
    std::optional<LayoutReport> m_needsDidLayout;
    ui::Rect m_lastVisibleRect;
    bool m_readerMode = false;
    std::optional<std::string> m_readerContent;
    // The article's markup as the page was given it (cleaned, or the tweet's), which the document reads: none when the
    // page was handed the record some other way.
    std::optional<std::string> m_shownHTML;
    // The document a screen reader reads, made when asked for after the page changed, and its links' addresses.
    mutable std::shared_ptr<const ui::AccessibilityDocument> m_accessibleDocument;
    mutable std::vector<std::string> m_accessibleLinks;
    void pageTextChanged() { m_accessibleDocument.reset(); }
    void hidePageFromAccessibility() const;
    mutable const void* m_pageHiddenIn = nullptr; // the root the page's widget was last hidden from the bus in
    std::optional<std::string> m_readerTitle;
    bool m_readerLoading = false;
    std::shared_ptr<TitleView> m_titleView;
    std::optional<Content> m_titleContent;
    // The running page change.
    void performTransition(std::optional<Content> titleContent, AnimationDirection direction,
                           TransitionCompletion completion, std::int64_t token, std::shared_ptr<ui::Layer> picture);
    // Ends a hold that nothing will complete (a reload, a crashed page, the viewer going): the body back in place,
    // the picture gone.
    void endTransition();
    bool m_isAnimating = false;
    std::int64_t m_token = 0;
    std::shared_ptr<ui::Layer> m_overlay;
    platform::NotificationCenter::Observation m_settingsObservation;
    platform::NotificationCenter::Observation m_fontsObservation;
    platform::NotificationCenter::Observation m_readingAidObservation;
    platform::NotificationCenter::Observation m_readingAidSettingsObservation;

    // Reader mode (ArticleViewer_Reader.cpp): the article's web page fetched, made readable by the page's
    // "tarvel.reader(" and shown in place of the article's own HTML; the result stays cached for the shown article.
public:
    using ReaderCompletion = std::function<void(bool entered)>;
    // The page's extraction, called with the fetched page as "page": {"html", "url"}.
    static constexpr std::string_view kReaderFunction = "return tarvel.reader(page);";
    // A page larger than this is no article; it fails instead of filling memory.
    static constexpr std::size_t kMaximumReaderPageSize = 10 * 1024 * 1024;

    // Enters reader mode, fetching the page first when nothing is cached; the completion says whether it did.
    void enterReader(AnimationDirection direction, ReaderCompletion completion = {});
    // Switches the page back to the article; the reader content stays cached.
    void exitReader();
    const std::optional<std::string>& readerContent() const { return m_readerContent; }

private:
    void fetchReaderPage(const std::optional<std::string>& expectedLink, AnimationDirection direction,
                         ReaderCompletion completion);
    bool readerResponseHead(const platform::HTTPURLResponse& response, const std::string& link);
    void readerPageLoaded(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                          const std::optional<Error>& error, const std::string& link, const std::string& address,
                          const std::function<void(bool)>& finish);
    void readerResult(const Result<nlohmann::json>& result, const std::string& link,
                      const std::function<void(bool)>& finish);
    void finishReaderFetch(bool cancelled, const std::optional<std::string>& expectedLink, AnimationDirection direction,
                           const ReaderCompletion& completion);
    void runEnterReaderScript(std::int64_t token, const nlohmann::json& reader, AnimationDirection direction,
                              const ReaderCompletion& completion);
    void runExitReaderScript(std::int64_t token);

    // The pull.
    void installPull();
    // The distances of the visible area from the content's top and bottom.
    void measureScrollEdges(ui::Rect bounds, double contentHeight);
    double m_scrollTop = 0;
    double m_scrollBottom = 0;
    ui::Rect m_scrollBounds;
    ui::Rect m_lastScrollBounds;
    std::shared_ptr<PullView> m_pull;
    double m_pullDiff = 0;
};

} // namespace tarvel
