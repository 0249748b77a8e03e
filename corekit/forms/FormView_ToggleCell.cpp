#include "corekit/forms/FormView_ToggleCell.h"

#include <cmath>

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

void FormView::ToggleCell::layoutContent() {
    if (!m_toggle)
        return;
    const double inset = contentInset();
    const ui::Rect b = bounds();
    const ui::Size size = m_toggle->frame().size;
    const double scale = screenScale();
    m_toggle->setFrameOrigin(ui::Point(b.maxX() - inset - size.width,
                                       b.minY() + std::round((b.height() - size.height) / 2 * scale) / scale));
}

void FormView::ToggleCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

} // namespace tarvel::forms
