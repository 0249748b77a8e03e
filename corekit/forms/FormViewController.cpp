#include "corekit/forms/FormViewController.h"

#include <algorithm>
#include <cstdio>

#include <gio/gio.h>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/controls/CoreTextField.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Window.h"

namespace tarvel::forms {
namespace {

constexpr double kBarHeight = 52;
constexpr double kSeparatorFade = 0.0667; // full opacity after 15 points of scrolling

corekit::CoreTextField* textFieldOf(const FormView::Cell& cell) {
    return dynamic_cast<corekit::CoreTextField*>(cell.controlView().get());
}

void queueFocus(corekit::CoreTextField& field) {
    if (auto window = field.window(); window && field.isEnabled())
        window->queueWithFirstResponder(field.nsTextField());
}

} // namespace

FormViewController::FormViewController(bool compactLayout) : m_compactLayout(compactLayout) {
    if (m_id == "__form__") {
        char text[48];
        std::snprintf(text, sizeof text, "form-%p", static_cast<const void*>(this));
        m_id = text;
    }
}

double FormViewController::largeTitleLocation() const {
    auto form = loadedFormView();
    return !form || form->usesRoundedStyle() ? 25 : 20;
}

double FormViewController::navigationBarSeparatorVisiblity() const {
    auto form = loadedFormView();
    if (!form)
        return 0;
    const double offset = form->bounds().minY() - form->contentRect().minY();
    return std::clamp((offset - form->spacingTop()) * kSeparatorFade, 0.0, 1.0);
}

double FormViewController::navigationBarSeparatorInset() const {
    auto form = loadedFormView();
    return !form || form->usesRoundedStyle() ? 10 : 0;
}

std::shared_ptr<FormView> FormViewController::makeFormView() {
    return FormView::create(corekit::defaultViewFrame());
}

std::shared_ptr<FormView> FormViewController::loadedFormView() const {
    return std::dynamic_pointer_cast<FormView>(loadedScrollView());
}

std::shared_ptr<FormView> FormViewController::formView() {
    return std::dynamic_pointer_cast<FormView>(scrollView());
}

std::shared_ptr<corekit::tables::CoreScrollView> FormViewController::makeScrollView() {
    return makeFormView();
}

std::shared_ptr<FormView::ButtonCell> FormViewController::submitButton() const {
    auto form = loadedFormView();
    if (!form || !submitButtonId)
        return nullptr;
    for (const auto& cell : form->cells())
        if (cell->key() == *submitButtonId)
            return std::dynamic_pointer_cast<FormView::ButtonCell>(cell); // only the first row of that key counts
    return nullptr;
}

void FormViewController::refreshSubmitButton() {
    if (auto submit = submitButton())
        submit->button()->setEnabled(isValid() && !m_disabled);
}

void FormViewController::disable(std::optional<std::string> submitTitle) {
    m_disabled = true;
    m_cachedSubmitButtonTitle = std::nullopt;
    if (auto submit = submitButton(); submit && submitTitle) {
        auto& button = *submit->button();
        m_cachedSubmitButtonTitle = button.title(corekit::CoreControl::State::disabled);
        button.setTitle(*submitTitle, corekit::CoreControl::State::disabled);
        button.setHighlighted(false);
    }
    if (auto form = loadedFormView())
        for (const auto& cell : form->cells())
            if (cell->takesEnabledState())
                cell->setRowEnabled(false);
}

void FormViewController::enable(bool focus) {
    m_disabled = false;
    if (auto submit = submitButton(); submit && m_cachedSubmitButtonTitle) {
        submit->button()->setTitle(*m_cachedSubmitButtonTitle, corekit::CoreControl::State::disabled);
        m_cachedSubmitButtonTitle = std::nullopt;
    }
    if (auto form = loadedFormView())
        for (const auto& cell : form->cells())
            if (cell->takesEnabledState())
                cell->setRowEnabled(isCellEnabled(*cell));
    if (focus)
        focusFirstEmptyTextField();
    refreshSubmitButton();
}

void FormViewController::focusFirstEmptyTextField() {
    auto form = loadedFormView();
    if (!form)
        return;
    corekit::CoreTextField* chosen = nullptr;
    for (const auto& cell : form->cells())
        if (auto* field = textFieldOf(*cell); field && field->isEnabled() && field->stringValue().empty()) {
            chosen = field;
            break;
        }
    if (!chosen)
        for (const auto& cell : form->cells())
            if (auto* field = textFieldOf(*cell); field && field->isEnabled()) {
                chosen = field;
                break;
            }
    if (chosen)
        queueFocus(*chosen);
}

void FormViewController::submit(corekit::CoreTextField& textField) {
    if (!view()->isUserInteractionEnabled())
        return;
    if (handleReturnKey())
        return;
    queueFocus(textField); // the focus stays in the field
}

bool FormViewController::isValid() {
    return validationHandler ? validationHandler(*this) : true;
}

FormValues FormViewController::values() const {
    FormValues values;
    if (auto form = loadedFormView())
        for (const auto& cell : form->cells())
            if (auto value = cell->value())
                values.insert_or_assign(cell->key(), std::move(*value));
    return values;
}

std::shared_ptr<FormView::SpaceCell> FormViewController::addSpace(std::string key, std::optional<double> height) {
    auto cell = FormView::Cell::make<FormView::SpaceCell>(std::move(key), height);
    cell->setBackgroundColor(ui::Color::clear());
    if (height)
        cell->setFrameSize(ui::Size(cell->frame().width(), *height));
    formView()->addCell(cell);
    return cell;
}

std::shared_ptr<FormView::ButtonCell> FormViewController::addButton(std::string key, const std::string& title,
                                                                    FormView::ButtonCell::Handler handler) {
    const double height = 3 * corekit::fonts::preferredFont("body")->pointSize();
    auto cell = FormView::Cell::make<FormView::ButtonCell>(FormView::Cell::Size::regular, std::move(key), title,
                                                           nullptr, height, std::move(handler));
    formView()->addCell(cell);
    return cell;
}

const ui::Action FormViewController::submitWithTextFieldAction{"submitWithTextField:"};

std::shared_ptr<FormView::TextFieldCell>
FormViewController::addTextField(std::string key, bool secure, std::optional<std::string> title,
                                 std::optional<std::string> placeholder, std::optional<std::string> value,
                                 FormView::TextFieldCell::ChangeHandler changeHandler) {
    std::optional<FormValue> initial;
    if (value)
        initial = FormValue(std::move(*value));
    auto cell = FormView::Cell::make<FormView::TextFieldCell>(FormView::Cell::Size::regular, std::move(key), secure,
                                                              std::move(title), std::move(placeholder),
                                                              std::move(initial), std::move(changeHandler));
    formView()->addCell(cell);
    cell->textField()->addTarget(shared_from_this(), submitWithTextFieldAction,
                                 corekit::CoreControl::Event::editingDidEndOnExit);
    return cell;
}

std::shared_ptr<FormView::SelectCell> FormViewController::addSelect(std::string key, std::optional<std::string> title,
                                                                    FormView::SelectCell::Options options,
                                                                    std::int64_t value,
                                                                    FormView::SelectCell::ChangeHandler changeHandler) {
    auto cell =
        FormView::Cell::make<FormView::SelectCell>(FormView::Cell::Size::regular, std::move(key), std::move(title),
                                                   std::move(options), value, std::move(changeHandler));
    formView()->addCell(cell);
    return cell;
}

std::shared_ptr<FormView::SliderCell> FormViewController::addSlider(std::string key, std::optional<std::string> title,
                                                                    std::vector<FormValue> values,
                                                                    std::optional<std::vector<std::string>> valueLabels,
                                                                    FormValue value,
                                                                    FormView::SliderCell::ChangeHandler changeHandler) {
    auto cell =
        FormView::SliderCell::make(FormView::Cell::Size::regular, std::move(key), std::move(title), std::move(values),
                                   std::move(valueLabels), std::move(value), std::move(changeHandler));
    if (cell)
        formView()->addCell(cell);
    return cell;
}

bool FormViewController::performAction(ui::Action action, ui::Responder* sender) {
    if (action != submitWithTextFieldAction)
        return CoreScrollViewController::performAction(action, sender);
    if (auto* field = dynamic_cast<corekit::CoreTextField*>(sender))
        submit(*field);
    return true;
}

ui::Size FormViewController::preferredContentSize() {
    if (m_preferredContentSize.height != 0)
        return m_preferredContentSize;
    const double width = m_preferredContentSize.width > 0
                             ? m_preferredContentSize.width
                             : (usesNarrowPreferredWidth() ? 20 : 24) * corekit::fonts::bodyMedium()->pointSize();
    auto form = formView();
    form->layoutCells(width);
    const double height = form->contentSize().height + form->spacingTop() + (hasNavigationBar() ? kBarHeight : 0) +
                          (hasToolbar() ? kBarHeight : 0);
    form->layoutCells();
    return ui::Size(width, height);
}

bool FormViewController::sheetOk() {
    auto cell = sheetOkCell.lock();
    if (cell)
        cell->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    return cell != nullptr;
}

bool FormViewController::sheetCancel() {
    auto cell = sheetCancelCell.lock();
    if (cell)
        cell->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    return cell != nullptr;
}

bool FormViewController::handleReturnKey() {
    if (!view()->isUserInteractionEnabled())
        return false;
    auto submit = submitButton();
    if (!submit) // a sheet's default button
        submit = sheetOkCell.lock();
    if (!submit || !submit->button()->isEnabled())
        return false;
    submit->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    return true;
}

bool FormViewController::cancelOperation(ui::Responder* sender) {
    if (cancellable) {
        corekit::dismissFromPresenter(*this); // closes the panel it is in, else dismisses it from its presenter
        return true;
    }
    if (sheetCancel())
        return true;
    if (!sheetCancelCell.lock() && sheetOk()) // a sheet's only button
        return true;
    return CoreScrollViewController::cancelOperation(sender);
}

std::shared_ptr<ui::View> FormViewController::recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) {
    auto first = view()->firstKeyView();
    if (!first)
        return previous;
    if (previous)
        previous->setNextKeyView(first);
    auto current = first;
    if (auto form = loadedFormView())
        for (const auto& cell : form->cells())
            if (auto control = cell->controlView())
                if (auto key = control->firstKeyView()) {
                    current->setNextKeyView(key);
                    current = key;
                }
    if (current != first)
        current->setNextKeyView(first);
    return first;
}

