#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "appcore/SidebarColumn.h"
#include "appcore/StateChangeHandling.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/TableColumn.h"
#include "lists/BarDecoration.h"
#include "lists/StreamsSource.h"
#include "lists/StreamsSourceDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "store/User_Observer.h"

namespace tarvel {
class Folder;
} // namespace tarvel

namespace tarvel::ui {
class Menu;
class MenuItem;
} // namespace tarvel::ui

namespace tarvel::lists {

class SectionHeaderCell;

// The subscriptions column ("streams"), and a folder's column ("folder") when folders open in a column of their
// own: one account's streams from a StreamsSource, whose selection becomes the current stream and moves the window
// on. It collapses sections and folders, keeps the account's sync status as its title's caption (and hands the
// syncing text to the article list), and follows the account, the filter, the fonts and the face. Thread: main;
// sync-state notices may come from any thread and are handed to main without waiting. Owned by the root column
// controller.
class SidebarController : public TableColumn,
                          public StreamsSourceDelegate,
                          public app::StateChangeHandling,
                          public app::SidebarColumn,
                          public corekit::nav::CoreBarItemTitleRefreshable,
                          public corekit::CoreShortcutValidation {
public:
    // The commands (the subscription shortcuts' too) and the row menu's entries, whose item carries the account,
    // stream or link it acts on.
    static inline const ui::Action addAction{"add:"};
    static inline const ui::Action syncAction{"sync:"};
    static inline const ui::Action toggleFolderAction{"toggleFolder:"};
    static inline const ui::Action nextAction{"next:"};
    static inline const ui::Action prevAction{"prev:"};
    static inline const ui::Action menuSettingsAction{"menuSettings:"};
    static inline const ui::Action editFeedAction{"editFeed:"};
    static inline const ui::Action editFolderAction{"editFolder:"};
    static inline const ui::Action menuToggleFolderAction{"menuToggleFolder:"};
    static inline const ui::Action reloadIconAction{"reloadIcon:"};
    static inline const ui::Action unsubscribeAction{"unsubscribe:"};
    static inline const ui::Action openBrowserAction{"openBrowser:"};
    static inline const ui::Action toggleDefaultReaderModeAction{"toggleDefaultReaderMode:"};

    static constexpr std::string_view kCellIdentifier = "cell";
    static constexpr std::string_view kAllIdentifier = "all";
    static constexpr std::string_view kHeaderIdentifier = "headerCell";
    static constexpr double kMaxWidth = 666;

    // "streams" or "folder".
    static std::shared_ptr<SidebarController> create(std::string id = "streams");
    explicit SidebarController(std::string id);
    ~SidebarController() override;

    std::string id() const override { return m_id; }
    double width() const override;
    void setWidth(double width) override;
    double minWidth() const override { return 200; }
    double maxWidth() const override;
    bool hasToolbar() const override;
    void setHasToolbar(bool) override {}
    double largeTitleLocation() const override;
    // Beside other columns the bar's separator fades in as the rows scroll under it; alone, its inset follows them.
    const BarDecoration& decoration() const { return m_decoration; }
    double navigationBarSeparatorVisiblity() const override;
    double toolbarSeparatorVisiblity() const override;
    double navigationBarSeparatorInset() const override;
    double toolbarSeparatorInset() const override;

    const std::shared_ptr<StreamsSource>& source() const { return m_source; }
    // The source's account, looked up on main's connection, which reads every commit.
    std::shared_ptr<User> user() const;
    const std::optional<std::string>& caption() const { return m_caption; }
    bool captionSyncing() const { return m_captionSyncing; }
    bool canAddLinks() const { return m_canAddLinks; }
    bool canSubscribe() const { return m_canSubscribe; }
    bool canUnsubscribe() const { return m_canUnsubscribe; }
    bool canEdit() const { return m_canEdit; }
    bool supportsDefaultReaderMode() const { return m_supportsDefaultReaderMode; }
    bool displayError() const { return m_displayError; }
    int titleAlignment() const { return m_titleAlignment; }

    // The shared width of both sidebars.
    double defaultWidth() const override;
    void setDefaultWidth(double width) override;
    void layoutClassDidChange(app::LayoutClass layoutClass) override;
    bool restore(const User& user, const Stream::Object* stream) override;

    // The folder column: the folder's streams of the account, unless it shows them already.
    void showFolder(const User& user, const Folder& folder, int direction);

    // Twice the title font's half line, or the favicon box with its margins when that is taller.
    double rowHeight() const;
    // Heights again with the first visible row kept, and every visible row drawn anew.
    void reloadLayout();
    void reloadUserObserver();
    // The subscription list's title is its account's; the folder column keeps its own.
    void updateTitle();
    void updateCapabilities(const User* user);
    void updateCaption(const std::shared_ptr<User::Observer>& observer);
    // While the account is the current one and its sync runs: its syncing text, pushed to the article list too.
    void refreshSyncingCaption(const std::string& userId);
    // The same in every list made by create() that is still alive: how an account's sync run, which knows no
    // sidebar, shows its progress ("Fetched N items…"). Main.
    static void refreshSyncingCaptions(const std::string& userId);
    // Any thread.
    void syncStateDidChange();
    // A section header's row: flips and stores the section's state, animating its visible header.
    bool toggleSection(IndexPath indexPath);
    // A folder row, or a feed inside an expanded folder (which then selects the folder): opens or closes it.
    bool toggleFolder(IndexPath indexPath);
    void toggleFolder(const std::string& folderId); // the row menu's entry, by the folder's id

    // Bars: the title, the error item while feeds failed, sync, then add (or the read-later list's add-link).
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string>) override {}
    std::vector<std::string> toolbarItemIdentifiers() const override { return {"filter"}; }
    void setToolbarItemIdentifiers(std::vector<std::string>) override {}
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    // The title item's account name, caption and refresher; also after an account change and after a sync.
    bool validate() override;
    bool titleRefresherIsEnabled() override;
    bool titleRefresherDidTrigger() override;
    std::shared_ptr<ui::View> customViewForTitleRefresher() override;
    bool validateShortcut(corekit::CoreShortcut& shortcut) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;

