/*
 * Draws two bar items for choosing which articles are listed, and keeps both in step with the
 * filter held by app::AppState. In the pill form a click only writes the filter; the control's
 * observer then lays everything out again from the stored value. The segmented form keeps its own
 * copy of the filter, changes that first, writes it through and then flashes the filter's title
 * over the chosen icon. Filters are numbered 1 to 3 and sit at index filter - 1 in the arrays.
 * Controls are built through create(), because finishInit() needs shared_from_this(), which a
 * constructor cannot use.
 */
#include "lists/FilterBarItems.h"

#include <cmath>
#include <limits>

#include "appcore/Flags.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreControl.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::lists {

using corekit::anim::AnimatableViewAnimator;
using corekit::anim::cancelAnimationValue;

namespace {

// Holds lookup keys, not finished texts: the callers pass them through localizedString when they
// set a label or tooltip.
struct FilterLook {
    const char* label;
    const char* toolTip;
};

// The filter is clamped before it becomes an index, so the array is never overrun: 2 reads index
// 1, while 0 reads index 0 and 7 reads index 2.
const FilterLook& lookOf(std::int64_t filter) {
    static const FilterLook looks[] = {
        {platform::localizable("Starred"), platform::localizable("Only show starred items")},
        {platform::localizable("Unread"), platform::localizable("Only show unread items")},
        // TRANSLATORS: the filter that shows every article, read or not.
        {platform::localizable("All"), platform::localizable("Show all items")}};
    return looks[std::clamp<std::int64_t>(filter, 1, 3) - 1];
}

corekit::Shape shapeOf(std::int64_t filter, double size) {
    switch (filter) {
    case 1:
        return corekit::Shape::star(size);
    case 2:
        return corekit::Shape::circle(size);
    default:
        return corekit::Shape::list(size);
    }
}

// Black stands in while a view has no face yet.
ui::Color toolbarButtonColor(const std::shared_ptr<corekit::CoreFace>& face) {
    return face ? face->toolbar.button.normal : ui::Color::black();
}

// Springs of the interface preset, none while animations are off: a jump then cancels what runs first.
bool springs(bool animated) {
    return animated && !app::animationsDisabled.load() && !corekit::anim::Animator::Configuration::isForcedDisabled();
}

void placeFrame(const std::shared_ptr<ui::View>& view, ui::Rect frame, bool animated) {
    AnimatableViewAnimator animator(view);
    if (springs(animated)) {
        const auto& preset = corekit::anim::Animator::Configuration::preset().interface;
        animator.stiffness = preset.stiffness;
        animator.dampiness = preset.dampiness;
        animator.setFrame(frame);
        return;
    }
    // Cancelling comes before the plain assignment, so that a spring still heading for an older
    // frame does not carry the view away from the new one.
    animator.setFrame(cancelAnimationValue<ui::Rect>());
    view->setFrame(frame);
}

void placeAlpha(const std::shared_ptr<ui::View>& view, double alpha, bool animated) {
    AnimatableViewAnimator animator(view);
    if (springs(animated)) {
        const auto& preset = corekit::anim::Animator::Configuration::preset().interface;
        animator.stiffness = preset.stiffness;
        animator.dampiness = preset.dampiness;
        animator.setAlpha(alpha);
        return;
    }
    animator.setAlpha(cancelAnimationValue<double>());
    view->setAlpha(alpha);
}

// The icon centred in the button, within its drawing height, in the colour of its state.
// The star and the circle are solid; the list draws its own lines.
void drawShape(corekit::CoreButton& button, const corekit::Shape& shape, std::int64_t filter) {
    // The face is read at each drawing, so a redraw is enough to pick up new colours or a new
    // button state.
    auto face = button.face();
    const auto color = face ? face->buttonColor(button) : ui::Color::black();
    shape.draw(button, corekit::ImageAlignment::center, filter == 3 ? std::nullopt : std::optional<bool>(true), color);
}

// A segment of the segmented form: a toggle, pressed while its filter is on. Only the icon's alpha shows which one
// is, and the button's own selected state would recolour the icon.
class Segment final : public corekit::CoreButton {
public:
    // Set by Control::update() and read only for accessibility, where it is reported as the
    // checked state.
    bool pressed = false;

    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::toggleButton; }
    unsigned accessibilityStates() const override {
        return CoreButton::accessibilityStates() | (pressed ? ui::AccessibilityState::checked : 0u);
    }
};

} // namespace

