#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreKitView.h"

namespace tarvel::corekit {
class CoreButton;
}

namespace tarvel::corekit::tables {

class CoreTableViewCell;
class CoreTableViewCellSwipeView;

// What a row offers on one side of a swipe; the delegate makes one per side and row. The panel shows its icon; the
// text is never drawn, but an action with one stays open briefly before the row returns. Thread: main.
class CoreTableViewCellSwipeAction {
public:
    using Completion = std::function<void()>;
    using Handler = std::function<void(CoreTableViewCellSwipeAction&, CoreTableViewCell&, Completion)>;

    CoreTableViewCellSwipeAction(std::optional<std::string> imageId, bool selected, std::optional<std::string> text,
                                 Handler handler);

    const std::optional<std::string> imageId; // an icon identifier; none draws no icon
    const bool selected;                      // the icon's selected state
    const std::optional<std::string> text;
    const Handler handler;
};

// The state of one swipe of one row: the actions the delegate offered, their panels and which side is armed. A row
// always holds one (an empty one: no swipe); the table watches the one in progress weakly. Released, it takes its
// panels out of the row. Thread: main.
class CoreTableViewCellSwipeInfo {
public:
    using SwipeAction = CoreTableViewCellSwipeAction;
    using SwipeView = CoreTableViewCellSwipeView;

    CoreTableViewCellSwipeInfo() = default;
    ~CoreTableViewCellSwipeInfo();
    CoreTableViewCellSwipeInfo(const CoreTableViewCellSwipeInfo&) = delete;
    CoreTableViewCellSwipeInfo& operator=(const CoreTableViewCellSwipeInfo&) = delete;

    std::shared_ptr<SwipeAction> leading;  // revealed by swiping right
    std::shared_ptr<SwipeAction> trailing; // revealed by swiping left
    std::shared_ptr<SwipeView> leadingView;
    std::shared_ptr<SwipeView> trailingView;

    // Arming a side that has an action taps the haptics once; the side's panel takes the new value.
    bool leadingReady() const { return m_leadingReady; }
    void setLeadingReady(bool ready);
    bool trailingReady() const { return m_trailingReady; }
    void setTrailingReady(bool ready);

private:
    static void setReady(bool& flag, bool ready, const std::shared_ptr<SwipeAction>& action,
                         const std::shared_ptr<SwipeView>& view);

    bool m_leadingReady = false;
    bool m_trailingReady = false;
};

// The panel of one action, laid just outside the row's content on its side, so that it shows as the content slides
// away: the column's background with a tinted rounded panel (faint until armed) and the action's icon next to the
// content's edge. It never takes clicks and holds its row weakly, since the row holds it through its swipe state.
// Thread: main.
class CoreTableViewCellSwipeView final : public CoreBackgroundView {
public:
    using SwipeAction = CoreTableViewCellSwipeAction;

    static constexpr double kRevealWidth = 70;
    static constexpr double kIconHeight = 34;

    // Builds the panel and adds it to the row's content view, which then stops clipping.
    static std::shared_ptr<CoreTableViewCellSwipeView>
    create(std::shared_ptr<SwipeAction> action, const std::shared_ptr<CoreTableViewCell>& cell, bool isLeading);
    CoreTableViewCellSwipeView(std::shared_ptr<SwipeAction> action, const std::shared_ptr<CoreTableViewCell>& cell,
                               bool isLeading);
    ~CoreTableViewCellSwipeView() override;

    const std::shared_ptr<SwipeAction>& action() const { return m_action; }
    std::shared_ptr<CoreTableViewCell> cell() const { return m_cell.lock(); }
    const std::shared_ptr<CoreButton>& image() const { return m_image; }
    const std::shared_ptr<CoreKitView>& background() const { return m_background; }
    bool isLeading() const { return m_isLeading; }
    bool ready() const { return m_ready; }
    // A change springs the tinted panel to full opacity (armed) or back to faint.
    void setReady(bool ready);

    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
    void faceDidChange() override;

private:
    void build(CoreTableViewCell& cell);

    std::shared_ptr<SwipeAction> m_action;
    std::weak_ptr<CoreTableViewCell> m_cell;
    std::shared_ptr<CoreButton> m_image;
    std::shared_ptr<CoreKitView> m_background;
    bool m_isLeading;
    bool m_ready = false;
};

} // namespace tarvel::corekit::tables
