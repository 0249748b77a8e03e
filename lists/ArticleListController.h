#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "appcore/ArticleListColumn.h"
#include "appcore/ArticleRowActions.h"
#include "appcore/StateChangeHandling.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/TableColumn.h"
#include "corekit/tables/CoreTableView_SearchField.h"
#include "lists/ArticleCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/ArticleListSource.h"
#include "store/Settings.h"
#include "store/Stream_Observer.h"
#include "store/User_Observer.h"

namespace tarvel::corekit {
class CorePullViewLayer;
}
namespace tarvel::app {
class SidebarColumn;
}

namespace tarvel::lists {

// The middle column of the main window: the articles of the sidebar's current row under the current filter, in
// sections by day or by feed. It replaces its source whenever the row, the filter, the account, the order or the
// grouping change, keeps the current article selected across the swap when it is still listed, applies the
// source's change sets to the table with animations and makes a clicked article the current one. While a key held
// down walks the sidebar, only the row reached when the key is let go is loaded. Thread: main. One instance, owned
// by the root column controller.
class ArticleListController final : public TableColumn,
                                    public StoreDataSourceDelegate<ArticleListSource::Generic>,
                                    public app::StateChangeHandling,
                                    public app::ArticleListColumn,
                                    public ArticleScrollOutHandler,
                                    public corekit::CoreShortcutValidation,
                                    public corekit::nav::CoreBarItemTitleRefreshable,
                                    public corekit::tables::CoreTableViewSearchFieldDelegate,
                                    public corekit::tables::CoreTableViewSearchFieldHost,
                                    public app::ArticleRowHost {
public:
    using Source = ArticleListSource;
    static constexpr double kMinWidth = 300;
    static constexpr double kMaxWidth = 666;
    static constexpr double kKeyRepeatInterval = 1.0 / 60;
    static constexpr std::string_view kCellIdentifier = "cell";
    static constexpr std::string_view kHeaderIdentifier = "header";
    static constexpr std::string_view kFooterIdentifier = "footer";
    static constexpr std::string_view kTitleItem = "title.items";
    static constexpr std::string_view kReadAllItem = "read-all.items";
    static constexpr std::string_view kSearchItem = "search.items";
    static constexpr std::string_view kFilterItem = "filter";
    // The overscroll past the last row that triggers the pull's action.
    static constexpr double kPull = 140;
    // Rows scrolled off within this span after the first are sent to the service together.
    static constexpr double kReadOnScrollDelay = 1.0;
    static const ui::Action clearAction;         // "clear:"
    static const ui::Action markAllAsReadAction; // "markAllAsRead:"
    static const ui::Action filterAction;        // "filter:"
    static const ui::Action toggleArticleAction; // "toggleArticle:"

    static std::shared_ptr<ArticleListController> create();
    ArticleListController();
    ~ArticleListController() override;

    std::string id() const override { return "items"; }
    double width() const override;
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return kMinWidth; }
    double maxWidth() const override;

    const std::shared_ptr<Source>& source() const { return m_source; }
    // The figures the last height pass used.
    const ArticleCell::Layout& rowLayout() const { return m_layout; }
    // The list's title: the row's, with a "%@" in it filled with the filter's title.
    std::string listTitle() const;
    // The count line, or the sync caption the sidebar handed over while the account syncs.
    const std::string& caption() const { return m_caption; }
    // What an empty list says in its middle ("No Unread Articles"); none while there are rows or no source.
    std::optional<std::string> emptyText() const;
    void setCaptionSyncing(std::optional<std::string> caption);
    // The sidebar's syncing text while its account syncs; the bars follow (the refresh indicator turns).
    void setSyncingCaption(std::optional<std::string> caption) override;
    std::shared_ptr<Store::IO> sourceIO() const override { return m_source ? m_source->io() : nullptr; }

    // Replaces the source for the row; see the callers for the arguments each passes.
    void reloadSource(std::optional<Stream::Object> stream, int direction, bool force, bool keepsSelection,
                      bool withoutAnimation, std::int64_t batchSize, bool smallBatch);
    void clearSearch();
    // Selects the article to keep (opened from a link, else the one kept across the swap) once the list shows it.
    void reselectItem();
    void reselectSelectedItem() override { reselectItem(); }
    void refreshVisibleRows();
    void itemOrderDidChange() override;
    void itemGroupingDidChange() override;
    void updateCaption();
    void updateEmptyLabel();
    void updateTitle();