// --- StateFilterBarItem ---

std::shared_ptr<StateFilterBarItem> StateFilterBarItem::create(std::string identifier) {
    auto item = std::make_shared<StateFilterBarItem>(std::move(identifier));
    item->setWidth(kFlexibleWidth);
    item->widthDidChange();
    return item;
}

StateFilterBarItem::StateFilterBarItem(std::string identifier)
    : CoreBarItem::View(std::move(identifier)), m_control(Control::create()) {
    // The qualified call runs the base's setView directly, without virtual dispatch.
    CoreBarItem::View::setView(m_control);
}

std::shared_ptr<ui::View> StateFilterBarItem::view() const {
    return m_control;
}

const ui::Action StateFilterBarItem::Button::setFilterAction{"setFilter:"};

std::shared_ptr<StateFilterBarItem::Button> StateFilterBarItem::Button::create(std::int64_t filter) {
    auto button = std::make_shared<Button>(filter);
    // The frame has to be set before configure(), which takes the label's height from the button's
    // bounds. Control::layout() replaces this frame later, and the label follows through its
    // height mask.
    button->setFrame({0, 0, kButtonWidth, 34});
    button->layer()->setMasksToBounds(false); // the label stands beside the icon, outside the frame
    button->addSubview(button->m_label);
    button->configure();
    return button;
}

StateFilterBarItem::Button::Button(std::int64_t filter) : m_filter(filter), m_label(corekit::CoreLabel::create()) {
    configureHoverLayer = [](corekit::CoreButton& button, corekit::CoreLayer& hover) {
        // A selected button gets an empty hover frame, since the pill already marks it; the others
        // get a circle around their centre, its radius being half its side.
        if (button.isSelected()) {
            hover.setFrame({});
            return;
        }
        const auto b = button.bounds();
        hover.setFrame({b.midX() - kHoverSide / 2, b.midY() - kHoverSide / 2, kHoverSide, kHoverSide});
        hover.setCornerRadius(kHoverSide / 2);
    };
}

// Runs from create() and not from the constructor, since both the drawing handler and the click
// target need shared_from_this().
void StateFilterBarItem::Button::configure() {
    const auto& look = lookOf(m_filter);
    setToolTip(platform::localizedString(look.toolTip));
    m_shape = shapeOf(m_filter, kIconSize);
    m_label->setText(platform::localizedString(look.label));
    // The button owns its drawing handler, so a strong pointer captured here would keep the button
    // alive for good.
    std::weak_ptr<Button> weak = std::static_pointer_cast<Button>(shared_from_this());
    setDrawingHandler([weak](corekit::CoreButton&, ui::GraphicsContext&, ui::Rect) {
        if (auto self = weak.lock(); self && self->m_shape)
            drawShape(*self, *self->m_shape, self->m_filter);
    });
    m_label->setFont(corekit::fonts::cachedSystemFont(9, ui::FontWeight::bold, false));
    m_label->setTextTransform(corekit::TextTransform::uppercase);
    // Measured only after text, font and uppercase transform are set, as each of them changes the
    // width. Rounded up to a whole number, it is also what Control::layout() reserves for the
    // label.
    m_labelWidth = std::ceil(m_label->textWidth());
    m_label->setFrame({38, 0, m_labelWidth, bounds().height()});
    m_label->setAutoresizingMask(ui::View::Autoresizing::heightSizable);
    // Hidden until the control's layout selects this button.
    m_label->setAlpha(0);
    addTarget(std::static_pointer_cast<ui::Responder>(shared_from_this()), setFilterAction,
              corekit::CoreControl::Event::touchUpInside);
}

void StateFilterBarItem::Button::setSelected(bool on, bool animated) {
    // The base state changes first because updateHoverLayer() ends in configureHoverLayer, which
    // asks isSelected().
    corekit::CoreButton::setSelected(on);
    if (on)
        corekit::CoreButton::setHighlighted(false);
    placeAlpha(m_label, on ? 1.0 : 0.0, animated);
    // The dimming applies to the whole button. Layout calls this for all the buttons on each pass,
    // so the one that loses the selection is dimmed in the same pass that lights the new one.
    placeAlpha(std::static_pointer_cast<ui::View>(shared_from_this()), on ? 1.0 : kDimmedAlpha, animated);
    updateHoverLayer();
}