    // Commands.
    void sync();
    void addSubscription();
    // Among every account that can take a subscription; none: the alert that offers the account setup.
    void add(std::optional<std::string> url);
    void addSubscription(const std::string& url) override { add(url); }
    void addLinkFromPasteboard();
    // The override row when one is listed, else the table's own step; the row selected.
    std::optional<IndexPath> selectNext();
    std::optional<IndexPath> selectPrevious();
    // What the article list asks at either end of its rows; wrap starts again from the other end.
    bool selectRow(const Stream::Object& row) override;
    bool selectAllItems(const std::string& userId) override;
    bool selectAdjacentRow(int direction, bool wrap) override;
    bool hasAdjacentRow(int direction) const override;
    void syncAccount() override { sync(); }
    const std::optional<Stream::Object>& overrideNext() const { return m_overrideNext; }
    const std::optional<Stream::Object>& overridePrevious() const { return m_overridePrevious; }

    // The error item: follows the source's flag; during a pan of the columns the bars wait for the pin.
    void updateDisplayError();
    void setDisplayError(bool displayError);
    bool displayErrorNeedsUpdateLayout() const { return m_displayErrorNeedsUpdateLayout; }
    bool navigationControllerDidPin(corekit::nav::CoreNavigationViewController& navigation,
                                    const std::shared_ptr<corekit::nav::CoreSizeableViewController>& pinned,
                                    const Group& group) override;
    void showFailedFeeds();

    // After mark-all-read.
    std::optional<IndexPath> indexPathAfterSelection();
    void selectNextAfterMarkAllAsRead() override;
    void prepareMovesAfterMarkAllAsRead() override;
    void navigateBackIfArticleListPinned();

    // The row menu and its commands.
    std::shared_ptr<ui::Menu> contextMenu(const std::shared_ptr<ui::View>& rowView, IndexPath indexPath);
    // A row's own menu (not the account row's): a folder's "Edit…" where folders are edited, a feed's entries;
    // none for any other row.
    std::shared_ptr<ui::Menu> rowMenu(const std::shared_ptr<ui::View>& rowView, const Stream::Object& row);
    std::optional<std::shared_ptr<ui::Menu>> contextMenuForCell(corekit::tables::CoreTableView& table,
                                                                corekit::tables::CoreTableViewCell& cell,
                                                                IndexPath indexPath, const ui::Event& event) override;
    void showAccountSettings(const std::string& userId);
    void presentEditor(const std::string& streamId, bool folder);
    void reloadIcon(const std::string& feedId);
    void unsubscribe(const std::string& feedId, bool confirmed);
    void openInBrowser(const std::string& link);
    void setDefaultReaderMode(const std::string& feedId);
    // The confirmation's picture: the cross in a circle, 5 × the body size square.
    static ui::ImageRef unsubscribeIcon();
    std::shared_ptr<ui::View> contextMenuSourceView() const { return m_contextMenuSourceView.lock(); }

