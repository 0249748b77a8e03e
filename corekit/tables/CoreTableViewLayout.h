#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "corekit/tables/CoreTableViewDelegate.h"
#include "corekit/tables/CoreTableViewTypes.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::tables {

class CoreTableView;
class CoreTableViewCell;
class CoreTableViewHeaderFooterView;

// One registry pair: which view shows a key and which key a view shows. Views are keys by identity and held
// strongly. A key taken over by another view also leaves the previous holder's reverse entry, so the two maps
// always mirror each other and unregistering one view never removes another's entry.
template <typename Key, typename View> struct CoreTableViewViewMap {
    std::unordered_map<Key, std::shared_ptr<View>> forward;
    std::unordered_map<std::shared_ptr<View>, Key> reverse;

    void set(const std::shared_ptr<View>& view, const std::optional<Key>& key) {
        if (!view)
            return;
        bool moved = key.has_value();
        if (auto it = reverse.find(view); it != reverse.end()) {
            moved = !key || !(it->second == *key);
            if (auto held = forward.find(it->second); held != forward.end() && held->second == view)
                forward.erase(held);
            reverse.erase(it);
        }
        // A row's place, and its list's length, are published: a registry rebuilt after a change of rows holds
        // every row anew.
        if (moved)
            view->noteAccessibilityChange();
        if (!key)
            return;
        if (auto held = forward.find(*key); held != forward.end())
            reverse.erase(held->second);
        forward[*key] = view;
        reverse[view] = *key;
    }
};

// The geometry engine of one table: loads the heights of rows, headers and footers into a `Cache`, publishes the
// content height, keeps the visible content in place when heights, insets or the width change, answers where
// headers (pinned or not) and footers go and where the bounds must lie to show rows, and keeps the registry of which
// view shows which row. The table's layout and update passes place the views from it. Made once by its table, which
// it holds weakly; every operation needing the table does nothing once it is gone. Thread: main.
class CoreTableViewLayout {
public:
    class Cache;
    class Updater;

    explicit CoreTableViewLayout(std::weak_ptr<CoreTableView> tableView);
    ~CoreTableViewLayout();

    double t = 0, last_t = 0; // creation time; nothing reads them
    std::shared_ptr<CoreTableView> tableView() const { return m_tableView.lock(); }
    // The table's delegate when it is a table delegate.
    std::shared_ptr<CoreTableViewDelegate> tableDelegate() const;

    double paddingTop = 0; // copied into every new cache
    std::int64_t sectionForPinnedHeader = -1;
    std::shared_ptr<Cache> cache;
    ui::Rect lastUpdateBounds; // written by the layout pass
    bool isUpdating = false;   // the update pass's state, with the next three
    std::shared_ptr<Updater> currentUpdater;
    std::shared_ptr<Cache> previousCache;
    double updaterDiffY = 0;
    ui::Rect bounds;             // the table's bounds as last taken
    ui::EdgeInsets contentInset; // the table's adjusted content inset as last taken
    ui::EdgeInsets trackInset;
    bool preparingAppearing = false, appearing = false;

    // The registry.
    using CellMap = CoreTableViewViewMap<IndexPath, CoreTableViewCell>;
    using CellObjectMap = CoreTableViewViewMap<RepresentedObject, CoreTableViewCell>;
    using SupplementaryMap = CoreTableViewViewMap<std::int64_t, CoreTableViewHeaderFooterView>;
    using SupplementaryObjectMap = CoreTableViewViewMap<RepresentedObject, CoreTableViewHeaderFooterView>;
    const auto& cellForIndexPath() const { return m_cells.forward; }
    const auto& indexPathForCell() const { return m_cells.reverse; }
    const auto& cellForRepresentedObject() const { return m_cellObjects.forward; }
    const auto& representedObjectForCell() const { return m_cellObjects.reverse; }
    const auto& headerViewForSection() const { return m_headers.forward; }
    const auto& sectionForHeaderView() const { return m_headers.reverse; }
    const auto& headerViewForRepresentedObject() const { return m_headerObjects.forward; }
    const auto& representedObjectForHeaderView() const { return m_headerObjects.reverse; }
    const auto& footerViewForSection() const { return m_footers.forward; }
    const auto& sectionForFooterView() const { return m_footers.reverse; }
    const auto& footerViewForRepresentedObject() const { return m_footerObjects.forward; }
    const auto& representedObjectForFooterView() const { return m_footerObjects.reverse; }

    // Any registered view running a view animation.
    bool isAnimating() const;

    // A key registers the view under it, dropping the view's previous key; none unregisters the view.
    void setCellIndexPath(const std::shared_ptr<CoreTableViewCell>& cell, std::optional<IndexPath> indexPath);
    void setHeaderViewSection(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                              std::optional<std::int64_t> section);
    void setFooterViewSection(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                              std::optional<std::int64_t> section);
    void setCellRepresentedObject(const std::shared_ptr<CoreTableViewCell>& cell, std::optional<RepresentedObject> o);
    void setHeaderViewRepresentedObject(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                        std::optional<RepresentedObject> object);
    void setFooterViewRepresentedObject(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                        std::optional<RepresentedObject> object);

