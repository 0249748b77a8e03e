/*
 * Lays out a title and a control in one row, measures the title's column, follows the face's
 * colours and passes on the user's changes. updateLabelWidth measures and then runs layoutRow,
 * which places the title, then the control, then ties the two together for a screen reader. A
 * control's changedAction arrives in performAction and goes on to reportChange, which a subclass
 * can also call directly. Setup takes two steps, as finishInit calls virtual methods that a
 * constructor could not send to the subclass.
 */
#include "corekit/forms/FormView_ValueCell.h"

#include <cmath>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/forms/FormViewController.h"

namespace tarvel::forms {

FormView::ValueCell::ValueCell(Size size, std::string key, std::optional<std::string> title,
                               std::optional<FormValue> value, ChangeHandler changeHandler)
    : Cell(size, std::move(key)), m_labelView(std::make_shared<corekit::CoreLabel>(corekit::defaultViewFrame())),
      m_value(std::move(value)), m_title(std::move(title)), m_changeHandler(std::move(changeHandler)) {
}

void FormView::ValueCell::finishInit() {
    Cell::finishInit();
    m_labelView->setFont(corekit::fonts::preferredFont("body"));
    addSubview(m_labelView);
    m_labelView->setText(m_title);
    // Measured after the font and the text are set, as both decide the width.
    updateLabelWidth();
    faceDidChange();
}

void FormView::ValueCell::setEnabled(bool enabled) {
    m_isEnabled = enabled;
    corekit::anim::AnimatableViewAnimator animator(m_labelView);
    animator.setAlpha(enabled ? 1.0 : 0.5); // springs only when the alpha changes or still runs
}

void FormView::ValueCell::updateLabelWidth() {
    const auto& text = m_labelView->text();
    // No title gives a column of width 0, so the control starts right at the inset.
    m_labelWidth = text && !text->empty() ? m_labelView->textWidth() : 0;
    layoutRow();
}

void FormView::ValueCell::layoutLabel() {
    const ui::Rect b = bounds();
    // Inset 10, labelInsetLeft 5 and a picture 20 wide put the picture at x 15 and the title at x
    // 35.
    double x = b.minX() + contentInset() + labelInsetLeft;
    const ui::Size image = imageSize();
    if (image.width > 0) {
        if (const auto& view = imageView())
            view->setFrame(
                ui::Rect(x, b.minY() + std::floor((b.height() - image.height) / 2), image.width, image.height));
        x += image.width;
    }
    m_labelView->setFrame(ui::Rect(x, b.minY(), m_labelWidth, b.height()));
}

void FormView::ValueCell::refresh() {
    m_labelView->setFont(corekit::fonts::preferredFont("body"));
    updateLabelWidth();
    setFrameSize(ui::Size(frame().width(), Cell::height()));
    layoutRow();
}

void FormView::ValueCell::layoutRow() {
    layoutLabel();
    layoutContent();
    nameControlByTitle();
}

void FormView::ValueCell::nameControlByTitle() {
    // A screen reader names the row's control by the row's title, which is drawn beside it, and relates the two.
    if (auto control = controlView(); control && m_title && control != m_labelView) {
        // A name the control already has is kept, while the link to the title is set again on each
        // layout.
        if (control->accessibilityName().empty())
            control->setAccessibilityName(*m_title);
        control->setAccessibilityLabelView(m_labelView);
    }
}

void FormView::ValueCell::layoutContent() {
    if (auto control = controlView()) {
        const ui::Rect b = bounds();
        const double inset = contentInset();
        // A row 300 wide with an inset of 10 and a title of 80 gives the control x 90 and a width
        // of 300 - 20 - 80 = 200.
        control->setFrame(
            ui::Rect(b.minX() + inset + m_labelWidth, b.minY(), b.width() - 2 * inset - m_labelWidth, b.height()));
    }
}

void FormView::ValueCell::faceDidChange() {
    Cell::faceDidChange();
    const auto& current = face();
    setBackground(current->form.cell.background);
    m_labelView->setTextColor(current->cell.title.normal); // redraws only on a new colour
}

void FormView::ValueCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

const ui::Action FormView::ValueCell::changedAction{"changed:"};

bool FormView::ValueCell::performAction(ui::Action action, ui::Responder* sender) {
    if (action != changedAction)
        return Cell::performAction(action, sender);
    reportChange();
    return true;
}

void FormView::ValueCell::reportChange() {
    // The row's own handler runs first, so the validity check that follows sees whatever it
    // changed in the form.
    invokeChangeHandler();
    auto form = std::dynamic_pointer_cast<FormView>(corekit::enclosingView<corekit::tables::CoreScrollView>(*this));
    if (!form)
        return;
    if (auto controller = std::dynamic_pointer_cast<FormViewController>(corekit::viewController(*form))) {
        controller->isValid(); // asked even without a submit button
        controller->refreshSubmitButton();
    }
}

} // namespace tarvel::forms
