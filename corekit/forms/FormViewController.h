#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/base/WindowRoles.h"
#include "corekit/forms/FormValue.h"
#include "corekit/forms/FormView.h"
#include "corekit/forms/FormView_ButtonCell.h"
#include "corekit/forms/FormView_Cell.h"
#include "corekit/forms/FormView_SelectCell.h"
#include "corekit/forms/FormView_SliderCell.h"
#include "corekit/forms/FormView_TextFieldCell.h"
#include "corekit/forms/FormView_ToggleCell.h"
#include "corekit/tables/CoreScrollViewController.h"

namespace tarvel::corekit {
class CoreTextField;
}

namespace tarvel::forms {

// The base of every form: the form view of rows, the submit cycle (a submit button found by key, validation, a
// busy state that disables the rows and retitles the submit button, Return to submit), Escape, the focus on the
// first empty text field, the key-view loop over the rows, the collected values and the preferred size. It holds
// no row strongly: the submit button is looked up by key each time. Thread: main.
class FormViewController : public corekit::tables::CoreScrollViewController, public corekit::roles::FormViewController {
public:
    static constexpr double kMinWidth = 200;

    explicit FormViewController(bool compactLayout = false);

    bool cancellable = false;
    bool wantsFocusOnAppear = false; // one-shot
    std::optional<std::string> submitButtonId;
    std::function<bool(FormViewController&)> validationHandler;
    std::weak_ptr<FormView::ButtonCell> sheetOkCell;
    std::weak_ptr<FormView::ButtonCell> sheetCancelCell;

    bool compactLayout() const { return m_compactLayout; }
    const std::string& id() const { return m_id; }
    void setId(std::string id) { m_id = std::move(id); }
    bool isDisabled() const { return m_disabled; }

    // The column navigation's questions.
    double minWidth() const { return kMinWidth; }
    double maxWidth() const { return std::numeric_limits<double>::max(); }
    double width() const { return std::numeric_limits<double>::max(); }
    void setWidth(double /*width*/) {}
    double largeTitleLocation() const override;
    double navigationBarSeparatorVisiblity() const override;
    double navigationBarSeparatorInset() const override;

    virtual bool usesNarrowPreferredWidth() const { return false; }
    // The holding column's navigation is about to pin some column (any, this one included).
    virtual void columnWillPin() {}
    virtual std::shared_ptr<FormView> makeFormView(); // a FormView or a subclass
    // None until the view loads; formView() loads it.
    std::shared_ptr<FormView> loadedFormView() const;
    std::shared_ptr<FormView> formView();

    virtual void disable(std::optional<std::string> submitTitle);
    virtual void enable(bool focus);
    virtual bool isCellEnabled(const FormView::Cell& /*cell*/) { return true; }
    virtual void focusFirstEmptyTextField();
    virtual void submit(corekit::CoreTextField& textField);
    virtual bool isValid();
    virtual FormValues values() const; // a key shared by two rows maps to the later row's value
    // The first row keyed submitButtonId, when it is a button row.
    std::shared_ptr<FormView::ButtonCell> submitButton() const;
    void refreshSubmitButton();

    std::shared_ptr<FormView::SpaceCell> addSpace(std::string key, std::optional<double> height = std::nullopt);
    std::shared_ptr<FormView::ButtonCell> addButton(std::string key, const std::string& title,
                                                    FormView::ButtonCell::Handler handler);
    // Return in the field submits the form.
    std::shared_ptr<FormView::TextFieldCell>
    addTextField(std::string key, bool secure, std::optional<std::string> title, std::optional<std::string> placeholder,
                 std::optional<std::string> value, FormView::TextFieldCell::ChangeHandler changeHandler);
    std::shared_ptr<FormView::SelectCell> addSelect(std::string key, std::optional<std::string> title,
                                                    FormView::SelectCell::Options options, std::int64_t value,
                                                    FormView::SelectCell::ChangeHandler changeHandler);
    // None, and no row, for an empty list of values.
    std::shared_ptr<FormView::SliderCell> addSlider(std::string key, std::optional<std::string> title,
                                                    std::vector<FormValue> values,
                                                    std::optional<std::vector<std::string>> valueLabels,
                                                    FormValue value, FormView::SliderCell::ChangeHandler changeHandler);
    static const ui::Action submitWithTextFieldAction; // "submitWithTextField:"
    bool performAction(ui::Action action, ui::Responder* sender) override;

    // A stored size with a height wins; else the width stored or 24 (20 when narrow) x the body medium size, and
    // the height of the form laid out at that width with its bars.
    ui::Size preferredContentSize() override;
    void setPreferredContentSize(ui::Size size) override { m_preferredContentSize = size; }

    bool sheetOk();
    bool sheetCancel();

    bool handleReturnKey() override;
    bool pressDefaultButton() override { return handleReturnKey(); }
    bool cancelOperation(ui::Responder* sender) override;
    std::shared_ptr<ui::View> recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) override;
    std::shared_ptr<corekit::tables::CoreScrollView> makeScrollView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void faceDidChange() override;

private:
    bool m_compactLayout;
    std::string m_id = "__form__";
    ui::Size m_preferredContentSize;
    bool m_disabled = false;
    std::optional<std::string> m_cachedSubmitButtonTitle;
};

// Steps back when the controller is shown in its navigation controller's current pin group.
void navigateBackIfPinned(ui::ViewController& controller);
// No network, or one that reaches only part of the internet.
bool isNetworkUnavailable();

} // namespace tarvel::forms