    // Bars and commands.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string>) override {}
    std::vector<std::string> toolbarItemIdentifiers() const override { return {std::string(kFilterItem)}; }
    void setToolbarItemIdentifiers(std::vector<std::string>) override {}
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    bool validate() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    bool validateShortcut(corekit::CoreShortcut& shortcut) override;
    // The title, the read-all and search buttons and the refresh indicator after the list or the account changed.
    void updateBars();
    // The shown account's service takes read marks (the read-later lists do not).
    bool supportsReadAll() const;
    // A loaded list with rows outside the starred filter whose account lets everything be marked read.
    bool canReadAll() const override;
    // The listed articles above (below) the article read, on the source's executor.
    void markRead(const std::string& relativeToItemId, bool below) override;

    // The row's menu (the sharing picker with the row's entries first) and its swipe actions.
    std::optional<std::shared_ptr<ui::Menu>> contextMenuForCell(corekit::tables::CoreTableView& table,
                                                                corekit::tables::CoreTableViewCell& cell,
                                                                IndexPath indexPath, const ui::Event& event) override;
    std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
    leadingSwipeActionConfigurationForRowAt(corekit::tables::CoreTableView& table,
                                            corekit::tables::CoreTableViewCell& cell, IndexPath indexPath) override;
    std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
    trailingSwipeActionConfigurationForRowAt(corekit::tables::CoreTableView& table,
                                             corekit::tables::CoreTableViewCell& cell, IndexPath indexPath) override;
    // Asks first when confirm is set (attached to the sender when it sits in a bar), then marks the listed unread
    // articles read and tells the sidebar to move on or to prepare its moves.
    void markAllAsRead(bool confirm, std::shared_ptr<ui::View> sender);
    void clear();
    void toggleArticle();
    // Shows the search field, or gives it the focus when it is shown.
    void search();
    // Keystrokes queued behind one another give one reload, for the latest text.
    void setSearchText(std::string text);
    void searchFieldDidChange(const std::string& text) override { setSearchText(text); }
    const std::string& searchText() const { return m_currentFilter; }
    // The text last set, for the source's thread.
    std::string latestSearchText() const;
    // How many times a search text narrowed the list anew; any thread.
    int searchReloads() const { return m_searchReloads->load(); }
    std::shared_ptr<corekit::tables::CoreTableView::SearchField> searchField() const;
    void layoutSearchField();
    // Clears the search and slides the field away.
    void hideSearchField(bool animated) override;
    // No bar line while the search field stands under the bar.
    double navigationBarSeparatorVisiblity() const override;
    bool titleRefresherIsEnabled() override;
    bool titleRefresherDidTrigger() override;

    // Scrolling.
    void readOnScroll(const std::string& itemId) override;
    // Ids collected for the next commit; main.
    std::int64_t readOnScrollItems() const { return m_readOnScrollItems; }
    bool skipsReadOnScroll() const { return m_skipReadOnScroll; }
    bool scrollViewWillBeginDragging(corekit::tables::CoreScrollView& scrollView) override;
    bool scrollViewDidScroll(corekit::tables::CoreScrollView& scrollView) override;
    bool scrollViewDidEndDragging(corekit::tables::CoreScrollView& scrollView, bool willDecelerate) override;
    // How far the content is pulled past its end (positive beyond the last row).
    static double overscroll(const corekit::tables::CoreScrollView& scrollView);
    // The indicator's offset below its resting place for an overscroll in a table of that height.
    static double rubberBand(double overscroll, double height);
    const std::shared_ptr<corekit::CorePullViewLayer>& pullView() const { return m_pullView; }
    bool isPullEnabled() const { return m_isPullEnabled; }
    // Builds the one-time question about the pull's action; presented by the pull, kept public for its tests.
    std::shared_ptr<ui::ViewController> makePullQuestion();

    // Next and previous: at either end of the list the subscription (or folder) column moves instead; the row
    // selected here, none when the move went there.
    std::optional<IndexPath> selectNextItem(bool wrap);
    std::optional<IndexPath> selectPreviousItem(bool wrap);
    void selectNext(bool wrap) override { selectNextItem(wrap); }
    bool canSelectNext() const override;
    bool canSelectPrevious() const override;
    std::optional<IndexPath> indexPathForItem(const Item& item) const;
    bool selectListed(const Item& item) override;
    std::optional<bool> tableViewShouldSelectNext(corekit::tables::CoreTableView&) override;
    std::optional<bool> tableViewShouldSelectPrevious(corekit::tables::CoreTableView&) override;

    // The column's face towards the root.
    void refreshRowHeights() override;
    bool restore(const Stream::Object& stream, const std::shared_ptr<Item>& item) override;
    void deselectAll() override;
    void selectPrevious(bool wrap) override { selectPreviousItem(wrap); }
    void setTitleAlignment(int alignment) override { m_titleAlignment = alignment; }
    int titleAlignment() const { return m_titleAlignment; }

