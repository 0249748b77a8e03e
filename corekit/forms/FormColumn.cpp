/*
 * Lets a form stand in a navigation column by passing nearly every override straight to the held
 * form, so the form's answer is the column's answer. The exception is the width, which the column
 * keeps itself. The parent link made in create() ties the two together: holding() follows it back
 * from a form to its column, and viewDidLoad() later puts the form's view inside the column's.
 */
#include "corekit/forms/FormColumn.h"

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"

namespace tarvel::forms {

// The constructor only stores the form, so a column made without this function lacks the parent
// link and holding() would not find it.
std::shared_ptr<FormColumn> FormColumn::create(std::shared_ptr<FormViewController> form) {
    auto column = std::make_shared<FormColumn>(std::move(form));
    // A child from the start: the form asks its parent where it stands before any view loads.
    column->addChild(column->m_form);
    return column;
}

FormColumn::FormColumn(std::shared_ptr<FormViewController> form) : m_form(std::move(form)) {
}

// Null when the form has no parent, and also when its parent is some other kind of controller,
// since the cast checks the actual type.
std::shared_ptr<FormColumn> FormColumn::holding(const FormViewController& form) {
    return std::dynamic_pointer_cast<FormColumn>(form.parent());
}

std::string FormColumn::id() const {
    return m_form->id();
}

double FormColumn::minWidth() const {
    return m_form->minWidth();
}

double FormColumn::maxWidth() const {
    return m_form->maxWidth();
}

std::vector<std::string> FormColumn::navigationBarItemIdentifiers() const {
    return m_form->navigationBarItemIdentifiers();
}

std::vector<std::string> FormColumn::toolbarItemIdentifiers() const {
    return m_form->toolbarItemIdentifiers();
}

bool FormColumn::hasNavigationBar() const {
    return m_form->hasNavigationBar();
}

bool FormColumn::hasToolbar() const {
    return m_form->hasToolbar();
}

// The base class and the form both receive the same shared controller; dropping either call would
// leave that side with its previous one.
void FormColumn::setNavigationBarController(const std::shared_ptr<corekit::roles::BarController>& controller) {
    CoreSizeableViewController::setNavigationBarController(controller);
    m_form->setNavigationBarController(controller);
}

void FormColumn::setToolbarController(const std::shared_ptr<corekit::roles::BarController>& controller) {
    CoreSizeableViewController::setToolbarController(controller);
    m_form->setToolbarController(controller);
}

// The form need not implement the bar item delegate, so that is checked at run time; a form
// without it yields no item.
std::shared_ptr<corekit::nav::CoreBarItem> FormColumn::itemWithIdentifier(const std::string& identifier) {
    auto* delegate = dynamic_cast<corekit::nav::CoreBarItemDelegate*>(m_form.get());
    return delegate ? delegate->itemWithIdentifier(identifier) : nullptr;
}

// False can mean that the form is no bar item delegate or that its delegate declined the action.
bool FormColumn::performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) {
    auto* delegate = dynamic_cast<corekit::nav::CoreBarItemDelegate*>(m_form.get());
    return delegate && delegate->performActionForItem(item, sender);
}

// The column keeps no copy of this size: getter and setter both reach the form, so a value set on
// either is seen through both.
ui::Size FormColumn::preferredContentSize() {
    return m_form->preferredContentSize();
}

void FormColumn::setPreferredContentSize(ui::Size size) {
    m_form->setPreferredContentSize(size);
}

double FormColumn::spacingTop() const {
    return m_form->spacingTop();
}

double FormColumn::visibleSpacingTop() const {
    return m_form->visibleSpacingTop();
}

double FormColumn::largeTitleLocation() const {
    return m_form->largeTitleLocation();
}

double FormColumn::navigationBarSeparatorVisiblity() const {
    return m_form->navigationBarSeparatorVisiblity();
}

double FormColumn::navigationBarSeparatorInset() const {
    return m_form->navigationBarSeparatorInset();
}

void FormColumn::didBecomeVisible() {
    m_form->didBecomeVisible();
}

// The form is only notified: the answer is false whatever it does, and the arguments are ignored.
bool FormColumn::navigationControllerWillPin(corekit::nav::CoreNavigationViewController&,
                                             const std::shared_ptr<CoreSizeableViewController>&, const Group&) {
    m_form->columnWillPin();
    return false;
}

void FormColumn::didBecomeHidden() {
    m_form->didBecomeHidden();
}

bool FormColumn::handleReturnKey() {
    return m_form->handleReturnKey();
}

std::shared_ptr<ui::View> FormColumn::recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) {
    return m_form->recalculateKeyViewLoop(std::move(previous));
}

void FormColumn::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    const auto& own = view();
    const auto& content = m_form->view();
    // The frame comes first because the autoresizing mask only carries later size changes over to
    // the content. Bounds are used, not the frame, as the content is placed in the column view's
    // own coordinates.
    content->setFrame(own->bounds());
    content->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    own->addSubview(content);
}

} // namespace tarvel::forms
