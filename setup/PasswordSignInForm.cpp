#include "setup/PasswordSignInForm.h"

#include <algorithm>
#include <utility>

#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreWaitingView.h"
#include "corekit/forms/FormView_Cell.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "preferences/accounts/SettingsRows.h"
#include "setup/AccountSetupFormColumn.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::setup {

using platform::localizedString;
using Keys = ServiceConnectorBaseAuthController;

namespace {

constexpr std::string_view kTitleItem = "title.auth-form";

} // namespace

std::shared_ptr<PasswordSignInForm>
PasswordSignInForm::create(std::shared_ptr<ServiceConnectorBaseAuthController> signIn) {
    auto form = std::make_shared<PasswordSignInForm>(std::move(signIn));
    form->m_signIn->setForm(std::static_pointer_cast<ServiceConnectorBaseAuthController::Form>(form));
    return form;
}

PasswordSignInForm::PasswordSignInForm(std::shared_ptr<ServiceConnectorBaseAuthController> signIn)
    : m_signIn(std::move(signIn)) {
    submitButtonId = std::string(kSignInKey);
    wantsFocusOnAppear = true;
}

void PasswordSignInForm::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    buildForm();
    ui::Rect frame = view()->bounds();
    const double top = hasNavigationBar() ? corekit::nav::CoreNavigationViewController::kBarHeight : 0;
    frame.origin.y += top;
    frame.size.height = std::max(0.0, frame.size.height - top);
    m_waitingView = corekit::CoreWaitingView::create(frame);
    std::weak_ptr<ServiceConnectorBaseAuthController> weak = m_signIn;
    m_waitingView->onCancel = [weak] {
        if (auto signIn = weak.lock())
            signIn->cancelLogin();
    };
    view()->addSubview(m_waitingView);
    if (m_signIn->isLoggingIn())
        setWaiting(true);
}

void PasswordSignInForm::setWaiting(bool waiting) {
    if (!m_waitingView)
        return;
    if (!waiting) {
        m_waitingView->hide();
        return;
    }
    const auto service = m_signIn->titleItem().title;
    m_waitingView->show(platform::fillingPlaceholder(localizedString("Signing in to %@\u2026"),
                                                     service.empty() ? localizedString("the service") : service));
}

bool PasswordSignInForm::cancelOperation(ui::Responder* sender) {
    if (m_signIn->isLoggingIn()) {
        m_signIn->cancelLogin();
        return true;
    }
    return FormViewController::cancelOperation(sender);
}

void PasswordSignInForm::addField(std::string_view key, bool secure, const std::string& title, std::string value) {
    m_signIn->setFormValue(key, value);
    std::weak_ptr<ServiceConnectorBaseAuthController> weak = m_signIn;
    auto row = addTextField(std::string(key), secure, title, std::nullopt, std::move(value),
                            [weak, key = std::string(key)](forms::FormView::TextFieldCell& cell) {
                                if (auto signIn = weak.lock())
                                    signIn->setFormValue(key, cell.textField()->stringValue());
                            });
    row->setEnabled(m_signIn->shouldEnable(key));
}

void PasswordSignInForm::buildForm() {
    if (m_signIn->hasServerRow())
        addField(Keys::kServerKey, false, localizedString("Server"), m_signIn->prefilledServer());
    addField(Keys::kUsernameKey, false, m_signIn->userLabel(), m_signIn->prefilledUsername());
    addField(Keys::kPasswordKey, true, m_signIn->passwordLabel(), std::string());
    if (auto note = m_signIn->formNote()) {
        auto body = corekit::fonts::preferredFont("body");
        formView()->addCell(forms::FormView::Cell::make<forms::FormView::TextCell>(
            forms::FormView::Cell::Size::regular, std::string(kNoteKey), *note, corekit::TextAlignment::left,
            std::nullopt, false, true, body));
        addSpace("info-space", body->lineHeight());
    } else {
        addSpace("space-before-signin");
    }
    std::weak_ptr<ServiceConnectorBaseAuthController> weak = m_signIn;
    addButton(std::string(kSignInKey), localizedString("Sign in"), [weak](forms::FormView::ButtonCell&) {
        if (auto signIn = weak.lock())
            signIn->signIn();
    });
}

bool PasswordSignInForm::isValid() {
    return m_signIn->isValid();
}

bool PasswordSignInForm::isCellEnabled(const forms::FormView::Cell& cell) {
    return m_signIn->shouldEnable(cell.key());
}

// --- bar ---

std::vector<std::string> PasswordSignInForm::navigationBarItemIdentifiers() const {
    const auto navigation = corekit::nav::navigationViewController(*this);
    bool first = false;
    if (navigation && !navigation->viewControllers().empty()) {
        const auto& front = navigation->viewControllers().front();
        first = AccountSetupFormColumn::formOf(front).get() == this;
    }
    return m_signIn->navigationBarItemIdentifiers(first);
}

std::shared_ptr<corekit::nav::CoreBarItem> PasswordSignInForm::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kTitleItem)
        return nullptr;
    auto title = m_signIn->titleItem();
    auto item = accounts::makeTitleItem(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regularWithCaption,
                                        title.title, title.caption);
    // The navigation does not hand its columns' scroll views to their bar items yet; the title follows the form.
    item->setAssociatedScrollView(scrollView());
    return item;
}

bool PasswordSignInForm::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    return m_signIn->performActionForItem(item.identifier());
}

// --- the logic's side ---

void PasswordSignInForm::disable(std::string_view submitTitle) {
    FormViewController::disable(std::string(submitTitle));
}

void PasswordSignInForm::enable(bool focus) {
    FormViewController::enable(focus);
}

void PasswordSignInForm::formValueDidChange(std::string_view key, const std::string& value) {
    auto form = loadedFormView();
    if (!form)
        return;
    for (const auto& cell : form->cells()) {
        auto field = std::dynamic_pointer_cast<forms::FormView::TextFieldCell>(cell);
        if (field && field->key() == key && field->textField()->stringValue() != value)
            field->textField()->setStringValue(value);
    }
}

void PasswordSignInForm::close() {
    // Shown by the sign-in presenter (an account signing in again), it closes there; pushed by the account setup,
    // the setup's presentation closes (its panel is hidden, else it is dismissed from its presenter).
    if (auto presenter = ServiceConnectorSignInPresenter::installed())
        presenter->dismiss(*m_signIn);
    corekit::dismissFromPresenter(*this);
}

void PasswordSignInForm::navigateBackIfPinned() {
    auto navigation = corekit::nav::navigationViewController(*this);
    if (navigation && navigation->isPinned(id()))
        navigation->navigateBack(true, nullptr);
}

bool PasswordSignInForm::isPinned() const {
    auto navigation = corekit::nav::navigationViewController(*this);
    return !navigation || navigation->isPinned(id());
}

} // namespace tarvel::setup
