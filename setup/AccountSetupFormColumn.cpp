/*
 * Hosts a form as a child controller and passes the column's questions about size, bars, spacing
 * and keys on to it, so that the column presents itself with the form's own values. Bar items go
 * to the form first, and the column answers only the close and back items the form leaves. The
 * forwarding methods use m_form unchecked, so a column must be created with a form.
 */
#include "setup/AccountSetupFormColumn.h"

#include <utility>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"

namespace tarvel::setup {

std::shared_ptr<AccountSetupFormColumn>
AccountSetupFormColumn::create(std::shared_ptr<forms::FormViewController> form) {
    return std::make_shared<AccountSetupFormColumn>(std::move(form));
}

AccountSetupFormColumn::AccountSetupFormColumn(std::shared_ptr<forms::FormViewController> form)
    : m_form(std::move(form)) {
}

std::shared_ptr<forms::FormViewController>
AccountSetupFormColumn::formOf(const std::shared_ptr<ui::ViewController>& column) {
    // Gives null both for a null column and for a controller of another type, so callers can pass
    // any column.
    auto hosting = std::dynamic_pointer_cast<AccountSetupFormColumn>(column);
    return hosting ? hosting->form() : nullptr;
}

std::string AccountSetupFormColumn::id() const {
    // The column shares the form's identifier, and performActionForItem asks the navigation
    // controller about the pin under that same identifier.
    return m_form->id();
}

double AccountSetupFormColumn::width() const {
    return m_form->width();
}

double AccountSetupFormColumn::minWidth() const {
    return m_form->minWidth();
}

double AccountSetupFormColumn::maxWidth() const {
    return m_form->maxWidth();
}

std::vector<std::string> AccountSetupFormColumn::navigationBarItemIdentifiers() const {
    return m_form->navigationBarItemIdentifiers();
}

std::vector<std::string> AccountSetupFormColumn::toolbarItemIdentifiers() const {
    return m_form->toolbarItemIdentifiers();
}

bool AccountSetupFormColumn::hasNavigationBar() const {
    return m_form->hasNavigationBar();
}

bool AccountSetupFormColumn::hasToolbar() const {
    return m_form->hasToolbar();
}

double AccountSetupFormColumn::spacingTop() const {
    return m_form->spacingTop();
}

double AccountSetupFormColumn::visibleSpacingTop() const {
    return m_form->visibleSpacingTop();
}

double AccountSetupFormColumn::navigationBarSeparatorVisiblity() const {
    return m_form->navigationBarSeparatorVisiblity();
}

double AccountSetupFormColumn::navigationBarSeparatorInset() const {
    return m_form->navigationBarSeparatorInset();
}

double AccountSetupFormColumn::largeTitleLocation() const {
    return m_form->largeTitleLocation();
}

bool AccountSetupFormColumn::handleReturnKey() {
    return m_form->handleReturnKey();
}

std::shared_ptr<ui::View> AccountSetupFormColumn::recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) {
    return m_form->recalculateKeyViewLoop(std::move(previous));
}

ui::Size AccountSetupFormColumn::preferredContentSize() {
    return m_form->preferredContentSize();
}

std::shared_ptr<corekit::nav::CoreBarItem> AccountSetupFormColumn::itemWithIdentifier(const std::string& identifier) {
    // The cast is made at run time, so a form that is no bar item delegate simply yields no item.
    auto* delegate = dynamic_cast<corekit::nav::CoreBarItemDelegate*>(m_form.get());
    return delegate ? delegate->itemWithIdentifier(identifier) : nullptr;
}

bool AccountSetupFormColumn::performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) {
    if (auto* delegate = dynamic_cast<corekit::nav::CoreBarItemDelegate*>(m_form.get()))
        if (delegate->performActionForItem(item, sender))
            return true;
    // A form that looks for its navigation controller as its parent finds this column instead: its close and
    // back items are answered here, under the same pin condition.
    const auto& identifier = item.identifier();
    // The asterisk is compared literally and is no wildcard: "close.*" matches, "close.form" does
    // not.
    if (identifier != "close.*" && identifier != "navback.*")
        return false;
    // The search starts from this column, not from the form. Without a navigation controller, or
    // when the column is not pinned, the item is reported as not handled and nothing is closed.
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation || !navigation->isPinned(id()))
        return false;
    if (identifier == "close.*")
        corekit::dismissFromPresenter(*this);
    else
        navigation->navigateBack(true, nullptr);
    return true;
}

void AccountSetupFormColumn::loadView() {
    // The base class goes first because the lines below use this column's view(). The form's view
    // starts at the column's full bounds, and the mask keeps it filling them when the column is
    // resized.
    CoreSizeableViewController::loadView();
    addChild(m_form);
    auto content = m_form->view();
    content->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    content->setFrame(view()->bounds());
    view()->addSubview(content);
}

} // namespace tarvel::setup
