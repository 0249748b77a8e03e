/*
 * Builds a section's header row from a label and two shape buttons and moves them between the
 * collapsed and the expanded look. Setting an item jumps to the stored state, while a toggle asks
 * for an animated change. Both end in one update, which sets the flag first because font, colour,
 * offset and accessibility state are read from it. Paths and frames are set in the placeholder
 * drawing pass, where the label is laid out first since the chevron's place follows from the
 * label's right edge.
 */
#include "lists/SectionHeaderCell.h"

#include <cmath>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreControl.h"
#include "lists/AllItemsCell.h"
#include "lists/SidebarIcons.h"
#include "platform/foundation/Localization.h"

namespace tarvel::lists {

using corekit::anim::AnimatableViewAnimator;

namespace {

constexpr double kButtonAlpha = 0.7;

template <typename B> std::shared_ptr<B> makeButton(double rotate) {
    auto button = std::make_shared<B>();
    button->shapeLayer()->rotate = rotate;
    return button;
}

// Selected without animation; a shape never drawn is drawn now.
void setSelectedAtOnce(corekit::CoreShapeButton& button, bool selected) {
    button.animationsDisabled = true;
    if (button.isSelected() == selected) {
        if (button.shapeLayer()->alpha() == -1)
            button.setNeedsDisplay();
    } else {
        button.setSelected(selected);
    }
    button.animationsDisabled = false;
}

void applyPath(corekit::CoreShapeButton& button, ui::Size size, ui::Path path) {
    button.shapeSize = size;
    button.path = path;
    button.shapeLayer()->basePath = path;
    button.shapeLayer()->setPath(path);
    button.shapeLayer()->setAlpha(button.shapeLayer()->alpha()); // re-poses the new path
}

} // namespace

// A quarter turn belongs to the chevron, which points right when collapsed and down when expanded;
// the plus is given -108 degrees. Both share the line width, the resting alpha and the list
// spring.
SectionHeaderCell::SectionHeaderCell(corekit::tables::CoreTableViewCellStyle style,
                                     std::optional<std::string> reuseIdentifier)
    : StreamBaseCell(style, std::move(reuseIdentifier)), m_buttonCollapsed(makeButton<Button>(-0.6 * M_PI)),
      m_button(makeButton<Button>(M_PI / 2)), m_label(corekit::CoreTransformableLabel::Unhittable::create()) {
    for (const auto& shape : {m_buttonCollapsed, m_button}) {
        applyListSpring(*shape);
        shape->setAlpha(kButtonAlpha);
        shape->shapeLayer()->setLineWidth(2);
    }
    m_buttonCollapsed->layer()->setMasksToBounds(false);
}

// The button's target needs shared_from_this, which does not work inside the constructor, so the
// wiring waits until here. The closing update puts a cell without an item into the collapsed look.
void SectionHeaderCell::finishInit() {
    StreamBaseCell::finishInit();
    m_label->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    addSubview(m_label);
    contentView()->addSubview(m_buttonCollapsed);
    contentView()->addSubview(m_button);
    m_button->addTarget(shared_from_this(), StreamCell::buttonAction, corekit::CoreControl::Event::touchUpInside);
    update(false, false);
}

// The button action counts as handled even when the sender is no button, so it goes no further up.
bool SectionHeaderCell::performAction(ui::Action action, ui::Responder* sender) {
    if (action == StreamCell::buttonAction) {
        if (auto* button = dynamic_cast<corekit::CoreButton*>(sender))
            cellButtonAction(*button);
        return true;
    }
    return StreamBaseCell::performAction(action, sender);
}

// The collapsed title is shifted right by this distance and the plus slides left by it, so both
// moves cover the same length.
double SectionHeaderCell::iconStep() const {
    return sidebarFaviconSize().width + imageSpacing();
}

corekit::fonts::FontRef SectionHeaderCell::titleFont() const {
    return m_expanded ? AllItemsCell::headerTitleFont() : corekit::fonts::cellTitle();
}

ui::Color SectionHeaderCell::titleColor() const {
    return m_expanded ? face()->toolbar.title : StreamBaseCell::titleColor();
}

ui::Size SectionHeaderCell::imageSize() const {
    return sidebarFaviconSize();
}

// Measured with the row font in both states, so expanding does not change the width. A 13-point
// font gives 585.
double SectionHeaderCell::maxContentWidth() const {
    return std::floor(corekit::fonts::cellTitle()->pointSize() * 45);
}

void SectionHeaderCell::setItem(std::optional<Stream::Object> item) {
    m_item = std::move(item);
    if (!m_item) {
        update(false, false);
        return;
    }
    m_label->update({.text = m_item->title}, false);
    update(m_item->isExpanded(), false);
}

void SectionHeaderCell::layoutLabel() {
    m_label->update({.font = titleFont(), .textColor = titleColor()}, false);
    const ui::Rect b = bounds();
    // Names the base class's version, so an override of contentRect does not move the title.
    const ui::Rect content = StreamBaseCell::contentRect(b);
    m_label->setFrame(ui::Rect(content.minX(), b.minY(), content.width(), b.height()));
    // A slide under way owns the offset.
    if (!corekit::anim::Animator::View::sublayerTransform3DAnimations().current(*m_label->container()))
        m_label->update({.tx = m_expanded ? 0 : iconStep()}, false);
}

void SectionHeaderCell::drawImagePlaceholder(ui::Rect rect) {
    layoutLabel();
    const double w = rect.width(), h = rect.height();

    // "+": two strokes as long as a 0.35·h square's side through its centre.
    const ui::Rect square = corekit::Shape::dotRect(ui::Rect(0, 0, h, h), h); // 0.35·h, on the pixels
    // A 2-point stroke is sharp when its centre line lies on a pixel edge.
    const double cx = std::round(square.midX()), cy = std::round(square.midY());
    ui::Path plus;
    plus.moveTo({cx, square.minY()});
    plus.lineTo({cx, square.maxY()});
    plus.moveTo({square.minX(), cy});
    plus.lineTo({square.maxX(), cy});
    applyPath(*m_buttonCollapsed, ui::Size(w, h), plus);

    // ">": in a 0.35·h square narrowed to half its height's width, centred.
    const double side = 0.35 * h, inset = 0.325 * h;
    // With h = 20, side is 7 and inset 6.5, so x is 8.25 and cw 3.5. The chevron runs from (8.25,
    // 6.5) to (11.75, 10) and back to (8.25, 13.5), centred on 10 both ways.
    const double x = inset + side / 4, cw = side / 2;
    ui::Path chevron;
    chevron.moveTo({x, inset});
    chevron.lineTo({x + cw, inset + side / 2});
    chevron.lineTo({x, inset + side});
    applyPath(*m_button, ui::Size(w, h), chevron);

    const ui::Rect b = bounds();
    // Growing the icon box by the row's size on each side keeps its centre and leaves room for the
    // slide. A 20 by 20 box at (10, 5) in a 200 by 30 row gives (-190, -25, 420, 80), still
    // centred on (20, 15).
    m_buttonCollapsed->setFrame(
        ui::Rect(rect.minX() - b.width(), rect.minY() - b.height(), w + 2 * b.width(), h + 2 * b.height()));
    // The frame starts at the cell's origin and is sized so that its centre is that of a w by h
    // box at (X, Y). With the label ending at 200 and w = 20, X is 186 and the frame 392 wide,
    // centred on 196.
    const double X = m_label->frame().maxX() - std::floor(0.7 * w), Y = rect.minY();
    m_button->setFrame(ui::Rect(0, 0, w + 2 * X, h + 2 * Y));
}

unsigned SectionHeaderCell::accessibilityStates() const {
    return StreamBaseCell::accessibilityStates() |
           (m_expanded ? ui::AccessibilityState::expanded : ui::AccessibilityState::collapsed);
}

void SectionHeaderCell::update(bool expanded, bool animated) {
    m_expanded = expanded;
    for (const auto& button : {m_button, m_buttonCollapsed})
        button->setAccessibilityName(expanded ? platform::localizedString("Collapse Section")
                                              : platform::localizedString("Expand Section"));
    const double step = iconStep();
    const ui::Transform3D slide =
        expanded ? ui::Transform3D::makeTranslation(-step, 0, 0) : ui::Transform3D::identity();
    const double alpha = expanded ? 0 : kButtonAlpha;
    if (!animated) {
        {
            // A fade or slide still running would go on over the plain values set below, so both
            // are cancelled first.
            AnimatableViewAnimator animator(m_buttonCollapsed);
            animator.setAlpha(corekit::anim::cancelAnimationValue<double>());
            animator.setSublayerTransform3D(corekit::anim::cancelAnimationValue<ui::Transform3D>());
        }
        m_buttonCollapsed->setAlpha(alpha);
        m_buttonCollapsed->setSublayerTransform3D(slide);
        setSelectedAtOnce(*m_buttonCollapsed, expanded);
        setSelectedAtOnce(*m_button, expanded);
    } else {
        invalidateDisplay();
        m_buttonCollapsed->setSelected(expanded);
        // The plus borrows the label's spring, so that it leaves in step with the title sliding
        // into its place; without one, the interface preset serves.
        const auto spring =
            m_label->animationConfiguration().value_or(corekit::anim::Animator::Configuration::preset().interface);
        {
            AnimatableViewAnimator fade(m_buttonCollapsed);
            fade.stiffness = spring.stiffness;
            fade.dampiness = spring.dampiness;
            fade.setAlpha(alpha);
        }
        {
            AnimatableViewAnimator move(m_buttonCollapsed);
            move.stiffness = spring.stiffness;
            move.dampiness = spring.dampiness;
            move.setSublayerTransform3D(slide);
        }
        m_button->setSelected(expanded);
    }
    updateLabel(animated);
}

// Font, colour and offset go to the label in a single update, so an animated change moves them
// together.
void SectionHeaderCell::updateLabel(bool animated) {
    m_label->update({.font = expanded() ? AllItemsCell::headerTitleFont() : corekit::fonts::cellTitle(),
                     .textColor = titleColor(),
                     .tx = expanded() ? 0 : iconStep()},
                    animated);
}

void SectionHeaderCell::faceDidChange() {
    StreamBaseCell::faceDidChange();
    m_label->update({.textColor = titleColor()}, false);
}

} // namespace tarvel::lists
