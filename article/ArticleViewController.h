#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "appcore/AppState.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/LayoutClass.h"
#include "appcore/StateChangeHandling.h"
#include "article/ArticleContent.h"
#include "article/ArticleViewerDelegate.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Action.h"
#include "platform/ui/Event.h"
#include "store/User_Observer.h"

namespace tarvel {

class ArticlePlaceholderView;
class ArticleScriptEvaluator;
class ArticleViewer;
namespace ui {
class Menu;
} // namespace ui

// The reading pane, column "article": turns the application state's current article into the content record its
// viewer shows, marks an opened article read, and keeps the placeholder page's headings on the current stream or
// account. Thread: main; the articles are main's database's.
class ArticleViewController : public corekit::nav::CoreSizeableViewController,
                              public app::StateChangeHandling,
                              public app::ArticlePaneColumn,
                              public ArticleViewerDelegate,
                              public corekit::CoreShortcutValidation {
public:
    using ViewerMaker = std::function<std::shared_ptr<ArticleViewer>(ui::Rect frame)>;

    // Without a maker the viewer is a WebKit page of the article context.
    static std::shared_ptr<ArticleViewController> create(ViewerMaker maker = {});
    explicit ArticleViewController(ViewerMaker maker);
    ~ArticleViewController() override;

    // The record shown for an article (or for none), with whether it had to be taken from the reader content.
    struct Display {
        ArticleContent::Record content;
        bool lockedInReaderMode = false;
    };
    static Display content(const Item* item);
    // What follows the display of a newly selected article.
    enum class FollowUp { none, openLink, reveal, pinList };
    // Where the columns stand: whether the pane and the article list both show, and what is pinned (nothing or the
    // browser, this pane, the list column the layout would pin, or another column).
    enum class Pinned { nothingOrBrowser, pane, list, other };
    static FollowUp followUp(const std::optional<ui::Event>& event, app::LayoutClass layout, bool capsLockMode,
                             bool hasLink, bool shownBesideList, Pinned pinned);
    // What the navigation bar's list is computed from.
    struct BarState {
        double width = 0;                  // the pane's
        std::optional<std::string> userId; // the current account
        bool canEditTags = false;
        bool showsDelete = false;
        std::vector<std::string> toolbarServices; // the user's ordered "service." entries
        std::optional<bool> readingAidToolbar;    // "bionic.toolbar"; no value counts as on
    };
    static std::vector<std::string> navigationBarIdentifiers(const BarState& state);
    static std::string flexibleSpace();
    // The script that writes the placeholder headings; the texts travel as data and are set as text.
    static std::string placeholderScript(const std::string& title, const std::string& subtitle);

    std::string id() const override { return "article"; }
    double width() const override { return kFlexibleWidth; }
    void setWidth(double) override {} // the pane takes the room left
    double minWidth() const override { return 320; }
    double maxWidth() const override { return kFlexibleWidth; }

    void viewDidLoad() override;
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string>) override {}
    std::vector<std::string> toolbarItemIdentifiers() const override;
    void setToolbarItemIdentifiers(std::vector<std::string>) override {}
    bool canEditTags() const { return m_canEditTags; }

    // The viewer; none until the first article is shown or the first call of the page's functions (a readable
    // page, a feed search) needs it, so a start without an article starts no web process. A subscription the person
    // chooses loads WebKit's library on a worker ahead of it, kLoadLibraryDelay later.
    const std::shared_ptr<ArticleViewer>& articleViewer() const { return m_viewer; }
    static constexpr double kLoadLibraryDelay = 0.4; // seconds: the list's first rows are drawn by then
    // The viewer, made now when there is none yet.
    const std::shared_ptr<ArticleViewer>& loadViewer();
    // The headings drawn natively until the viewer's page is ready to draw them.
    const std::shared_ptr<ArticlePlaceholderView>& placeholderView() const { return m_placeholder; }
    bool lockedInReaderMode() const { return m_lockedInReaderMode; }
    const std::optional<std::string>& itemLink() const { return m_itemLink; }

    // State changes.
    void filterDidChangeTo(std::int64_t filter, int selectionDirection) override;
    void userDidChangeTo(const User* user, int selectionDirection) override;
    void streamDidChangeTo(const Stream::Object* stream, int selectionDirection) override;
    void itemDidChangeTo(const Item* item, int selectionDirection) override;

    // The pane as the root and the lists see it.
    std::shared_ptr<Item> item() const override { return m_item; }
    void itemDidChangeTo(const std::shared_ptr<Item>& item, int selectionDirection, bool restoring) override;
    bool restore(const std::shared_ptr<Item>& item) override;
    void reveal() override;
    void selectNext(bool wrap) override;
    bool pageBySpace(int direction) override;
    void setViewerAlpha(double alpha, bool animated) override;
    void pingViewer(std::function<void()> answered) override;

    // Updates the placeholder and runs the action now when the viewer is ready, and again once it next becomes so.
    void whenReady(std::function<void()> action);
    void show(ArticleContent::Record content, bool fromAbove, std::function<void()> completion);
    void updatePlaceholder();
    void readerAnswered() {
        m_readerRequested = false;
        validate();
    }