void StateFilterBarItem::Button::setHighlighted(bool on) {
    // A selected button never takes the highlight, which setSelected() also clears on selection.
    corekit::CoreButton::setHighlighted(on && !isSelected());
}

// Only the shared filter is written here. The button's own look changes when the control's
// observer runs layout(true).
bool StateFilterBarItem::Button::performAction(ui::Action action, ui::Responder* sender) {
    if (action != setFilterAction)
        return corekit::CoreButton::performAction(action, sender);
    // The selected filter clicked again changes nothing.
    if (!isSelected())
        app::AppState::shared().setFilter(m_filter);
    return true;
}

void StateFilterBarItem::Button::faceDidChange() {
    corekit::CoreButton::faceDidChange();
    // The icon takes its colour while drawing and needs only a redraw; the label stores its colour
    // and must be given the new one.
    setNeedsDisplay();
    m_label->setTextColor(toolbarButtonColor(face()));
}

std::shared_ptr<StateFilterBarItem::Control> StateFilterBarItem::Control::create(ui::Rect frame) {
    auto control = std::make_shared<Control>(frame);
    control->finishInit();
    return control;
}

StateFilterBarItem::Control::Control(ui::Rect frame)
    : CoreKitView(frame), m_buttons{Button::create(1), Button::create(2), Button::create(3)},
      m_selection(std::make_shared<corekit::CoreBackgroundView>()) {
}

void StateFilterBarItem::Control::finishInit() {
    std::weak_ptr<Control> weak = std::static_pointer_cast<Control>(shared_from_this());
    // The observer ignores the value it is handed, and layout() reads the filter from the app
    // state itself. The weak pointer keeps the observer from holding the control alive.
    m_filterObserver = app::AppState::shared().addFilterObserver([weak](std::int64_t, int) {
        if (auto control = weak.lock())
            control->layout(true);
    });
    m_selection->layer()->setCornerCurve(ui::Layer::CornerCurve::circular);
    // Added before the buttons so that the pill lies beneath their icons and labels.
    addSubview(m_selection);
    for (const auto& button : m_buttons)
        addSubview(button);
    faceDidChange();
    layout(false);
}

void StateFilterBarItem::Control::setFrame(ui::Rect frame) {
    CoreKitView::setFrame(frame);
    // A resize is followed at once, without springs, which also cancels a pill movement still
    // under way.
    layout(false);
}

// Places the buttons as one centred row and the pill behind the chosen one. For illustration, with
// kButtonWidth 60 and labels 50, 40 and 20 wide, the slots are 110, 100 and 80, 290 in all. In a
// width of 400 they start at 55, 165 and 265. A control narrower than the total gives a negative
// start, so the row overhangs both sides.
void StateFilterBarItem::Control::layout(bool animated) {
    const auto filter = app::AppState::shared().filter();
    // Each button has the room of its labelled pill whether chosen or not, so no button moves when another is
    // chosen: a second click where the first landed hits the same button.
    double widths[3];
    double total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& button = m_buttons[i];
        button->setSelected(button->filter() == filter, animated);
        widths[i] = kButtonWidth + button->labelWidth();
        total += widths[i];
    }
    const auto b = bounds();
    double x = std::floor((b.width() - total) / 2);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& button = m_buttons[i];
        // The frame covers only the icon's part of the slot; the rest of the slot is room for the
        // label, which stands outside the frame.
        const ui::Rect frame(x, b.minY(), kButtonWidth, b.height());
        placeFrame(button, frame, animated);
        if (button->filter() == filter) {
            // The pill starts 12 into the slot and ends 8 before its end: a slot at 165, 100 wide,
            // gives a pill from 177 to 257. m_selectionTarget keeps this final place even while
            // the view is still springing towards it. If no button carries the filter, the pill
            // stays where it was.
            m_selectionTarget = ui::Rect(x + 12, frame.midY() - kPillHeight / 2, widths[i] - 20, kPillHeight);
            m_selection->layer()->setCornerRadius(kPillHeight / 2);
            placeFrame(m_selection, m_selectionTarget, animated);
        }
        x += widths[i];
    }
}

