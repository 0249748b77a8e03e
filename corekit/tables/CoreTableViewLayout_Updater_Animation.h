#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "corekit/tables/CoreTableViewLayout_Updater.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::tables {

class CoreTableViewReusableView;

// One view's part in an animated table update: the row, header or footer view, its old and new position, where it
// starts and ends (frame and alpha), what happens to it and whether it returns to the pool when its fade ends. The
// update pass makes the records with the factories below, completes the frames they leave zero (a zero rectangle
// stands for one still to be computed), orders them and runs them. A record holds its view strongly and its table
// weakly, and does nothing once the table is gone. Thread: main.
class CoreTableViewLayout::Updater::Animation final : public std::enable_shared_from_this<Animation> {
public:
    enum class ViewType : std::uint8_t { cell = 0, header = 1, footer = 2 };
    // `deletion` is the design's `delete`, a keyword here.
    enum class ViewAction : std::uint8_t { update = 0, move = 1, deletion = 2, insert = 3 };
    template <typename T> struct Span { T from, to; };
    struct Index {
        std::optional<IndexPath> from, to; // headers and footers by their section key (row -1)
    };

    // Kept (updated or moved), inserted and deleted rows, headers and footers. Start values come from a running
    // animation where one runs, else from the old geometry; kept and inserted headers take the pinned frame of the
    // new layout as their end and tell the header whether it is pinned.
    static std::shared_ptr<Animation> kept(const std::shared_ptr<CoreTableViewCell>& cell, CoreTableViewLayout& layout,
                                           IndexPath from, IndexPath to);
    static std::shared_ptr<Animation> inserted(const std::shared_ptr<CoreTableViewCell>& cell,
                                               CoreTableViewLayout& layout, IndexPath to);
    static std::shared_ptr<Animation> deleted(const std::shared_ptr<CoreTableViewCell>& cell,
                                              CoreTableViewLayout& layout, IndexPath from);
    static std::shared_ptr<Animation> keptHeader(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                 CoreTableViewLayout& layout, std::int64_t from, std::int64_t to);
    static std::shared_ptr<Animation> insertedHeader(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                     CoreTableViewLayout& layout, std::int64_t to);
    static std::shared_ptr<Animation> deletedHeader(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                    CoreTableViewLayout& layout, std::int64_t from);
    static std::shared_ptr<Animation> keptFooter(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                 CoreTableViewLayout& layout, std::int64_t from, std::int64_t to);
    static std::shared_ptr<Animation> insertedFooter(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                     CoreTableViewLayout& layout, std::int64_t to);
    static std::shared_ptr<Animation> deletedFooter(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                    CoreTableViewLayout& layout, std::int64_t from);

    // The fields, in order.
    std::shared_ptr<CoreTableViewReusableView> view;
    std::weak_ptr<CoreTableView> table; // the layout is its table's
    bool queueViewOnCompletion = false;
    Index index;
    double diffY = 0;
    Span<double> alpha{1, 1};
    Span<ui::Rect> frame{};
    ViewAction action = ViewAction::update;
    ViewType type = ViewType::cell;
    std::optional<double> insertY, deleteY;
    double delay = 0;

    // -1 when this record's new (old) position is not after the other's, equal ones included; 1 when it is after.
    // Within a section the header comes first and the footer last.
    int comparePosition(const Animation& other) const;
    int compareSourcePosition(const Animation& other) const;

    // Puts the view into the table in its start state: the start frame moved by diffY and the start alpha, each
    // written only when it differs; a row's selection from the table (a deleted row shows unselected); a pinned,
    // kept header in front, every other view at the back.
    // Without animation nothing overlaps on the way, so `arrange` false leaves the stacking as it is.
    void prepare(bool arrange = true);
    // The kept and inserted records in order, then the deletions, so appearing and moving rows cover them.
    static void prepareAll(const std::vector<std::shared_ptr<Animation>>& records, bool arrange = true);
    // Pools the view when the layout no longer places it and it does not move; answers whether it did.
    bool recycleIfUnplaced();
    // To the end state on the current preset's list spring, or at once; a deletion pools its view when its fade
    // ends, unless the view is placed or animating again by then.
    void run(bool animated);

private:
    CoreTableViewLayout* layout() const;
    void bringHeaderToFront() const;
};

} // namespace tarvel::corekit::tables
