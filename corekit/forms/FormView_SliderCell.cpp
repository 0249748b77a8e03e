/*
 * Maps a slider's whole-number positions to indexes in a fixed list of values, so the row's value
 * is looked up from the slider each time instead of being stored. The factory turns away an empty
 * list, and the later steps count on that. Setup then gives the slider its range, labels, starting
 * position and target, in that order, and layout centres it in the row beside a title column that
 * takes no width when there is no title.
 */
#include "corekit/forms/FormView_SliderCell.h"

#include <algorithm>
#include <cmath>

#include "platform/support/Check.h"

namespace tarvel::forms {

std::shared_ptr<FormView::SliderCell> FormView::SliderCell::make(Size size, std::string key,
                                                                 std::optional<std::string> title,
                                                                 std::vector<FormValue> values,
                                                                 std::optional<std::vector<std::string>> valueLabels,
                                                                 FormValue value, ChangeHandler changeHandler) {
#ifndef NDEBUG
    TARVEL_CHECK(!values.empty());
#endif
    if (values.empty())
        return nullptr;
    return Cell::make<SliderCell>(size, std::move(key), std::move(title), std::move(values), std::move(valueLabels),
                                  std::move(value), std::move(changeHandler));
}

// The base gets no value, because value() reads the slider; the initial value only waits here for
// finishInit() to find its position.
FormView::SliderCell::SliderCell(Size size, std::string key, std::optional<std::string> title,
                                 std::vector<FormValue> values, std::optional<std::vector<std::string>> valueLabels,
                                 FormValue value, ChangeHandler changeHandler)
    : ValueCell(size, std::move(key), std::move(title), std::nullopt),
      m_slider(corekit::CoreSlider::create(ui::Rect(0, 0, 200, 32))), m_values(std::move(values)),
      m_valueLabels(std::move(valueLabels)), m_initialValue(std::move(value)),
      m_changeHandler(std::move(changeHandler)) {
}

void FormView::SliderCell::finishInit() {
    ValueCell::finishInit();
    addSubview(m_slider);
    m_slider->setMinValue(0);
    // Positions are zero-based: four values give 0 to 3, a single value gives 0 to 0.
    m_slider->setMaxValue(static_cast<double>(m_values.size()) - 1);
    m_slider->valueLabels = m_valueLabels;
    m_slider->isContinuous = false; // one report per release on a new position
    const auto found = std::find(m_values.begin(), m_values.end(), m_initialValue);
    // A value missing from the list starts at the first entry, which value() then returns; among
    // duplicates the first match wins.
    m_slider->setDoubleValue(found == m_values.end() ? 0 : static_cast<double>(found - m_values.begin()));
    // weak_from_this() is still empty in the constructor, so the target has to be set here.
    m_slider->target = weak_from_this();
    m_slider->action = changedAction;
    updateLabelWidth();
}

std::optional<FormValue> FormView::SliderCell::value() const {
    // Rounds to the nearest index, then clamps: with four values 1.5 gives 2 and 3.6 gives 4, cut
    // to 3. An empty list would make the upper bound -1, below the lower one.
    const auto i = static_cast<std::size_t>(
        std::clamp(std::lround(m_slider->doubleValue()), 0L, static_cast<long>(m_values.size()) - 1));
    return m_values[i];
}

void FormView::SliderCell::setEnabled(bool enabled) {
    ValueCell::setEnabled(enabled);
    m_slider->setEnabled(enabled);
}

void FormView::SliderCell::updateLabelWidth() {
    const auto& title = labelView()->text();
    // Rounded down to whole units: a titled row 410 wide gets a column of 102.
    setLabelWidth(title && !title->empty() ? std::floor(bounds().width() * 0.25) : 0);
    placeSlider();
}

void FormView::SliderCell::layoutRow() {
    placeSlider();
    nameControlByTitle();
}

void FormView::SliderCell::placeSlider() {
    layoutLabel();
    ValueCell::layoutContent();
    if (!m_slider)
        return;
    const double height = m_slider->frame().height(); // the slider has no fitting size of its own
    ui::Rect frame = m_slider->frame();
    frame.size.height = height;
    // Replaces only the vertical origin, after the base layout: a slider 32 high in a row of 45
    // starts at 6.
    frame.origin.y = std::floor((this->frame().height() - height) / 2);
    m_slider->setFrame(frame);
}

void FormView::SliderCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

} // namespace tarvel::forms
