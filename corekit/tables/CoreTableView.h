#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/base/Reusables.h"
#include "corekit/tables/CoreScrollView.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewData.h"
#include "corekit/tables/CoreTableViewDataSource.h"
#include "corekit/tables/CoreTableViewHeaderFooterView.h"
#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "store/Store_Changes.h"

namespace tarvel::ui {
class Layer;
}

namespace tarvel::corekit::tables {

// The state of a swiped-open row; the swipe code defines it.
class CoreTableViewCellSwipeInfo;

// The toolkit's list: a scroll view showing rows in sections, asking its data source for counts and rows and its
// delegate (the scroll view's, when it is a table delegate) for heights and header views. It owns the count
// snapshot, the layout and the two reuse pools; pooled views stay its subviews, hidden. The store's change sets
// reach it through Store::Changes::Table. Thread: main.
class CoreTableView : public CoreScrollView, public roles::TableView, public Store::Changes::Table {
public:
    // A running selection change; the selection code defines it.
    class Selection;
    // The filter field shown above the rows; its own header defines it.
    class SearchField;
    using CellFactory = Reusables<CoreTableViewCell>::Factory;
    using HeaderFooterFactory = Reusables<CoreTableViewHeaderFooterView>::Factory;

    static std::shared_ptr<CoreTableView> create(CoreTableViewStyle style, ui::Rect frame);
    CoreTableView(CoreTableViewStyle style, ui::Rect frame);
    ~CoreTableView() override;

    // The counts the geometry was built from; renewData takes a new snapshot.
    CoreTableViewData& data() { return *m_data; }
    void renewData();
    // What a list does as it first appears: a full reload (emptied selection with did-deselect calls, new data,
    // layout rebuilt), once; later calls do nothing.
    void reloadOnFirstAppearance();
    std::int64_t numberOfSections() { return m_data->numberOfSections(); }
    std::int64_t numberOfRowsInSection(std::int64_t section) { return m_data->numberOfRowsInSection(section); }

    // The design's `layout`; ui::View::layout() is the view's own layout pass.
    CoreTableViewLayout& tableLayout() { return *m_layout; }
    const CoreTableViewLayout& tableLayout() const { return *m_layout; }