void StateFilterBarItem::Control::faceDidChange() {
    CoreKitView::faceDidChange();
    const auto color = toolbarButtonColor(face());
    // The pill is a tint of the icon colour at a tenth of its alpha: 0.8 becomes 0.08.
    m_selection->setBackground(color.withAlpha(color.alpha() * 0.1));
}

// --- SegmentedFilterBarItem ---

std::shared_ptr<SegmentedFilterBarItem> SegmentedFilterBarItem::create(std::string identifier) {
    return std::make_shared<SegmentedFilterBarItem>(std::move(identifier));
}

SegmentedFilterBarItem::SegmentedFilterBarItem(std::string identifier)
    : CoreBarItem::View(std::move(identifier)), m_control(Control::create()) {
    CoreBarItem::View::setView(m_control);
}

std::shared_ptr<ui::View> SegmentedFilterBarItem::view() const {
    return m_control;
}

const ui::Action SegmentedFilterBarItem::Control::selectStateAction{"selectState:"};

std::shared_ptr<SegmentedFilterBarItem::Control> SegmentedFilterBarItem::Control::create(ui::Rect frame) {
    auto control = std::make_shared<Control>(frame);
    control->finishInit();
    return control;
}

SegmentedFilterBarItem::Control::Control(ui::Rect frame)
    : CoreKitView(frame), m_buttons{std::make_shared<Segment>(), std::make_shared<Segment>(),
                                    std::make_shared<Segment>()},
      m_shapes{corekit::Shape::star(36), corekit::Shape::circle(36), corekit::Shape::list(44)},
      m_state(app::AppState::shared().filter()) {
}

// The outer segments overhang the control by 12 on each side. In a width of 200 they span -12 to
// 60, 64 to 136 and 140 to 212. The masks then hold the first at the left edge, the second in the
// centre and the third at the right edge when the control is resized.
void SegmentedFilterBarItem::Control::finishInit() {
    std::weak_ptr<Control> weak = std::static_pointer_cast<Control>(shared_from_this());
    const auto b = bounds();
    const ui::Rect frames[] = {
        {-12, 0, 72, b.height()}, {b.midX() - 36, 0, 72, b.height()}, {b.maxX() - 60, 0, 72, b.height()}};
    using Mask = ui::View::Autoresizing;
    const unsigned masks[] = {Mask::heightSizable, Mask::heightSizable | Mask::minXMargin | Mask::maxXMargin,
                              Mask::heightSizable | Mask::minXMargin};
    for (std::size_t i = 0; i < 3; ++i) {
        auto& button = m_buttons[i];
        button->setShowsHoverState(true);
        // The index is captured by value, as each handler outlives the loop; i + 1 is the
        // segment's filter number.
        button->setDrawingHandler([weak, i](corekit::CoreButton& drawn, ui::GraphicsContext&, ui::Rect) {
            if (auto control = weak.lock())
                drawShape(drawn, control->m_shapes[i], static_cast<std::int64_t>(i) + 1);
        });
        button->addTarget(shared_from_this(), selectStateAction, corekit::CoreControl::Event::touchUpInside);
        button->setFrame(frames[i]);
        button->setAutoresizingMask(masks[i]);
        button->setToolTip(platform::localizedString(lookOf(static_cast<std::int64_t>(i) + 1).toolTip));
        addSubview(button);
    }
    m_filterObserver = app::AppState::shared().addFilterObserver([weak](std::int64_t filter, int) {
        auto control = weak.lock();
        // A value equal to m_state is the echo of this control's own choice. The range check
        // guards the array index below.
        if (!control || filter == control->m_state || filter < 1 || filter > 3)
            return;
        control->select(control->m_buttons[static_cast<std::size_t>(filter - 1)].get());
    });
    update(false);
}

const std::shared_ptr<corekit::CoreButton>& SegmentedFilterBarItem::Control::button(std::int64_t filter) const {
    return m_buttons[static_cast<std::size_t>(std::clamp<std::int64_t>(filter, 1, 3) - 1)];
}