    void filterDidChangeTo(std::int64_t filter, int selectionDirection) override;
    void userDidChangeTo(const User* user, int selectionDirection) override;
    void streamDidChangeTo(const Stream::Object* stream, int selectionDirection) override;

    bool dataSourceShouldDeliver(Source::Generic&) override;
    void dataSource(Source::Generic& source, const std::shared_ptr<Store::Changes>& changes) override;

    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override;
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<std::shared_ptr<ui::View>> viewForHeaderInSection(corekit::tables::CoreTableView& table,
                                                                    std::int64_t section) override;
    std::optional<std::shared_ptr<ui::View>> viewForFooterInSection(corekit::tables::CoreTableView& table,
                                                                    std::int64_t section) override;
    bool tableViewWillRequestRowHeights(corekit::tables::CoreTableView& table) override;
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView&, IndexPath indexPath) override;
    std::optional<std::vector<std::vector<double>>> heightForRowsIn(corekit::tables::CoreTableView&,
                                                                    const std::vector<std::int64_t>& sections) override;
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(corekit::tables::CoreTableView&,
                                                                                IndexPath indexPath) override;
    std::optional<corekit::tables::RepresentedObject>
    representedObjectForHeaderInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    bool didSelectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    bool didDeselectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;

    void fontsDidChange() override;
    void faceDidChange() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ArticleListController> self();
    void updateMetrics();
    void dropSource();
    // A new source for the row, installed and loaded; none once it reports itself invalidated.
    // keptItem stays listed though read (see ArticleListSource::keepListing).
    bool installSource(const Stream::Object& stream, bool newGeneration, std::int64_t batchSize, bool smallBatch,
                       bool keepsSelection, bool animated, int direction,
                       std::optional<std::string> keptItem = std::nullopt);
    void reloadEmpty(bool animated, int direction);
    bool isAnimatable() const;
    void scheduleKeyRepeatTick();
    void keyRepeatTick();
    std::optional<IndexPath> indexPathOf(const std::string& itemId) const;
    bool contains(IndexPath indexPath) const;
    std::shared_ptr<corekit::nav::CoreBarItem::Title> titleItem() const;
    std::shared_ptr<corekit::nav::CoreBarItem::Button> barButton(std::string_view identifier) const;
    void performMarkAllAsRead();
    std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>> swipeAction(Settings::Key side,
                                                                                              IndexPath indexPath);
    app::SidebarColumn* neighbourColumn() const;
    bool canSelect(int direction) const;
    // The pull's action for the stored choice: 1 the next subscription, 2 mark all as read, 0 none possible.
    int pullAction() const;
    void performPullAction();
    void presentPullQuestion();
    void readOnScrollCountDidChange(std::int64_t count, const std::string& userId);
    // Follows the shown row's stored counts and a feed's failed fetch, which change without a change of the rows.
    void observeShownRow(const Stream::Object& stream);
    void shownRowDidChange();

    std::shared_ptr<Source> m_source;
    std::optional<Stream::Object> m_shownStream;             // the source's row, with the renames since it was made
    std::shared_ptr<Stream::Observer> m_shownStreamObserver; // a stream's row
    std::shared_ptr<User::Observer> m_shownUserObserver;     // an account's all-articles row
    bool m_shownFeedFailed = false;                          // the shown feed's last fetch failed
    double m_width = 320;
    int m_titleAlignment = 0;
    std::optional<std::string> m_prevFace;
    std::string m_currentFilter;
    std::optional<std::pair<std::optional<Stream::Object>, int>> m_queued;
    bool m_skipReadOnScroll = false;
    std::int64_t m_readOnScrollItems = 0;
    bool m_presentPullBottomConf = true;
    bool m_isPullEnabled = false;
    std::shared_ptr<corekit::CorePullViewLayer> m_pullView;
    std::shared_ptr<corekit::tables::CoreTableView::SearchField> m_searchField;
    mutable std::mutex m_latestSearchLock;
    std::string m_latestSearch; // m_latestSearchLock
    std::shared_ptr<std::atomic<int>> m_searchReloads = std::make_shared<std::atomic<int>>(0);
    std::optional<std::string> m_captionSyncing;
    std::string m_caption;
    ArticleCell::Layout m_layout;
    std::shared_ptr<corekit::nav::CoreBarItem> m_titleItem;
    std::vector<platform::NotificationCenter::Observation> m_observations;
    // One object per section name, so that a header stays with its section while positions change.
    std::unordered_map<std::string, std::shared_ptr<std::string>> m_sectionObjects;
};

} // namespace tarvel::lists