    // Every registered view once: cells, then headers, then footers.
    void enqueueAllViews();
    // Stops the frame and alpha runs of every registered view.
    void cancelAllAnimations();
    // Unregisters the view, stops its runs and, while the table exists, hides it, resets it and pools it under its
    // reuse identifier (a view without one is not pooled).
    void enqueueCell(const std::shared_ptr<CoreTableViewCell>& cell);
    void enqueueHeaderView(const std::shared_ptr<CoreTableViewHeaderFooterView>& view);
    void enqueueFooterView(const std::shared_ptr<CoreTableViewHeaderFooterView>& view);

    // From the data source and delegate.
    std::shared_ptr<CoreTableViewCell> cellForRow(IndexPath indexPath) const;
    std::shared_ptr<ui::View> headerViewForSection(std::int64_t section) const;
    std::shared_ptr<ui::View> footerViewForSection(std::int64_t section) const;

    std::vector<IndexPath> indexPathsForRows(const ui::Rect& rect) const;
    // The header's frame at the width of `bounds`; pinned, a header that has scrolled above the pin line stays on
    // it until its section's end (less the footer) pushes it up. isPinned tells which frame was answered.
    ui::Rect rectForHeader(std::int64_t section, bool pinned, bool& isPinned);
    ui::Rect rectForFooter(std::int64_t section);

    // The layout pass: places exactly the rows, headers and footers that meet the table's bounds (and the header of
    // the section after the last visible row), pins the top section's header, spreads the rows while the list is
    // pulled down and pools what left, except views still moving on a spring, which are re-aimed. Force, or a width
    // change, first stops every view animation. Nothing while an update runs or once the table is gone.
    void layoutVisibleViews(bool force);
    // The update pass: the views follow the updater's change of the data into the new geometry.
    void update(Updater& updater, bool animated);

    // Pools every view, empties the registry and the cache and takes the table's bounds and insets.
    void prepareReload();
    // The full reload: new geometry, the layout pass, and the offset at the top or kept (clamped).
    void reload(bool scrollToTop);
    void resetViewMaps();
    // Asks every height again (the bulk form when the delegate has it, else per row) and sets the content height.
    void loadHeights();
    // Heights asked again with the anchor row kept where it is; true applies the offset. Answers (x, y).
    ui::Point reloadHeights(bool preservingPosition);
    // Before a size change: the offset that keeps the anchor row in place, or none when neither the width, the side
    // insets nor the top spacing change (a change of height or top inset re-measures nothing).
    std::optional<ui::Point> updateGeometry(std::optional<ui::EdgeInsets> contentInset,
                                            std::optional<ui::EdgeInsets> trackInset, bool force, ui::Size size);

    // The whole-list transitions on the list spring (or the given one, critically damped when no ratio is given):
    // edge 0 is the top, 2 the bottom. Leaving views are detached, slide out and fade, and are pooled when their
    // move ends (at once when off screen); arriving views start off their places and spring back, row by row on
    // softer springs.
    void animateDisappearing(int edge);
    void animateAppearing(int edge, std::optional<double> stiffness, std::optional<double> dampingRatio);

    // Where the table's bounds must lie to show the rows (ascending), clamped to the scroll range; zero without a
    // table.
    ui::Rect boundsToShow(const std::vector<IndexPath>& indexPaths,
                          const CoreTableViewScrollToVisibleBehaviour& behaviour) const;

private:
    // The row that keeps its distance from the visible top line across a change, and that distance.
    struct Anchor {
        IndexPath indexPath;
        double offset;
    };
    std::optional<Anchor> anchor() const;
    // The registered views once each, whether under a key, an object or both.
    std::vector<std::shared_ptr<CoreTableViewCell>> placedCells() const;
    std::vector<std::shared_ptr<CoreTableViewHeaderFooterView>> placedHeaders() const;
    std::vector<std::shared_ptr<CoreTableViewHeaderFooterView>> placedFooters() const;
    double anchoredY(const std::optional<Anchor>& anchor, const CoreTableView& table) const;
    // The sections whose headers go with the rows (ascending), and the next one when it starts inside `bounds`.
    std::vector<std::int64_t> headerSections(const std::vector<IndexPath>& rows) const;

    std::weak_ptr<CoreTableView> m_tableView;
    CellMap m_cells;
    CellObjectMap m_cellObjects;
    SupplementaryMap m_headers;
    SupplementaryObjectMap m_headerObjects;
    SupplementaryMap m_footers;
    SupplementaryObjectMap m_footerObjects;
};

} // namespace tarvel::corekit::tables