    Reusables<CoreTableViewCell>& cellReusables() { return m_cellReusables; }
    Reusables<CoreTableViewHeaderFooterView>& headerFooterReusables() { return m_headerFooterReusables; }
    // A class is registered as what makes one of it for the identifier; registering empties the idle set.
    void registerCell(const std::string& identifier, CellFactory factory);
    template <typename T> void registerCell(const std::string& identifier) {
        registerCell(identifier, [](const std::string& id) {
            return CoreTableViewCell::make<T>(CoreTableViewCellStyle::defaultStyle, id);
        });
    }
    void registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory);
    template <typename T> void registerHeaderFooter(const std::string& identifier) {
        registerHeaderFooter(identifier,
                             [](const std::string& id) { return CoreTableViewHeaderFooterView::make<T>(id); });
    }
    // An idle view of the identifier, else a new one of its class, prepared for reuse; none without either.
    virtual std::shared_ptr<CoreTableViewCell> dequeueReusableCell(const std::string& identifier);
    std::shared_ptr<CoreTableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);

    // Read by the update pass to bring inserted rows on screen; back to none after every applied update.
    virtual CoreTableViewScrollToVisibleBehaviour shouldScrollToInsertsOnNextUpdate() const {
        return m_shouldScrollToInsertsOnNextUpdate;
    }
    void setShouldScrollToInsertsOnNextUpdate(CoreTableViewScrollToVisibleBehaviour behaviour) {
        m_shouldScrollToInsertsOnNextUpdate = behaviour;
    }
    std::shared_ptr<CoreTableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CoreTableViewDataSource> dataSource) { m_dataSource = std::move(dataSource); }
    // The clip that keeps rows from showing through translucent bars; made on first need.
    const std::shared_ptr<ui::Layer>& mask() const { return m_mask; }
    CoreTableViewStyle style() const { return m_style; }

    // The heights the layout uses where the delegate gives none; the estimates are kept for the owner.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; }
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height) { m_sectionFooterHeight = height; }
    double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height) { m_estimatedRowHeight = height; }
    double estimatedSectionHeaderHeight() const { return m_estimatedSectionHeaderHeight; }
    void setEstimatedSectionHeaderHeight(double height) { m_estimatedSectionHeaderHeight = height; }
    double estimatedSectionFooterHeight() const { return m_estimatedSectionFooterHeight; }
    void setEstimatedSectionFooterHeight(double height) { m_estimatedSectionFooterHeight = height; }

    // Kept for the owner: rows draw their own separators and controllers manage the header views.
    CoreTableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(CoreTableViewCellSeparatorStyle style) { m_separatorStyle = style; }
    std::optional<ui::Color> separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::optional<ui::Color> color) { m_separatorColor = color; }
    ui::EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(ui::EdgeInsets inset) { m_separatorInset = inset; }
    const std::shared_ptr<ui::View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<ui::View> view) { m_tableHeaderView = std::move(view); }
    const std::shared_ptr<ui::View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<ui::View> view) { m_tableFooterView = std::move(view); }

    // Keyboard focus drawn as the desktop draws it, for a list that takes the focus among columns: while the focus
    // lies in the list, its selected row is outlined in the focus colour, or the list itself while none is.
    bool showsKeyboardFocus() const { return m_showsKeyboardFocus; }
    void setShowsKeyboardFocus(bool shows);
    bool showsFocusRing() const { return m_showsFocusRing; } // the outline around the list
    bool drawsOwnFocus() const override { return true; }     // that outline, or the selected row's ring
    // The outline's colour and width, shared with the rows'.
    static ui::Color focusRingColor();
    static constexpr double kFocusRingWidth = 2;

    // The selection state.
    int selectionDirection() const { return m_selectionDirection; }
    const std::vector<IndexPath>& indexPathsForSelectedRows() const { return m_indexPathsForSelectedRows; }
    // Runs the observer with the previous rows.
    void setIndexPathsForSelectedRows(std::vector<IndexPath> rows);
    // Records the direction of the change: +1 down the list, -1 up, 0 for none or a multiple selection.
    virtual void indexPathsForSelectedRowsDidChange(const std::vector<IndexPath>& oldValue);
    bool selectingFirst = false, selectingLast = false, selectingNext = false, selectingPrevious = false;
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    const std::shared_ptr<Selection>& selecting() const { return m_selecting; }
    void setSelecting(std::shared_ptr<Selection> selection) { m_selecting = std::move(selection); }

    // User-driven changes, each through a transaction that asks and tells the delegate; none starts while another
    // runs (they answer none then). The direction is +1, -1 or 0; a row outside the counts selects nothing.
    std::optional<IndexPath> selectRow(IndexPath indexPath, int direction);
    std::optional<IndexPath> selectNext();
    std::optional<IndexPath> selectPrevious();
    void selectLast();
    void selectFirst();
    void deselectAll();
    // Direct changes without the delegate: the row becomes the selection (brought on screen at once when asked),
    // or is added to or removed from it (only while selection is allowed).
    void selectRow(IndexPath indexPath, bool scrollsToTop);
    void markRowSelected(std::optional<IndexPath> indexPath);
    void markRowDeselected(IndexPath indexPath);

    // Row stepping: the neighbour in the list, stepping over rows the delegate skips; an empty section ends the walk.
    // From none, after is the first row and before the last one.
    virtual std::optional<IndexPath> lastIndexPath();
    virtual std::optional<IndexPath> indexPathAfter(std::optional<IndexPath> indexPath);
    virtual std::optional<IndexPath> nextIndexPath();
    virtual std::optional<IndexPath> indexPathBefore(std::optional<IndexPath> indexPath);
    virtual std::optional<IndexPath> previousIndexPath();
    // Brings the row on screen, highlights its cell and tells the delegate; the reverse without the scroll.
    virtual void highlightRow(IndexPath indexPath);
    virtual void unhighlightRow(IndexPath indexPath);
    // The room kept around a row that selecting, highlighting or a context menu brings on screen.
    static constexpr double kRowVisibleMargin = 10;
    // Scrolls as little as needed to show the row with the margin around it: animated unless its column is off
    // screen, then at once.
    void scrollRowToVisible(IndexPath indexPath, double margin);
    // A drawn cell's selected state, when the row is on screen.
    void setCellSelected(IndexPath indexPath, bool selected);

    // Down and Up step through the rows (with Option: to the last and the first row); a press starts a mouse
    // selection that follows the pointer, also while it stands still over moving rows, and commits on release.
    bool moveDown(ui::Responder* sender) override;
    bool moveUp(ui::Responder* sender) override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void viewWillMoveToWindow(ui::Window* newWindow) override;

    std::shared_ptr<CoreTableViewCell> contextMenuCell() const { return m_contextMenuCell.lock(); }
    void setContextMenuCell(std::weak_ptr<CoreTableViewCell> cell) { m_contextMenuCell = std::move(cell); }
    // The update being filled or applied; none once applied, so a long list's index maps are not kept between
    // updates.
    const std::shared_ptr<CoreTableViewLayout::Updater>& updater() const { return m_updater; }
    std::shared_ptr<CoreTableViewCellSwipeInfo> activeSwipe() const { return m_activeSwipe.lock(); }
    void setActiveSwipe(std::weak_ptr<CoreTableViewCellSwipeInfo> swipe) { m_activeSwipe = std::move(swipe); }
    // Off: size and bounds changes do not lay the rows out.
    bool changeUpdatesEnabled = true;
    double paddingTop() const { return m_paddingTop; }
    bool initialReload() const { return m_initialReload; }
    void setInitialReload(bool value) { m_initialReload = value; }

    // Published as a table of its rows on screen; while it is first responder, the accessible focus is on the
    // first selected row when that is on screen.
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::table; }
    std::shared_ptr<ui::View> accessibilityFocusedView() override;

    // Row heights asked again with the first visible row kept on screen, and every visible row redrawn.
    virtual void reloadLayout();
    // Installs or removes the top clip as the face's background asks and moves it under the visible spacing.
    virtual void updateMask();
    // What shows a context menu at the event and calls onClosed once it closes; the host installs it. Without one
    // no menu is shown. It runs from the main queue, after the click has been handled.
    using ContextMenuPresenter = std::function<bool(const std::shared_ptr<ui::Menu>& menu, const ui::Event& event,
                                                    ui::View& view, std::function<void()> onClosed)>;
    static void setContextMenuPresenter(ContextMenuPresenter presenter);
    // The delegate's menu for the row, shown through the presenter while the other rows' focus rings are hidden;
    // true when it is shown, and the row is then the context-menu row until it closes.
    virtual bool showContextMenu(CoreTableViewCell& cell, const ui::Event& event);
    // The menu closed: the row's ring fades and the table is no longer busy with it.
    virtual void contextMenuDidClose();
    // Below every other subview.
    void insertSubviewBelowAll(std::shared_ptr<ui::View> view);
    void addSubviewAtBack(std::shared_ptr<ui::View> view) { insertSubviewBelowAll(std::move(view)); }
    // A selection change, a context menu, a swipe or the appearing transition is under way.
    virtual bool isBusy() const;
    // An unchanged value does nothing; otherwise the rows move to the new top (on the list spring when animated).
    virtual void setPaddingTop(double value, bool animated);
    // A new snapshot and geometry, scrolled to the top; the old selection is cleared and each of its rows told
    // deselected once the new rows are in place. Animated, the old rows leave through one edge and the new ones
    // come in from the other (direction -1: from the top).
    virtual void reloadData(bool animated, int direction);

    // Store::Changes::Table: a new updater, installed as the current one; and one filled by apply().
    std::shared_ptr<Store::Changes::Updater> makeUpdater() override;
    void performUpdates(const std::shared_ptr<Store::Changes::Updater>& updater) override;
    // Whether an update may animate: not in a column that is off screen.
    bool updatesMayAnimate() const;

    // The scroll view's hooks.
    void visibleSpacingTopDidChange() override;
    void animateAppearing(RectEdge edge, std::optional<double> stiffness, std::optional<double> dampingRatio) override;
    void boundsSizeWillChange(ui::Size size) override;
    void boundsSizeDidChange(ui::Size oldSize) override;
    void boundsWillChange(ui::Rect bounds) override;
    void boundsDidChange(ui::Rect oldBounds) override;
    void viewDidMoveToWindow() override;
    void faceDidChange() override;

