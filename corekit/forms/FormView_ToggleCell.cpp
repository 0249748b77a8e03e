/*
 * Shows an on/off setting as a switch at the row's end and lets a long title wrap in front of it.
 * height and layoutLabel both ask wrappedTitleHeight, so the height a row claims and the way its
 * title is drawn follow from one decision. A flip sends changedAction, which the base turns into
 * reportChange and so into the handler here. The switch keeps the state once finishInit has set it
 * from the constructor's value.
 */
#include "corekit/forms/FormView_ToggleCell.h"

#include <cmath>

#include "corekit/base/String.h"

namespace tarvel::forms {

FormView::ToggleCell::ToggleCell(Size size, bool compact, std::string key, std::optional<std::string> title,
                                 std::optional<FormValue> value, ChangeHandler changeHandler)
    : ValueCell(size, std::move(key), std::move(title), std::nullopt),
      m_toggle(corekit::CoreSwitch::create(size == Size::regular && !compact ? ui::Rect(0, 0, 45, 28)
                                                                             : ui::Rect(0, 0, 32, 20))),
      m_initiallyOn(false), m_changeHandler(std::move(changeHandler)) {
    if (value)
        if (const auto* on = std::get_if<bool>(&*value))
            m_initiallyOn = *on; // anything but a Boolean is off
}

void FormView::ToggleCell::finishInit() {
    ValueCell::finishInit();
    addSubview(m_toggle);
    m_toggle->addTarget(shared_from_this(), changedAction, corekit::CoreControl::Event::valueChanged);
    m_toggle->setOn(m_initiallyOn, false);
    layoutRow();
}

void FormView::ToggleCell::setEnabled(bool enabled) {
    m_toggle->setEnabled(enabled);
    ValueCell::setEnabled(enabled);
}

double FormView::ToggleCell::titleRoom(double width) const {
    const double inset = contentInset();
    // In a row 300 wide with an inset of 10, a switch 45 wide and neither picture nor title inset,
    // 300 - 20 - 45 - 8 leaves 227.
    return width - 2 * inset - labelInsetLeft - imageSize().width - m_toggle->frame().width() - kTitleGap;
}

std::optional<double> FormView::ToggleCell::wrappedTitleHeight(double width) const {
    const auto& label = labelView();
    const auto& text = label->text();
    const double room = titleRoom(width);
    // labelWidth is the title's width on a single line, so a title that just fits stays unwrapped.
    if (!text || text->empty() || !label->font() || room <= 0 || labelWidth() <= room)
        return std::nullopt;
    return corekit::String::height(*text, *label->font(), room);
}

double FormView::ToggleCell::height(std::optional<double> width) const {
    const double base = ValueCell::height(width);
    // For a base of 32, a line height of 17 and two lines of 34 the row becomes 34 + 32 - 17 = 49.
    const auto wrapped = wrappedTitleHeight(width.value_or(frame().width()));
    if (!wrapped || !labelView()->font())
        return base;
    // The lines keep the margins a single line has above and below it.
    return std::max(base, std::ceil(*wrapped + base - labelView()->font()->lineHeight()));
}

void FormView::ToggleCell::layoutLabel() {
    ValueCell::layoutLabel();
    const auto& label = labelView();
    const ui::Rect b = bounds();
    const auto wrapped = wrappedTitleHeight(b.width());
    // Set on every layout, so a title goes back to one line when the row widens enough.
    label->setMultiLine(wrapped.has_value());
    if (!wrapped)
        return;
    const double scale = screenScale();
    const double top = std::round(std::max(0.0, (b.height() - *wrapped) / 2) * scale) / scale;
    label->setFrame(ui::Rect(label->frame().minX(), b.minY() + top, titleRoom(b.width()), b.height() - top));
}

void FormView::ToggleCell::layoutContent() {
    if (!m_toggle)
        return;
    const double inset = contentInset();
    const ui::Rect b = bounds();
    const ui::Size size = m_toggle->frame().size;
    const double scale = screenScale();
    // Only the origin moves; the base's layout would stretch the switch over the rest of the row.
    m_toggle->setFrameOrigin(ui::Point(b.maxX() - inset - size.width,
                                       b.minY() + std::round((b.height() - size.height) / 2 * scale) / scale));
}

void FormView::ToggleCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

} // namespace tarvel::forms
