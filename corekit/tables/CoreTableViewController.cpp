/*
 * Connects a table to the controller that feeds it, pins one header view above the rows and turns
 * scroll distances into separator values. makeScrollView wires the table to the controller, and
 * the other methods reach it through tableView. The header methods share m_headerView:
 * showHeaderView sets it, hideHeaderView clears it, and each scroll notice runs layoutHeaderView,
 * which does nothing while it is null. The separator methods store nothing and work out their
 * answer afresh on each call.
 */
#include "corekit/tables/CoreTableViewController.h"

#include <algorithm>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/ImageDrawing.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::tables {

namespace {
// Only the sublayer transform moves, so the view's frame stays free for layoutHeaderView to set
// during the slide. A null handler is passed when nothing has to follow.
void slide(const std::shared_ptr<ui::View>& view, const ui::Transform3D& to,
           anim::AnimatableViewAnimator::CompletionHandler done) {
    const auto spring = anim::Animator::Configuration::preset().interface;
    anim::AnimatableViewAnimator animator(view);
    animator.stiffness = spring.stiffness;
    animator.dampiness = spring.dampiness;
    animator.completionHandler = std::move(done);
    animator.setSublayerTransform3D(to);
}

// The classic setting overrides the configured inset with 0; it is read again on each call.
double separatorInsetBase(const CoreTableViewController::DecorationConfiguration::Bar& bar) {
    return platform::UserDefaults::standard()->boolValue("appearance.classic") ? 0 : bar.separatorInset;
}
} // namespace

// The unchecked cast relies on makeScrollView returning a CoreTableView, so an override must
// return one too.
std::shared_ptr<CoreTableView> CoreTableViewController::tableView() {
    return std::static_pointer_cast<CoreTableView>(scrollView());
}

std::shared_ptr<CoreScrollView> CoreTableViewController::makeScrollView() {
    auto table = CoreTableView::create(m_styleForLoadView, defaultViewFrame());
    // shared_from_this needs a controller already owned by a shared_ptr, so this cannot run from a
    // constructor.
    auto self = std::dynamic_pointer_cast<CoreTableViewController>(shared_from_this());
    table->setDelegate(std::static_pointer_cast<CoreTableViewDelegate>(self));
    table->setDataSource(std::static_pointer_cast<CoreTableViewDataSource>(self));
    return table;
}

std::shared_ptr<CoreTableViewCell> CoreTableViewController::cellForRowAt(CoreTableView&, IndexPath) {
    return CoreTableViewCell::create(CoreTableViewCellStyle::defaultStyle, std::nullopt);
}

void CoreTableViewController::viewDidLoad() {
    CoreScrollViewController::viewDidLoad();
    // The observation is a member of this controller, so its callback holds the controller weakly
    // instead of keeping its own owner alive.
    std::weak_ptr<CoreTableViewController> weak =
        std::dynamic_pointer_cast<CoreTableViewController>(shared_from_this());
    m_fontObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kFontDidChangeDefaults), [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->fontsDidChange();
        });
}

void CoreTableViewController::viewWillAppear() {
    CoreScrollViewController::viewWillAppear();
    tableView()->reloadOnFirstAppearance();
}

void CoreTableViewController::fontsDidChange() {
    tableView()->reloadLayout();
}

void CoreTableViewController::didBecomeVisible() {
    auto table = tableView();
    auto& layout = table->tableLayout();
    // A row inside the bounds may have no cell in the layout's map; such rows are skipped.
    for (IndexPath row : layout.indexPathsForRows(layout.bounds))
        if (auto it = layout.cellForIndexPath().find(row); it != layout.cellForIndexPath().end())
            it->second->didBecomeVisible(*this);
}

// An override must still call this, or the header scrolls away with the rows.
bool CoreTableViewController::scrollViewDidScroll(CoreScrollView&) {
    layoutHeaderView();
    return true;
}