void FormViewController::viewDidLoad() {
    CoreScrollViewController::viewDidLoad();
    setHasToolbar(false);
    formView()->setPullToCloseEnabled(true);
    if (hasNavigationBar())
        setHasNavigationBar(!m_compactLayout);
    std::weak_ptr<FormViewController> weak = std::dynamic_pointer_cast<FormViewController>(shared_from_this());
    platform::MainQueue::async([weak] {
        if (auto form = weak.lock())
            form->refreshSubmitButton();
    });
}

void FormViewController::viewDidAppear() {
    CoreScrollViewController::viewDidAppear();
    refreshSubmitButton();
    if (wantsFocusOnAppear) {
        focusFirstEmptyTextField();
        wantsFocusOnAppear = false;
    }
}

void FormViewController::faceDidChange() {
    CoreScrollViewController::faceDidChange();
    view()->setBackground(face()->form.background);
}

void navigateBackIfPinned(ui::ViewController& controller) {
    auto* form = dynamic_cast<FormViewController*>(&controller);
    if (!form) {
        corekit::nav::navigateBackIfPinned(controller);
        return;
    }
    auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(controller.parent());
    if (navigation && navigation->isPinned(form->id()))
        navigation->navigateBack(true, nullptr);
}

bool isNetworkUnavailable() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (!monitor)
        return false;
    return !g_network_monitor_get_network_available(monitor) ||
           g_network_monitor_get_connectivity(monitor) != G_NETWORK_CONNECTIVITY_FULL;
}

} // namespace tarvel::forms
