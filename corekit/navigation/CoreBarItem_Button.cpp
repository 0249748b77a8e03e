/*
 * Turns a button into a bar item: creation makes and sizes the button, then wires its click to a
 * target that leads back to the item. A click goes from the button to Target, on to touchUpInside,
 * which drops it when the button is too transparent, and from there to performAction for the bar's
 * controllers. Creation takes two steps because the target needs a weak pointer to an item that a
 * shared pointer already owns. The item also tells how far a title may run over the button, and
 * flashes a short text in its place in two animation stages joined by a completion handler.
 */
#include "corekit/navigation/CoreBarItem_Button.h"

#include <cmath>
#include <typeinfo>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/TextTransform.h"
#include "corekit/navigation/CoreBar.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

constexpr std::string_view kNavBackPrefix = "navback.";
constexpr double kFullOverlap = 48;     // a hidden back button lets the title cover all of it
constexpr double kFadingOutAlpha = 0.5; // at or below, a click is ignored
constexpr double kFlashMinimumAlpha = 0.9;
constexpr double kFlashStiffness = 500;
constexpr double kFlashHold = 0.33; // seconds the label stays before it leaves
constexpr double kFlashInset = 20;
constexpr double kFlashFontSize = 7;

// The second half of the flash: the label goes back out and the button returns.
void hideNotificationLabel(const std::shared_ptr<CoreLabel>& label, const std::weak_ptr<CoreButton>& weakButton,
                           double d) {
    // The label's two animations and the button's return share one stiffness and one delay, so
    // they run as a single movement. The handler's copy of the pointer keeps the label alive until
    // it leaves its superview.
    anim::AnimatableViewAnimator out(label);
    out.stiffness = kFlashStiffness;
    out.delay = kFlashHold;
    out.completionHandler = [label](bool) { label->removeFromSuperview(); };
    out.setTransform3D(ui::Transform3D::makeTranslation(0, d, 0));
    anim::AnimatableViewAnimator fade(label);
    fade.stiffness = kFlashStiffness;
    fade.delay = kFlashHold;
    fade.setAlpha(0);
    // The button may have gone during the flash; the label leaves and is removed all the same.
    if (const auto button = weakButton.lock()) {
        anim::AnimatableViewAnimator back(button);
        back.stiffness = kFlashStiffness;
        back.delay = kFlashHold;
        back.setTransform3D(ui::Transform3D::identity());
    }
}

} // namespace

// The responder the button sends "touchUpInside:" to; the item holds it, the button only weakly.
class CoreBarItem::Button::Target final : public ui::Responder {
public:
    explicit Target(std::weak_ptr<Button> item) : m_item(std::move(item)) {}
    // The std::any holds exactly a CoreButton*, so a receiver must ask for that type; the pointer
    // in it is null when the sender is of another class.
    bool performAction(ui::Action action, ui::Responder* sender) override {
        if (action != CoreButton::touchUpInsideAction)
            return ui::Responder::performAction(action, sender);
        // The sender travels as the button, as the controllers expect it.
        if (const auto item = m_item.lock())
            item->touchUpInside(std::any(dynamic_cast<CoreButton*>(sender)));
        // Also true when the item is gone: the action still counts as handled.
        return true;
    }

private:
    std::weak_ptr<Button> m_item;
};

std::shared_ptr<CoreBarItem::Button> CoreBarItem::Button::create(std::string identifier, ButtonClass buttonClass,
                                                                 std::uint64_t events) {
    auto item = std::make_shared<Button>(std::move(identifier), buttonClass);
    // Must follow make_shared: shared_from_this throws while no shared pointer owns the item.
    item->addTarget(events);
    return item;
}

std::shared_ptr<CoreBarItem::Button::Back>
CoreBarItem::Button::Back::create(std::string identifier, ButtonClass buttonClass, std::uint64_t events) {
    auto item = std::make_shared<Back>(std::move(identifier), buttonClass);
    item->addTarget(events);
    return item;
}

// The typeid test matches the exact class, where a dynamic_cast would let subclasses through as
// well. A buttonClass that is set must return a button, since the result is used at once.
CoreBarItem::Button::Button(std::string identifier, const ButtonClass& buttonClass) : View(std::move(identifier)) {
    auto made = buttonClass ? buttonClass() : CoreButton::create();
    made->setShowsHoverState(true);
    // A subclass draws itself; only the plain button takes the icon of its identifier.
    if (typeid(*made) == typeid(CoreButton))
        made->configureIcon(this->identifier());
    else if (auto name = CoreButton::iconAccessibilityName(this->identifier()); !name.empty())
        made->setAccessibilityName(std::move(name)); // drawn by the subclass, named as its identifier's icon would be
    // The frame and the item's width get the same value, which also ends the flexible width that
    // the View constructor starts with.
    const double itemWidth = this->identifier() == kCompactBack ? kCompactWidth : kDefaultWidth;
    made->setFrame(ui::Rect(0, 0, itemWidth, CoreBar::kItemHeight));
    setWidth(itemWidth);
    setButton(std::move(made));
}

