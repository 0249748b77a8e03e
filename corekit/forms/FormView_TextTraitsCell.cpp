/*
 * Edits a text's weight, alignment and letter case through three segmented controls, which
 * themselves hold the row's state: traits() reads the selections and setTraits writes them. The
 * constructor creates the controls with the given traits selected, and finishInit adds them to the
 * row and points all three at the base's changedAction. A click therefore runs performAction,
 * reportChange and invokeChangeHandler, and the handler learns the new state by asking traits().
 * With no single control view, the row lays out the group itself.
 */
#include "corekit/forms/FormView_TextTraitsCell.h"

#include <cmath>

#include "corekit/base/BackingScale.h"
#include "corekit/base/ImageContext.h"

namespace tarvel::forms {

namespace {

using Value = corekit::CoreSegmentedControl::Value;

// The weight control's one segment stands for bold by the weight's integer scale.
constexpr Value kBoldValue = 1;

ui::ImageRef alignmentIcon(bool centred) {
    return corekit::makeImage(ui::Size(32, 24), corekit::currentBackingScale(), [centred](ui::GraphicsContext& c) {
        if (centred)
            corekit::String::drawCenterAlignmentIcon(c);
        else
            corekit::String::drawLeftAlignmentIcon(c);
    });
}

// No value means no selected segment. Only an exact bold selects it, so all other weights look the
// same in the control.
std::optional<Value> weightValue(double weight) {
    return weight == ui::FontWeight::bold ? std::optional<Value>(kBoldValue) : std::nullopt;
}

// The enum's own number serves as the segment's value and traits() casts it back, so no table has
// to be kept in step.
Value alignmentValue(corekit::TextAlignment alignment) {
    return static_cast<Value>(alignment);
}
Value transformValue(corekit::TextTransform transform) {
    return static_cast<Value>(transform);
}

} // namespace

FormView::TextTraitsCell::TextTraitsCell(Size size, std::string key, std::optional<std::string> title, Traits traits,
                                         ChangeHandler changeHandler)
    : ValueCell(size, std::move(key), std::move(title), FormValue(traits)),
      m_weightControl(corekit::CoreSegmentedControl::create({{kBoldValue, corekit::String::boldTraitIcon(), {}}}, true,
                                                            weightValue(traits.weight))),
      m_alignmentControl(corekit::CoreSegmentedControl::create(
          {{alignmentValue(corekit::TextAlignment::left), alignmentIcon(false), {}},
           {alignmentValue(corekit::TextAlignment::center), alignmentIcon(true), {}}},
          false, alignmentValue(traits.alignment))),
      m_transformControl(corekit::CoreSegmentedControl::create(
          {{transformValue(corekit::TextTransform::none), corekit::String::plainTraitIcon(), {}},
           {transformValue(corekit::TextTransform::uppercase), corekit::String::uppercaseTraitIcon(), {}}},
          false, transformValue(traits.transform))),
      m_changeHandler(std::move(changeHandler)) {
}

void FormView::TextTraitsCell::finishInit() {
    ValueCell::finishInit();
    for (const auto& control : {m_weightControl, m_alignmentControl, m_transformControl}) {
        addSubview(control);
        control->addTarget(shared_from_this(), changedAction, corekit::CoreControl::Event::valueChanged);
    }
    layoutRow();
}

FormView::TextTraitsCell::Traits FormView::TextTraitsCell::traits() const {
    Traits traits;
    traits.weight = m_weightControl->value() ? ui::FontWeight::bold : ui::FontWeight::medium;
    const auto alignment = m_alignmentControl->value();
    traits.alignment = alignment ? static_cast<corekit::TextAlignment>(*alignment) : corekit::TextAlignment::center;
    const auto transform = m_transformControl->value();
    traits.transform = transform ? static_cast<corekit::TextTransform>(*transform) : corekit::TextTransform::none;
    return traits;
}

void FormView::TextTraitsCell::setTraits(const Traits& traits) {
    m_weightControl->setValue(weightValue(traits.weight));
    m_alignmentControl->setValue(alignmentValue(traits.alignment));
    m_transformControl->setValue(transformValue(traits.transform));
    for (const auto& control : {m_weightControl, m_alignmentControl, m_transformControl})
        control->setNeedsDisplay();
}

void FormView::TextTraitsCell::layoutContent() {
    // Members are created in the order of their declaration, so once this last control exists the
    // other two do as well.
    if (!m_transformControl)
        return;
    const ui::Rect b = bounds();
    const double weightWidth = m_weightControl->frame().width();
    const double height = m_weightControl->frame().height();
    // The weight control's width counts twice, which sets the group a control's width right of the centre.
    const double group =
        2 * weightWidth + m_alignmentControl->frame().width() + m_transformControl->frame().width() + 30;
    // With controls 40, 70 and 70 wide the group is 80 + 140 + 30 = 250; in a row 400 wide that
    // leaves 75 on each side, so r runs from 75 to 325.
    const double side = std::round((b.width() - group) / 2);
    const ui::Rect r(b.minX() + side, b.minY(), b.width() - 2 * side, b.height());
    const double scale = screenScale();
    // Rounded to whole device pixels: an offset of 8.5 points stays 8.5 at scale 2 and becomes 9
    // at scale 1.
    const double y = r.minY() + std::round((r.height() - height) / 2 * scale) / scale;
    double end = r.maxX() - contentInset();
    // Placed from the trailing end backwards, so from left to right the order is weight,
    // transform, alignment. With an inset of 10 the sizes above give 115 to 155, 165 to 235 and
    // 245 to 315.
    for (const auto& control : {m_alignmentControl, m_transformControl, m_weightControl}) {
        const double width = control->frame().width();
        control->setFrame(ui::Rect(end - width, y, width, height));
        end -= width + 10;
    }
}

void FormView::TextTraitsCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

} // namespace tarvel::forms
