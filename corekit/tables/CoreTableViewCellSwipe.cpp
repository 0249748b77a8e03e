/*
 * Builds the two panels that lie beside a row's content during a swipe and keeps the record of
 * which side is armed. A panel is made by create, which fills it and hangs it in the row's content
 * view, so it travels with the content. The swipe state passes each arming change on to the
 * matching panel, which fades its tint. When the state is destroyed it takes both panels out of
 * the row, so ending a swipe means letting go of that state.
 */
#include "corekit/tables/CoreTableViewCellSwipe.h"

#include <cmath>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::tables {

namespace {

constexpr double kFaintAlpha = 0.33;
constexpr double kReadyStiffness = 1000;
constexpr double kTintAlpha = 0.1;
constexpr double kCornerRadius = 5;

} // namespace

CoreTableViewCellSwipeAction::CoreTableViewCellSwipeAction(std::optional<std::string> imageId_, bool selected_,
                                                           std::optional<std::string> text_, Handler handler_)
    : imageId(std::move(imageId_)), selected(selected_), text(std::move(text_)), handler(std::move(handler_)) {
}

// The swipe state.

CoreTableViewCellSwipeInfo::~CoreTableViewCellSwipeInfo() {
    for (const auto& view : {leadingView, trailingView})
        if (view)
            view->removeFromSuperview();
}

void CoreTableViewCellSwipeInfo::setReady(bool& flag, bool ready, const std::shared_ptr<SwipeAction>& action,
                                          const std::shared_ptr<SwipeView>& view) {
    // The old flag has to be tested before it is overwritten: only the step from unarmed to armed
    // taps, and repeated calls during one drag stay quiet. A side without an action still changes
    // its flag, but silently.
    if (!flag && ready && action)
        ui::Haptics::perform(ui::Haptics::Pattern::generic, ui::Haptics::PerformanceTime::now);
    flag = ready;
    if (view)
        view->setReady(ready);
}

void CoreTableViewCellSwipeInfo::setLeadingReady(bool ready) {
    setReady(m_leadingReady, ready, leading, leadingView);
}

void CoreTableViewCellSwipeInfo::setTrailingReady(bool ready) {
    setReady(m_trailingReady, ready, trailing, trailingView);
}

// The panel.

std::shared_ptr<CoreTableViewCellSwipeView>
CoreTableViewCellSwipeView::create(std::shared_ptr<SwipeAction> action, const std::shared_ptr<CoreTableViewCell>& cell,
                                   bool isLeading) {
    // The panel is built after make_shared, not in the constructor, because build calls
    // shared_from_this, which needs an owning shared_ptr to exist already.
    auto view = std::make_shared<CoreTableViewCellSwipeView>(std::move(action), cell, isLeading);
    if (cell)
        view->build(*cell);
    return view;
}

CoreTableViewCellSwipeView::CoreTableViewCellSwipeView(std::shared_ptr<SwipeAction> action,
                                                       const std::shared_ptr<CoreTableViewCell>& cell, bool isLeading)
    : m_action(std::move(action)), m_cell(cell), m_isLeading(isLeading) {
}

CoreTableViewCellSwipeView::~CoreTableViewCellSwipeView() = default;

void CoreTableViewCellSwipeView::build(CoreTableViewCell& cell) {
    ui::Transaction::begin();
    // Without this the layer changes below could animate implicitly, and the panel would drift
    // into place.
    ui::Transaction::setDisableActions(true);
    const auto& content = cell.contentView();
    // The panel is as wide as the row and as tall as the content. With a width of 320 the leading
    // panel starts at -320 and its icon spans 250 to 320, touching the content's left edge; the
    // trailing panel starts at 320 with its icon at its own left end.
    const double w = cell.frame().width();
    const ui::Rect inside = content->bounds();
    const double y = inside.minY(), h = inside.height();
    // Just outside the content's visible area on its side.
    setFrame(ui::Rect(m_isLeading ? -w : w, y, w, h));

    m_background = CoreKitView::create();
    const ui::Rect whole(0, 0, w, h);
    if (platform::UserDefaults::standard()->boolValue("appearance.classic")) {
        m_background->setFrame(whole.insetBy(1, 0));
    } else {
        // An unselected row leaves one device pixel free above and below, 0.5 points at scale 2; a
        // selected row's tint fills the full height.
        m_background->setFrame(whole.insetBy(0, cell.isSelected() ? 0 : 1 / cell.screenScale()));
        m_background->layer()->setCornerRadius(kCornerRadius);
        m_background->layer()->setMasksToBounds(true);
    }
    m_background->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    m_background->setAlpha(kFaintAlpha);

    m_image = CoreButton::create();
    using A = ui::View::Autoresizing;
    // Rounded down to a whole point: a height of 45 gives 5.5 and so 5.
    const double iconY = std::floor((h - kIconHeight) * 0.5);
    if (m_isLeading) {
        m_image->setFrame(ui::Rect(w - kRevealWidth, iconY, kRevealWidth, kIconHeight));
        m_image->setAutoresizingMask(A::minXMargin | A::minYMargin | A::maxYMargin);
    } else {
        m_image->setFrame(ui::Rect(0, iconY, kRevealWidth, kIconHeight));
        m_image->setAutoresizingMask(A::minYMargin | A::maxYMargin);
    }
    m_image->setSelected(m_action && m_action->selected);
    if (m_action && m_action->imageId)
        m_image->configureIcon(*m_action->imageId);

    addSubview(m_background);
    addSubview(m_image);
    content->addSubview(std::static_pointer_cast<CoreTableViewCellSwipeView>(shared_from_this()));
    content->setWantsLayer(true);
    content->layer()->setMasksToBounds(false); // the panels show once the content moves
    ui::Transaction::commit();
}

void CoreTableViewCellSwipeView::setReady(bool ready) {
    // Called on every drag step, so an unchanged value must not start the spring again.
    if (ready == m_ready)
        return;
    m_ready = ready;
    if (!m_background)
        return;
    anim::AnimatableViewAnimator fade(m_background);
    fade.stiffness = kReadyStiffness;
    fade.setAlpha(ready ? 1.0 : kFaintAlpha);
}

// Returning null for every point also keeps clicks from the icon button inside the panel.
std::shared_ptr<ui::View> CoreTableViewCellSwipeView::hitTest(ui::Point /*point*/) {
    return nullptr;
}

void CoreTableViewCellSwipeView::faceDidChange() {
    CoreBackgroundView::faceDidChange();
    const auto current = face();
    setBackground(std::any(current->background));
    // This alpha multiplies with the view's own: for an opaque title colour the tint shows at
    // about 0.033 while faint and 0.1 once armed.
    if (m_background)
        m_background->setBackgroundColor(current->title.withAlpha(current->title.alpha() * kTintAlpha));
}

} // namespace tarvel::corekit::tables