void CoreTableViewController::showHeaderView(std::shared_ptr<ui::View> view, bool animated) {
    if (m_headerView || !view)
        return;
    auto table = tableView();
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    // Set before layoutHeaderView runs below, which would otherwise return without placing the
    // view.
    m_headerView = view;
    table->addSubview(view);
    view->setAutoresizingMask(ui::View::Autoresizing::widthSizable);
    // Only the width is replaced. The height is the caller's and decides both the slide distance
    // and the top padding, so the view must arrive with its height set.
    ui::Rect frame = view->frame();
    frame.size.width = this->view()->frame().width();
    view->setFrame(frame);
    // Starts the header one height above its place: a 30-point view slides from -30 to 0.
    view->setSublayerTransform3D(ui::Transform3D::makeTranslation(0, -frame.height(), 0));
    layoutHeaderView();
    slide(view, ui::Transform3D::identity(), nullptr);
    table->setPaddingTop(frame.height(), animated);
    ui::Transaction::commit();
}

void CoreTableViewController::hideHeaderView(bool animated) {
    if (!m_headerView)
        return;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    // Clearing the member first stops scrolling from moving the outgoing view and lets a new
    // header be shown while this one still slides out.
    const auto view = std::exchange(m_headerView, nullptr);
    tableView()->setPaddingTop(0, animated);
    if (animated)
        slide(view, ui::Transform3D::makeTranslation(0, -view->frame().height(), 0),
              [view](bool) { view->removeFromSuperview(); });
    else
        view->removeFromSuperview();
    ui::Transaction::commit();
}

void CoreTableViewController::layoutHeaderView() {
    if (!m_headerView)
        return;
    auto table = tableView();
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    ui::Rect frame = m_headerView->frame();
    // Right below what the bars cover: the 52-point navigation bar in a column that has one, nothing elsewhere. A
    // fixed bar height would leave the header 52 points into a list without a bar, over rows moved only by its height.
    const double barInset = table->adjustedContentInset().top - table->spacingTop();
    // The header is a subview of the scrolling table, so the bounds origin is added to hold it
    // still on screen. Scrolled to 200 with a top inset of 52 and no spacing, it sits at 252.
    frame.origin.y = table->bounds().minY() + table->visibleSpacingTop() + barInset;
    m_headerView->setFrame(frame);
    ui::Transaction::commit();
}

std::optional<IndexPath> CoreTableViewController::selectNext() {
    return tableView()->selectNext();
}

std::optional<IndexPath> CoreTableViewController::selectPrevious() {
    return tableView()->selectPrevious();
}

ui::Rect CoreTableViewController::separatorContentRect() {
    auto table = tableView();
    ui::Rect content = table->contentRect();
    content.size.height = std::max(content.height(), table->bounds().height());
    return content;
}

double CoreTableViewController::navigationBarSeparatorVisibility() {
    if (!m_configuration.navigationBar.animatesSeparatorOpacity)
        return 1;
    auto table = tableView();
    // Full strength is reached 10 points past the top spacing; 4 points give 0.4.
    const double scrolled = table->bounds().minY() - separatorContentRect().minY() - table->spacingTop();
    return std::clamp(scrolled * 0.1, 0.0, 1.0);
}

double CoreTableViewController::toolbarSeparatorVisibility() {
    if (!m_configuration.toolbar.animatesSeparatorOpacity)
        return 1;
    const double below = tableView()->bounds().maxY() - separatorContentRect().maxY();
    // Negative while content remains below the visible part: 5 points left give 0.5, and 10 or
    // more give 1.
    return std::clamp(below * -0.1, 0.0, 1.0);
}

double CoreTableViewController::navigationBarSeparatorInset() {
    const auto& bar = m_configuration.navigationBar;
    const double base = separatorInsetBase(bar);
    if (!bar.animatesSeparatorInset)
        return base;
    // With a base of 10, the inset shrinks from 110 at the top to 10 after 100 points of
    // scrolling.
    const double d = std::clamp(tableView()->bounds().minY() - separatorContentRect().minY(), 0.0, 100.0);
    return base + 100 - d;
}

double CoreTableViewController::toolbarSeparatorInset() {
    const auto& bar = m_configuration.toolbar;
    const double base = separatorInsetBase(bar);
    if (!bar.animatesSeparatorInset)
        return base;
    // Mirrors the navigation bar from the bottom end: the inset is widest when the last content is
    // in view.
    const double d = std::clamp(separatorContentRect().maxY() - tableView()->bounds().maxY(), 0.0, 100.0);
    return base + 100 - d;
}

} // namespace tarvel::corekit::tables
