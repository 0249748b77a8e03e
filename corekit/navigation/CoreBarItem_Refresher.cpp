/*
 * Turns a list's pull into two kinds of refresh indicator, a knob in the title's status line and a
 * rolling cube. The pull arrives in points at didOverscroll and goes on as a fraction of one
 * 100-point span. Changes of the knob's state are handled in refresherStateDidChange, which
 * empties or releases the caption and shifts the title. Items must come from create(), which adds
 * the container, and the knob, once the constructor has finished.
 */
#include "corekit/navigation/CoreBarItem_Refresher.h"

#include <cmath>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/tables/CoreScrollView.h"

namespace tarvel::corekit::nav {
namespace {

constexpr double kPullSpan = 100; // points of pull beyond the top spacing that make progress 1
// With a unit mass critical damping would be 2√200, about 28.3; this pair has half of it, so the
// title overshoots a little before it rests.
constexpr double kShiftStiffness = 200;
constexpr double kShiftDampiness = 14.142135623730951; // √200

} // namespace

std::shared_ptr<CoreBarItem::Refresher> CoreBarItem::Refresher::create(std::string identifier, double size,
                                                                       bool imageTinting) {
    auto item = std::make_shared<Refresher>(std::move(identifier), size, imageTinting);
    item->makeContainer();
    item->m_refresherView = CoreRefresherView::create(ui::Rect(0, 0, CoreRefresherView::knobWidth, 4));
    // shared_from_this needs a shared_ptr that already owns the item, so this cannot move into the
    // constructor.
    item->m_refresherView->setItem(std::static_pointer_cast<Refresher>(item->shared_from_this()));
    // The knob takes the caption's place, which the item empties while it shows.
    item->status()->addSubview(item->m_refresherView);
    return item;
}

CoreBarItem::Refresher::Refresher(std::string identifier, double size, bool imageTinting)
    : TitleView(std::move(identifier), size, imageTinting) {
}

CoreBarItem::Refresher::~Refresher() {
    if (m_refresherView)
        m_refresherView->removeFromSuperview();
}

void CoreBarItem::Refresher::didOverscroll(double overscroll) {
    // Without a list the knob keeps its last progress. A pull of 50 points passes 0.5; nothing is
    // clamped here.
    if (const auto list = container()->associatedScrollView())
        m_refresherView->update(list->isTracking(), overscroll / kPullSpan);
}

void CoreBarItem::Refresher::refresherStateDidChange() {
    // No text and an empty text differ here: empty means the knob has the caption's place, none
    // gives it back. Going from ready to refreshing finds the empty text already set and stops, so
    // the title does not move twice.
    const bool had = text().has_value();
    if (!m_refresherView->ready() && !m_refresherView->refreshing()) {
        if (!had)
            return;
        status()->setText(std::nullopt, CoreStatusView::Animation::none);
        setText(std::nullopt);
    } else {
        if (text() == "")
            return;
        status()->setText("", CoreStatusView::Animation::none);
        setText("");
    }
    if (had != text().has_value())
        shiftTitle(text().has_value());
}

void CoreBarItem::Refresher::shiftTitle(bool up) {
    const auto& font = status()->font();
    // A 14-point line lifts the title by 7; without a font it stays at 0.
    const double lift = up && font ? -font->lineHeight() / 2 : 0;
    const auto shift = ui::Transform3D::makeTranslation(0, lift, 0);
    const auto& view = container();
    if (!view->window()) {
        view->setSublayerTransform3D(shift);
        return;
    }
    anim::AnimatableViewAnimator spring(view);
    spring.stiffness = kShiftStiffness;
    spring.dampiness = kShiftDampiness;
    spring.setSublayerTransform3D(shift);
}

std::shared_ptr<CoreBarItem::CubeRefresher> CoreBarItem::CubeRefresher::create(std::string identifier, double size) {
    auto item = std::make_shared<CubeRefresher>(std::move(identifier), size);
    item->makeContainer();
    return item;
}

CoreBarItem::CubeRefresher::CubeRefresher(std::string identifier, double size)
    : ClassicExtendedView(std::move(identifier)), m_size(size) {
}

std::shared_ptr<ui::View> CoreBarItem::CubeRefresher::makeExtendedView() {
    const double e = m_size + 16;
    auto cube = CoreCubeRefresherView::create(ui::Rect(0, 0, e, e), e, 4);
    cube->ty = 8;
    return cube;
}

void CoreBarItem::CubeRefresher::setAssociatedScrollView(const std::shared_ptr<tables::CoreScrollView>& view) {
    ClassicExtendedView::setAssociatedScrollView(view);
    // The base call comes first because the cube is given the list that the container holds
    // afterwards, not the argument.
    extendedView()->setAssociatedScrollView(container()->associatedScrollView());
}

void CoreBarItem::CubeRefresher::faceDidChange() {
    ClassicExtendedView::faceDidChange();
    const auto cube = extendedView();
    cube->setBackgroundColor(face(*cube)->navigationBar.image);
}

void CoreBarItem::CubeRefresher::didOverscroll(double overscroll) {
    extendedView()->setRotation(overscroll / kPullSpan);
}

} // namespace tarvel::corekit::nav