    // The viewer's questions; the moves and reader commands answer them once they exist.
    bool articleViewerHasNext(ArticleViewer& viewer) override;
    bool articleViewerHasPrevious(ArticleViewer& viewer) override;
    void articleViewerDidEnterReader(ArticleViewer&) override { readerAnswered(); }
    void articleViewerDidExitReader(ArticleViewer&) override { readerAnswered(); }
    void articleViewerWillFetchReader(ArticleViewer&) override { validate(); }
    void articleViewerDidCancelReader(ArticleViewer&) override { readerAnswered(); }
    // Says so when the person asked for the reader view (ArticleViewController_Commands.cpp).
    void articleViewerDidFailReader(ArticleViewer&, const std::optional<Error>&) override;
    void articleViewerDidToggleReadingAid(ArticleViewer&) override { validate(); }
    void articleViewerDidScroll(ArticleViewer& viewer) override;

    // --- commands and link clicks (ArticleViewController_Commands.cpp, ArticleViewController_Links.cpp) ---
    static const ui::Action toggleUnreadAction;        // "toggleUnread:"
    static const ui::Action toggleStarredAction;       // "toggleStarred:"
    static const ui::Action editTagsAction;            // "editTags:"
    static const ui::Action toggleReaderAction;        // "toggleReader:"
    static const ui::Action toggleReadingAidAction;    // "toggleBionicReader:"
    static const ui::Action toggleBrowserAction;       // "toggleBrowser:"
    static const ui::Action defaultBrowserAction;      // "defaultBrowser:"
    static const ui::Action settingsReaderViewAction;  // "settingsReaderView:"
    static const ui::Action settingsReadingAidAction;  // "settingsBionic:"
    static const ui::Action closeAction;               // "close:"
    static const ui::Action shareAction;               // "share:"
    static const ui::Action readLaterAction;           // "readLater:"
    static const ui::Action deleteReadLaterItemAction; // "deleteReadLaterItem:", the main menu's Delete

    // The bar items' clicks by identifier; false for an item the pane leaves to another column (the sharing items
    // while the browser is shown).
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    // The actions above; the Delete item of a menu asks over the root controller.
    bool performAction(ui::Action action, ui::Responder* sender) override;
    // The pane becomes the target of its shortcuts and of the main menu's Delete item.
    void installCommandTargets();

    // Each command ends silently when what it needs is missing; those a key reaches ignore the key's repeats.
    void toggleReader();
    void toggleReadingAid();
    // Opens the article in the in-app browser column, or closes the column when it is shown.
    void toggleBrowser();
    // The browser's page while the browser is shown, else the article's link, in the default browser.
    void defaultBrowser();
    void close();
    // A service identifier performs that service; a view or a menu shows the picker there (the pane's view when
    // an event is given).
    using ShareSender = std::variant<std::monostate, std::string, std::shared_ptr<ui::View>, std::shared_ptr<ui::Menu>>;
    void share(const ShareSender& sender, std::optional<ui::Event> event);
    void showReadingPreferences();
    void settingsReaderView();
    void settingsReadingAid();
    // The read and star toggles flash "Read", "Unread", "Starred" or "Unstarred" over their bar button.
    void toggleUnread();
    void toggleStarred();
    void editTags();
    void readLater();
    // Asks first (over the viewer, or over the root controller for a menu's command or a pane out of view), then
    // deletes the current article from its read-later account.
    void deleteReadLaterItem(bool fromMenu);

    // A link opens by its scheme, the modifier keys (Caps Lock ignored) and "browser.open-links-in-default-browser";
    // the bubble's text tells the same rule.
    void articleViewerNavigationAction(ArticleViewer& viewer, const platform::NavigationAction& action) override;
    std::optional<std::string> articleViewerHoverTextForUrl(ArticleViewer& viewer, const std::string& url) override;
    void openLink(const std::string& uri, std::uint64_t modifierFlags);
    std::string hoverText(const std::string& url, std::uint64_t modifierFlags);

private:
    void showConfirmation(std::string_view identifier, std::string_view text);
    // --- end of commands and link clicks ---

public:
    // --- bar items and validation (ArticleViewController_Items.cpp) ---
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    // Enabled, selected and tool-tip state of every bar item from the shown article, the reader and the columns.
    bool validate() override;
    bool validateShortcut(corekit::CoreShortcut& shortcut) override;
    // Enables the next-article button (the bars' own when none is given) when the list has a next article.
    void updateNextButton(std::shared_ptr<corekit::nav::CoreBarItem::Button> button = nullptr);
    bool isBrowserHidden() const;
    // The bar item shown under the identifier, never made here; none when no bar shows a button under it.
    std::shared_ptr<corekit::nav::CoreBarItem::Button> buttonItem(std::string_view identifier) const;

    // Rebuild triggers and share feedback.
    void sharingServiceToolbarItemsDidChange();
    void readingAidToolbarItemDidChange();
    void didShare(const platform::Notification& notification);

