/*
 * Fills a form row with one button and turns its press into a call of the row's handler. The
 * button sends its action to the row itself, which runs the handler and then looks up the form's
 * controller. Hover and face changes go through RowHover, which is handed the button to work on.
 */
#include "corekit/forms/FormView_MultiButtonCell.h"

#include <cmath>

#include "corekit/base/ResponderChain.h"
#include "corekit/forms/FormViewController.h"

namespace tarvel::forms {

FormView::MultiButtonCell::MultiButtonCell(Size size, std::string key, const std::string& title,
                                           std::optional<std::string> text, std::optional<double> fixedHeight,
                                           Handler handler)
    : Cell(size, std::move(key)), m_button(corekit::CoreMultiButton::create()), m_fixedHeight(fixedHeight),
      m_handler(std::move(handler)) {
    m_button->setTitleFont(preferredTitleFont);
    m_button->setTitle(title, 0);
    m_button->text = std::move(text);
}

void FormView::MultiButtonCell::finishInit() {
    Cell::finishInit();
    m_button->setFrame(bounds());
    addSubview(m_button);
    // Registered here and not in the constructor: shared_from_this needs a shared_ptr that already
    // owns the row.
    m_button->addTarget(shared_from_this(), ButtonCell::pressAction, corekit::CoreControl::Event::touchUpInside);
    faceDidChange();
}

double FormView::MultiButtonCell::height(std::optional<double> width) const {
    if (m_fixedHeight)
        return *m_fixedHeight;
    // The mere presence of a text counts, even an empty one: a cap height of 7.2 makes a 40-point
    // row 48.
    const double textLine = m_button->text ? std::ceil(corekit::fonts::caption1Regular()->capHeight()) : 0;
    return Cell::height(width) + textLine;
}

void FormView::MultiButtonCell::refresh() {
    m_button->setTitleFont(preferredTitleFont);
    // The row is resized before the button copies its bounds, since the text may have been set or
    // cleared meanwhile.
    setFrameSize(ui::Size(frame().width(), height()));
    m_button->setFrame(bounds());
}

void FormView::MultiButtonCell::layoutContent() {
    m_button->setFrame(bounds());
}

void FormView::MultiButtonCell::faceDidChange() {
    Cell::faceDidChange();
    RowHover::applyFace(*this, *m_button);
}

bool FormView::MultiButtonCell::performAction(ui::Action action, ui::Responder* sender) {
    if (action != ButtonCell::pressAction)
        return Cell::performAction(action, sender);
    if (m_handler)
        m_handler(*this);
    // Looked up after the handler, so in the view tree it leaves; with no form or matching
    // controller the press still counts as handled.
    auto form = std::dynamic_pointer_cast<FormView>(corekit::enclosingView<corekit::tables::CoreScrollView>(*this));
    if (auto controller =
            form ? std::dynamic_pointer_cast<FormViewController>(corekit::viewController(*form)) : nullptr)
        controller->refreshSubmitButton();
    return true;
}

void FormView::MultiButtonCell::updateTrackingAreas() {
    Cell::updateTrackingAreas();
    m_hover.updateTrackingAreas(*this, *m_button);
}

void FormView::MultiButtonCell::mouseEntered(const ui::Event& /*event*/) {
    RowHover::mouseEntered(*this, *m_button);
}

void FormView::MultiButtonCell::mouseExited(const ui::Event& /*event*/) {
    RowHover::mouseExited(*m_button);
}

} // namespace tarvel::forms