bool SegmentedFilterBarItem::Control::performAction(ui::Action action, ui::Responder* sender) {
    if (action != selectStateAction)
        return CoreKitView::performAction(action, sender);
    // A sender that is not a CoreButton becomes null here, which select() treats like the last
    // segment.
    select(dynamic_cast<const corekit::CoreButton*>(sender));
    return true;
}

// Serves both clicks and outside changes. Choosing the current filter again returns early, so the
// title does not flash twice.
void SegmentedFilterBarItem::Control::select(const corekit::CoreButton* sender) {
    const std::int64_t filter = sender == m_buttons[0].get() ? 1 : sender == m_buttons[1].get() ? 2 : 3;
    if (filter == m_state)
        return;
    // m_state is set before the app state is written, so an observer call caused by that write
    // finds nothing to do. The comparison below keeps a change that came from the app state from
    // being written back to it.
    m_state = filter;
    if (app::AppState::shared().filter() != filter)
        app::AppState::shared().setFilter(filter);
    update(true);
}

void SegmentedFilterBarItem::Control::update(bool animated) {
    for (std::size_t i = 0; i < 3; ++i) {
        const bool on = m_state == static_cast<std::int64_t>(i) + 1;
        m_buttons[i]->setAlpha(on ? 1.0 : kDimmedAlpha);
        // The cast holds because the constructor fills m_buttons with Segment objects only.
        static_cast<Segment&>(*m_buttons[i]).pressed = on;
    }
    if (!animated || !springs(true))
        return;
    auto shown = button(m_state);
    auto& state = app::AppState::shared();
    // The title comes from the app state, not from m_state, which is why select() writes the
    // filter before it calls update().
    std::string title = state.filterTitle(state.filter());
    for (auto& c : title)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const auto b = bounds();
    auto label = corekit::CoreLabel::create({shown->frame().midX() - 50, b.minY(), 100, b.height()});
    label->setFont(corekit::fonts::cachedSystemFont(9, ui::FontWeight::bold, false));
    label->setTextAlignment(corekit::TextAlignment::center);
    label->setTextColor(toolbarButtonColor(face()));
    label->setText(title);
    addSubview(label);
    m_flash = label;
    const double h = label->bounds().height();
    // The label starts transparent and one full height below its place. With a height of 34 it
    // rises from 34 to 0 while the icon goes from 0 to -34, and both later travel the same way
    // back.
    label->setTransform3D(ui::Transform3D::makeTranslation(0, h, 0));
    label->setAlpha(0);

    // The icon slides out as the title slides in; a third of a second later they trade back.
    auto spring = [](const std::shared_ptr<ui::View>& view, double delay) {
        AnimatableViewAnimator animator(view);
        animator.stiffness = 500;
        animator.delay = delay;
        return animator;
    };
    // The handlers hold weak pointers, so a pending animation keeps neither the label nor the
    // segment alive.
    std::weak_ptr<corekit::CoreLabel> weakLabel = label;
    std::weak_ptr<corekit::CoreButton> weakShown = shown;
    spring(shown, 0).setTransform3D(ui::Transform3D::makeTranslation(0, -h, 0));
    spring(label, 0).setAlpha(1);
    auto in = spring(label, 0);
    // The handler is attached before the transform is set, so it is in place when the movement
    // begins. It captures the spring helper by copy because it runs after update() has returned.
    in.completionHandler = [weakLabel, weakShown, h, spring](bool) {
        auto flashed = weakLabel.lock();
        if (!flashed)
            return;
        auto out = spring(flashed, 0.33);
        // Each flash adds a label of its own, so it is taken out of the view tree once it has slid
        // back; otherwise one would pile up with every choice.
        out.completionHandler = [weakLabel](bool) {
            if (auto done = weakLabel.lock())
                done->removeFromSuperview();
        };
        out.setTransform3D(ui::Transform3D::makeTranslation(0, h, 0));
        spring(flashed, 0.33).setAlpha(0);
        if (auto icon = weakShown.lock())
            spring(icon, 0.33).setTransform3D(ui::Transform3D::identity());
    };
    in.setTransform3D(ui::Transform3D::identity());
}

} // namespace tarvel::lists
