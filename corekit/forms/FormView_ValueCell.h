#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreLabel.h"
#include "corekit/forms/FormValue.h"
#include "corekit/forms/FormView_Cell.h"

namespace tarvel::forms {

// The base of every row that edits one value: the title column on the leading side, measured from the title, the
// control in the rest of the row, the face's row colours, the fading title of a disabled row, and the change report
// (the row's own handler, then the form's submit button). Each row kind keeps a handler typed for itself and calls
// it from invokeChangeHandler, so a handler written for another kind can never be called. Thread: main.
class FormView::ValueCell : public FormView::Cell {
public:
    using ChangeHandler = std::function<void(ValueCell&)>;

    ValueCell(Size size, std::string key, std::optional<std::string> title, std::optional<FormValue> value,
              ChangeHandler changeHandler = nullptr);

    const std::shared_ptr<corekit::CoreLabel>& labelView() const { return m_labelView; }
    double labelWidth() const { return m_labelWidth; }
    double labelInsetLeft = 0; // moves the title only, never the control

    std::optional<FormValue> value() const override { return m_value; }
    bool isEnabled() const { return m_isEnabled; }
    virtual void setEnabled(bool enabled); // fades the title to 0.5 and back
    bool takesEnabledState() const override { return true; }
    void setRowEnabled(bool enabled) override { setEnabled(enabled); }

    virtual void updateLabelWidth();
    virtual void layoutLabel();
    void refresh() override;
    void layoutRow() override;
    void layoutContent() override;
    void faceDidChange() override;
    void finishInit() override;

    // What every value row runs after the user changed it; also the answer to its control's changedAction.
    void reportChange();
    static const ui::Action changedAction; // "changed:"
    bool performAction(ui::Action action, ui::Responder* sender) override;

protected:
    virtual void invokeChangeHandler();
    void setLabelWidth(double width) { m_labelWidth = width; }
    // Names the row's control by the row's title for a screen reader and relates the two; every layout of a row
    // runs it, its own or a subclass's.
    void nameControlByTitle();

private:
    std::shared_ptr<corekit::CoreLabel> m_labelView;
    double m_labelWidth = 0;
    std::optional<FormValue> m_value;
    bool m_isEnabled = true;
    std::optional<std::string> m_title;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
