/*
 * Puts an editable text field after the title of a form row and feeds its edits into the row's
 * change report. finishInit builds and styles the field, then makes the row its delegate; from
 * there each delegate call queues a scroll of the row into view, and a change of text also runs
 * reportChange, which comes back through invokeChangeHandler. Title width, field frame and text
 * alignment are settled together in updateLabelWidth. The text given at construction waits in
 * m_initialText until the field exists.
 */
#include "corekit/forms/FormView_TextFieldCell.h"

#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "platform/dispatch/MainQueue.h"

namespace tarvel::forms {
namespace {

constexpr double kDisabledFieldAlpha = 0.7;
constexpr double kFieldMargin = 2; // the native field's own inner margin

} // namespace

std::shared_ptr<FormView::TextField> FormView::TextField::create(ui::Rect frame) {
    auto field = std::make_shared<TextField>(frame);
    field->makeTextField();
    return field;
}

FormView::TextFieldCell::TextFieldCell(Size size, std::string key, bool secure, std::optional<std::string> title,
                                       std::optional<std::string> placeholder, std::optional<FormValue> value,
                                       ChangeHandler changeHandler)
    : ValueCell(size, std::move(key), std::move(title), std::nullopt), m_secure(secure),
      m_placeholder(std::move(placeholder)), m_changeHandler(std::move(changeHandler)) {
    if (value)
        if (const auto* text = std::get_if<std::string>(&*value))
            m_initialText = *text; // anything but a string gives an empty field
}

void FormView::TextFieldCell::finishInit() {
    // The field must exist before ValueCell::finishInit, which calls updateLabelWidth and
    // faceDidChange; both land in the overrides here, which leave a null field out.
    m_textField = TextField::create(corekit::defaultViewFrame());
    m_textField->setSecureTextEntry(m_secure);
    ValueCell::finishInit();
    m_textField->setPlaceholderString(m_placeholder.value_or(""));
    m_textField->setFrame(bounds());
    m_textField->setBorderStyle(0);
    m_textField->setStringValue(m_initialText);
    m_textField->setFont(corekit::fonts::textField());
    m_textField->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    addSubview(m_textField);
    // Set after the initial text, so that filling the field cannot reach textFieldDidChange and
    // count as an edit.
    m_textField->setDelegate(std::dynamic_pointer_cast<TextFieldCell>(shared_from_this()));
    updateLabelWidth();
    faceDidChange();
}

std::optional<FormValue> FormView::TextFieldCell::value() const {
    return FormValue(m_textField ? m_textField->stringValue() : m_initialText);
}

void FormView::TextFieldCell::setEnabled(bool enabled) {
    // When nothing changes, only the field's part is skipped; the title's fade is asked for on
    // each call.
    if (m_textField->isEnabled() != enabled) {
        m_textField->setEnabled(enabled);
        m_textField->setAlpha(enabled ? 1.0 : kDisabledFieldAlpha);
    }
    ValueCell::setEnabled(enabled);
}

void FormView::TextFieldCell::updateLabelWidth() {
    const auto& text = labelView()->text();
    setLabelWidth(text && !text->empty() ? labelView()->textWidth() : 0);
    layoutLabel();
    layoutContent();
    updateTextAlignment();
}

void FormView::TextFieldCell::updateTextAlignment() {
    if (!m_textField)
        return;
    const auto& title = labelView()->text();
    m_textField->setTextAlignment(title && !title->empty() ? corekit::TextAlignment::right
                                                           : corekit::TextAlignment::left);
}

void FormView::TextFieldCell::layoutContent() {
    ValueCell::layoutContent();
    if (!m_textField)
        return;
    // The base has just set the frame afresh from the bounds, so the widening cannot add up over
    // repeated layouts. A field at x 90 and 200 wide becomes x 88 and 204 wide.
    ui::Rect frame = m_textField->frame();
    frame.origin.x -= kFieldMargin;
    frame.size.width += 2 * kFieldMargin;
    m_textField->setFrame(frame);
}

void FormView::TextFieldCell::refresh() {
    m_textField->setFont(corekit::fonts::textField());
    ValueCell::refresh();
}

void FormView::TextFieldCell::faceDidChange() {
    ValueCell::faceDidChange();
    if (m_textField)
        m_textField->setTextColor(face()->cell.title.normal);
}

void FormView::TextFieldCell::textFieldDidBecomeFirstResponder(corekit::CoreTextField& /*field*/) {
    scheduleScrollIntoView();
}

void FormView::TextFieldCell::textFieldDidBeginEditing(corekit::CoreTextField& /*field*/) {
    scheduleScrollIntoView();
}

void FormView::TextFieldCell::textFieldDidChange(corekit::CoreTextField& /*field*/) {
    // This only queues the scroll, so it runs after the handler and the form's validity check
    // below.
    scheduleScrollIntoView();
    reportChange();
}

void FormView::TextFieldCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

void FormView::TextFieldCell::scheduleScrollIntoView() {
    auto form = std::dynamic_pointer_cast<FormView>(corekit::enclosingView<corekit::tables::CoreScrollView>(*this));
    if (!form)
        return;
    // The queued block holds the form weakly and the row strongly: a form gone by then is skipped,
    // while the row stays alive for the reference passed to scrollToVisible.
    std::weak_ptr<FormView> weakForm = form;
    auto row = std::dynamic_pointer_cast<TextFieldCell>(shared_from_this());
    platform::MainQueue::async([weakForm, row] {
        if (auto view = weakForm.lock())
            view->scrollToVisible(*row);
    });
}

} // namespace tarvel::forms