void CoreBarItem::Button::addTarget(std::uint64_t events) {
    m_target = std::make_shared<Target>(std::static_pointer_cast<Button>(shared_from_this()));
    m_button->addTarget(m_target, CoreButton::touchUpInsideAction, events);
}

void CoreBarItem::Button::setButton(std::shared_ptr<CoreButton> button) {
    if (!button)
        return;
    // View::setView is named outright because the override in this class would call setButton
    // again without end. With null turned away above, a button once set is never cleared.
    m_button = button;
    View::setView(std::move(button));
}

void CoreBarItem::Button::setView(std::shared_ptr<ui::View> view) {
    if (auto button = std::dynamic_pointer_cast<CoreButton>(std::move(view)))
        setButton(std::move(button));
}

void CoreBarItem::Button::touchUpInside(const std::any& sender) {
    // Asks for the layer first, since its opacity is read on the next line.
    m_button->setWantsLayer(true);
    if (m_button->layer()->opacity() > kFadingOutAlpha)
        performAction(sender);
}

double CoreBarItem::Button::titleOverlap() const {
    const auto& name = identifier();
    if (!name.starts_with(kNavBackPrefix))
        return 0;
    // A back button 48 wide gives ceil(14.4) = 15 points of overlap, the compact one 20.
    const double v = name == kCompactBack ? kCompactShift : std::ceil(width() * 0.3);
    if (!visibleOnlyWhenPinned())
        return v;
    // Slides from v at alpha 1 to the full 48 at alpha 0: with v = 15 and alpha 0.5 the overlap is
    // 15 + 33 * 0.5 = 31.5.
    return v + (kFullOverlap - v) * (1 - alpha());
}

void CoreBarItem::Button::setX(double x) {
    // A compact back button given x = 20 is placed at 0; other identifiers pass through unchanged.
    View::setX(identifier() == kCompactBack ? x - kCompactShift : x);
}

void CoreBarItem::Button::showNotificationText() {
    const auto& button = m_button;
    button->setWantsLayer(true);
    if (button->isHidden() || button->layer()->opacity() <= kFlashMinimumAlpha || !m_notificationText)
        return;
    // The bar is the direct superview of the enclosing bar view; if either is not found, the flash
    // is dropped before anything has been changed on screen.
    const auto barView = std::dynamic_pointer_cast<ui::View>(enclosingBarView(*button));
    const auto bar = barView ? std::dynamic_pointer_cast<roles::Bar>(barView->superview()) : nullptr;
    const auto host = button->superview();
    if (!bar || !host)
        return;
    const bool navigationBar = std::dynamic_pointer_cast<roles::NavigationBar>(bar) != nullptr;

    // The label takes the button's frame, widened by 20 points on both sides so that the text has
    // room: 88 points for a 48 point button. That frame is in the superview's coordinates, hence
    // the label is added there.
    auto label = CoreLabel::create(button->frame().insetBy(-kFlashInset, 0));
    label->setFont(fonts::cachedSystemFont(kFlashFontSize, ui::FontWeight::bold, false));
    label->setTextAlignment(TextAlignment::center);
    const auto buttonFace = face(*button);
    label->setTextColor(navigationBar ? buttonFace->navigationBar.button.normal : buttonFace->toolbar.button.normal);
    label->setText(transformed(*m_notificationText, TextTransform::uppercase));
    host->addSubview(label);

    // From the bar's outer edge: above a navigation bar, below a toolbar (y grows downwards).
    const double h = label->frame().height();
    const double d = navigationBar ? -h : h;
    // The start position and alpha are set directly, before the animators below take the label to
    // its place.
    label->setTransform3D(ui::Transform3D::makeTranslation(0, d, 0));
    label->setAlpha(0);

    anim::AnimatableViewAnimator away(button);
    away.stiffness = kFlashStiffness;
    // The button moves the opposite way to the label's start: with a 40 point label in a
    // navigation bar, d is -40, so the label comes down from 40 above while the button goes 40
    // down.
    away.setTransform3D(ui::Transform3D::makeTranslation(0, -d, 0));
    anim::AnimatableViewAnimator show(label);
    show.stiffness = kFlashStiffness;
    show.setAlpha(1);
    anim::AnimatableViewAnimator in(label);
    in.stiffness = kFlashStiffness;
    std::weak_ptr<CoreButton> weakButton = button;
    // The second stage hangs on the slide, not on the fade. It holds the label strongly but the
    // button weakly, so a running flash does not keep a discarded button alive.
    in.completionHandler = [label, weakButton, d](bool) { hideNotificationLabel(label, weakButton, d); };
    in.setTransform3D(ui::Transform3D::identity());
}

} // namespace tarvel::corekit::nav