    // The reader-view icon's sway while a readable page loads: 1/30 s a step on the current clock.
    struct ReaderIconState {
        double offset = 0;
        double direction = 1;
        std::uint64_t timer = 0; // the running timer's generation; 0 when none runs
    };
    static void drawReaderViewIcon(corekit::CoreButton& button, ui::GraphicsContext& context, ui::Rect rect,
                                   const std::shared_ptr<ReaderIconState>& state);
    static void drawReadingAidIcon(corekit::CoreButton& button, ui::GraphicsContext& context, ui::Rect rect);
    // The next-article item's button, its chevron drawn by state.
    static std::shared_ptr<corekit::CoreButton> makeNextButton();

private:
    void observeBarChanges();
    void relayoutRoot();
    void showContextMenu(corekit::CoreButton& button, const ui::Event& event, const std::string& title,
                         ui::Action action);
    // The account and settings half of the bar list, kept until the account or a setting changes.
    struct BarInputs {
        std::optional<std::string> userId;
        std::uint64_t settingsCount = 0;
        bool settled = true;
        BarState state;
    };
    const BarState& barInputs() const;
    mutable std::optional<BarInputs> m_barInputs;
    std::vector<platform::NotificationCenter::Observation> m_barObservations;
    // --- end of bar items and validation ---

public:
    // Bar hiding: with "article.auto-hide-toolbars" on, the pane's part of both bars slides away while the reader
    // scrolls down and comes back on the way up, at the top, over a bar, on a pan or a pin.
    void collapseBars();
    void expandBars();
    bool collapsedBars() const { return m_collapsedBars; } // collapsed or collapsing
    bool collapsing() const { return m_collapsing; }
    bool expanding() const { return m_expanding; }
    // The bars count as collapsed for layout only once the collapse has finished, unless a sheet is presented.
    bool shouldCollapseBars() const override;
    void articleViewerDidScrollBy(ArticleViewer& viewer, double dy, double top, double bottom,
                                  bool decelerating) override;
    void articleViewerWillScrollToTop(ArticleViewer& viewer) override;
    void articleViewerPointerEnteredBars(ArticleViewer& viewer) override;
    void articleViewerPointerExitedBars(ArticleViewer& viewer) override;
    bool navigationControllerWillBeginPan(corekit::nav::CoreNavigationViewController& navigation,
                                          corekit::CorePanGestureRecognizer& pan) override;
    bool navigationControllerWillPin(corekit::nav::CoreNavigationViewController& navigation,
                                     const std::shared_ptr<CoreSizeableViewController>& pinned,
                                     const Group& group) override;
    void autohideSettingDidChange();

    // Next and previous article: the list moves its selection, which comes back as a state change.
    static const ui::Action nextAction; // "next:", the "item.next" shortcut and menu item
    static const ui::Action prevAction; // "prev:", the "item.prev" shortcut and menu item
    void next(ui::Responder* sender);
    void prev(ui::Responder* sender);
    void selectPrevious(bool wrap);
    // The actions above; false for any other.
    bool performMoveAction(ui::Action action, ui::Responder* sender);
    void articleViewerNext(ArticleViewer& viewer) override;
    void articleViewerPrevious(ArticleViewer& viewer) override;
    // Pages within the article; at its top or end a new press moves to the article before or after instead.
    bool articleViewerShouldSpacebarScroll(ArticleViewer& viewer, int direction) override;

private:
    std::weak_ptr<ArticleViewController> weakSelf();
    std::function<void()> followUpAction(bool restoring);
    void markReadOnOpen(const std::shared_ptr<Item>& item);
    void trackStateUser();
    void itemStateDidChange(const std::vector<std::string>& itemIds);

    ViewerMaker m_maker;
    std::shared_ptr<ArticleViewer> m_viewer;
    std::shared_ptr<ArticlePlaceholderView> m_placeholder;
    // Stands for the viewer as the article web view until it exists: its first call makes the viewer.
    std::shared_ptr<ArticleScriptEvaluator> m_pageStarter;
    double m_viewerAlpha = 1;        // given before the viewer existed
    bool m_libraryRequested = false; // WebKit's library asked for on a worker
    bool m_lockedInReaderMode = false;
    bool m_readerRequested = false;     // the person's Reader View toggle, until the viewer answers it
    mutable bool m_canEditTags = false; // written on each navigation bar layout
    std::shared_ptr<Item> m_item;
    std::optional<std::string> m_itemLink;
    std::shared_ptr<User::Observer> m_trackingUser;
    platform::NotificationCenter::Observation m_itemStateObservation;

    // Bar hiding and the moves (ArticleViewController_Motion.cpp).
    void installMotion(); // the shortcuts' targets and the setting's observer, once the view is loaded
    void flashNextButton();
    bool m_collapsedBars = false;
    bool m_collapsing = false;
    bool m_expanding = false;
    // Counts bar moves: a completion acts only while its own move is still the latest.
    std::uint64_t m_barMotion = 0;
    platform::NotificationCenter::Observation m_autohideObservation;
};

} // namespace tarvel