private:
    void updateFocusRing();
    void sendDidDeselect(const std::vector<IndexPath>& rows);
    void runSelection(std::optional<IndexPath> indexPath);
    std::optional<IndexPath> selectStep(bool& flag, bool down);
    void moveStep(bool down);
    bool isFirstSelectedRow(IndexPath indexPath) const;
    std::optional<IndexPath> firstSelectedRow() const;
    bool hasFirstRow();
    std::optional<IndexPath> rowAtWindowPoint(ui::Point location);
    void schedulePeriodic(double seconds);
    void endMouseSelection(bool commit);
    double rowShowingY(IndexPath indexPath, double margin) const;
    void scrollToShowAtOnce(IndexPath indexPath, double margin);

    std::unique_ptr<CoreTableViewData> m_data;
    std::unique_ptr<CoreTableViewLayout> m_layout;
    Reusables<CoreTableViewCell> m_cellReusables;
    Reusables<CoreTableViewHeaderFooterView> m_headerFooterReusables;
    CoreTableViewScrollToVisibleBehaviour m_shouldScrollToInsertsOnNextUpdate;
    std::weak_ptr<CoreTableViewDataSource> m_dataSource;
    std::shared_ptr<ui::Layer> m_mask;
    CoreTableViewStyle m_style = CoreTableViewStyle::plain;
    double m_rowHeight = -1;
    double m_sectionHeaderHeight = 0;
    double m_sectionFooterHeight = 0;
    double m_estimatedRowHeight = -1;
    double m_estimatedSectionHeaderHeight = 0;
    double m_estimatedSectionFooterHeight = 0;
    CoreTableViewCellSeparatorStyle m_separatorStyle = CoreTableViewCellSeparatorStyle::singleLine;
    std::optional<ui::Color> m_separatorColor = ui::Color::grey(0.5);
    ui::EdgeInsets m_separatorInset;
    std::shared_ptr<ui::View> m_tableHeaderView;
    std::shared_ptr<ui::View> m_tableFooterView;
    int m_selectionDirection = 0;
    std::vector<IndexPath> m_indexPathsForSelectedRows;
    std::shared_ptr<Selection> m_selecting;
    std::weak_ptr<CoreTableViewCell> m_contextMenuCell;
    std::shared_ptr<CoreTableViewLayout::Updater> m_updater;
    std::weak_ptr<CoreTableViewCellSwipeInfo> m_activeSwipe;
    double m_paddingTop = 0;
    platform::NotificationCenter::Observation m_focusObservation;
    bool m_showsKeyboardFocus = false;
    bool m_showsFocusRing = false;
    bool m_sizeChanging = false;
    bool m_boundsChanging = false;
    bool m_boundsChangingForwardsToSize = false; // never read
    bool m_initialReload = false;
    bool m_mouseSelecting = false;
    ui::Point m_lastMouseLocation;
    std::uint64_t m_periodicGeneration = 0;
};

} // namespace tarvel::corekit::tables
