#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreTextField.h"
#include "corekit/forms/FormView_ValueCell.h"

namespace tarvel::forms {

// The text field of form rows.
class FormView::TextField final : public corekit::CoreTextField {
public:
    static std::shared_ptr<TextField> create(ui::Rect frame);
    using CoreTextField::CoreTextField;
};

// One line of text, plain or secure, after the title: its value is the field's text. Every edit scrolls the row
// into view on the next main-queue turn and reports the change; the text is right-aligned after a title and
// left-aligned without one. Thread: main.
class FormView::TextFieldCell : public FormView::ValueCell, public corekit::CoreTextFieldDelegate {
public:
    using ChangeHandler = std::function<void(TextFieldCell&)>;

    TextFieldCell(Size size, std::string key, bool secure, std::optional<std::string> title,
                  std::optional<std::string> placeholder, std::optional<FormValue> value,
                  ChangeHandler changeHandler = nullptr);

    const std::shared_ptr<TextField>& textField() const { return m_textField; }
    std::shared_ptr<ui::View> controlView() const override { return m_textField; }
    std::optional<FormValue> value() const override; // the field's current text
    void setEnabled(bool enabled) override;          // the field at alpha 0.7 while disabled
    void updateLabelWidth() override;
    virtual void updateTextAlignment();
    void layoutContent() override;
    void refresh() override;
    void faceDidChange() override;
    void finishInit() override;

    void textFieldDidBecomeFirstResponder(corekit::CoreTextField& field) override;
    void textFieldDidBeginEditing(corekit::CoreTextField& field) override;
    void textFieldDidChange(corekit::CoreTextField& field) override;

protected:
    void invokeChangeHandler() override;

private:
    void scheduleScrollIntoView();

    std::shared_ptr<TextField> m_textField;
    bool m_secure;
    std::optional<std::string> m_placeholder;
    std::string m_initialText;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