    // StreamsSourceDelegate.
    Store::Changes::Table& table() override;
    bool isBusy() override;
    bool rowsAreMoving() override;
    void deselectAll() override;
    void requestErrorsDidChange(bool hasRequestErrors) override;
    void rowsDidChange() override { updateEmptyLabel(); }

    // What the subscription list of an account without a feed or folder says in its middle; none otherwise, and
    // none under a filter, which may hide every row of an account that has some.
    std::optional<std::string> emptyText() const;
    void updateEmptyLabel();

    // StateChangeHandling.
    void userDidChangeTo(const User* user, int selectionDirection) override;
    void filterDidChangeTo(std::int64_t filter, int selectionDirection) override;

    // The table.
    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override;
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(corekit::tables::CoreTableView&,
                                                                                IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(corekit::tables::CoreTableView& table,
                                                   std::int64_t section) override;
    std::optional<double> heightForFooterInSection(corekit::tables::CoreTableView& table,
                                                   std::int64_t section) override;
    std::optional<bool> shouldHighlightRowAt(corekit::tables::CoreTableView&, IndexPath indexPath) override;
    std::optional<bool> shouldSkipIndexPath(corekit::tables::CoreTableView&, IndexPath indexPath) override;
    bool didSelectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    bool didDeselectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    // A scroll that comes to rest with the header's room part shown goes on to show it whole or not at all: the
    // title collapses into the bar before that room has gone, which left a blank band under the bar.
    bool scrollViewDidEndDragging(corekit::tables::CoreScrollView& scrollView, bool willDecelerate) override;
    bool scrollViewDidEndDecelerating(corekit::tables::CoreScrollView& scrollView) override;
    bool performActionForButton(corekit::tables::CoreTableView& table, corekit::CoreButton& button,
                                IndexPath indexPath) override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;

    void viewDidLoad() override;
    void fontsDidChange() override;
    void faceDidChange() override;

private:
    std::shared_ptr<SidebarController> self();
    void install(std::shared_ptr<StreamsSource> source);
    bool contains(IndexPath indexPath) const;
    bool isHeaderRow(IndexPath indexPath) const;
    // The section's first row is a header of an open section.
    bool opensWithExpandedHeader(std::int64_t section) const;
    void resetTemporaryStates();
    void moveColumns(const Stream::Object& row);
    void setCaptionOnTitle();
    void pushCaptionToArticleList();
    std::shared_ptr<corekit::nav::CoreBarItem::Title> titleItem() const;
    std::optional<IndexPath> step(int direction);
    bool performMenuAction(ui::Action action, ui::Responder* sender);
    void relayoutBarsIfChanged(const std::vector<std::string>& before);
    void updateDecorationConfiguration(bool small);
    std::shared_ptr<ui::MenuItem> menuItem(const std::string& title, ui::Action action, std::string object);
    const std::string* menuObject(const ui::Responder* sender) const;
    void presentAccountSetup(const std::weak_ptr<ui::ViewController>& accounts);

    std::string m_id;
    std::shared_ptr<User::Observer> m_userObserver;
    std::shared_ptr<StreamsSource> m_source;
    bool m_canAddLinks = false;
    bool m_canSubscribe = false;
    bool m_canUnsubscribe = false;
    bool m_canEdit = false;
    bool m_supportsDefaultReaderMode = false;
    int m_expandedTitleAlignment = 0;
    int m_titleAlignment = 0;
    std::optional<corekit::CoreFace::Name> m_prevFace;
    bool m_captionSyncing = false;
    std::optional<std::string> m_caption;
    std::optional<Stream::Object> m_overrideNext;
    std::optional<Stream::Object> m_overridePrevious;
    bool m_displayError = false;
    bool m_displayErrorNeedsUpdateLayout = false;
    BarDecoration m_decoration;
    std::weak_ptr<ui::View> m_contextMenuSourceView;
    // The ids this column hung on menu items: a sender's object is read back only when it is one of them.
    std::vector<std::weak_ptr<std::string>> m_menuObjects;
    // One object per row identity, so that a row's views stay with it while positions change.
    std::unordered_map<Stream::Object::ID, std::shared_ptr<Stream::Object::ID>> m_rowObjects;
    platform::NotificationCenter::Observation m_syncObservation;
    std::vector<platform::NotificationCenter::Observation> m_settingObservations;
};

} // namespace tarvel::lists
