/*
 * Asks for the application keys a service still lacks and stores them. create() looks up the
 * service's registration, the constructor keeps the fields without a value, and viewDidLoad()
 * builds one text row for each of them. Rows are keyed by the field's setting, and typed() reads
 * them back by that key for both isValid() and save(). Once the last value is stored, save() calls
 * the callback given at creation.
 */
#include "preferences/accounts/ServiceKeysForm.h"

#include <utility>

#include "corekit/base/Fonts.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormView_Cell.h"
#include "platform/foundation/Localization.h"
#include "preferences/accounts/SettingsRows.h"

namespace tarvel::accounts {

using platform::localizedString;

namespace {

constexpr const char* kTitleIdentifier = "title.service-keys";

} // namespace

// Callers must check for null, which is the answer when the service has no registration.
std::shared_ptr<ServiceKeysForm> ServiceKeysForm::create(std::string_view serviceId, std::function<void()> stored) {
    auto registration = ServiceClientKeys::registration(serviceId);
    if (!registration)
        return nullptr;
    return std::make_shared<ServiceKeysForm>(std::move(*registration), std::move(stored));
}

// The fields to ask for are settled once, here: with two registered fields of which one already
// has a value, the form shows a single row, and later changes to the stored keys do not alter it.
ServiceKeysForm::ServiceKeysForm(ServiceClientKeys::Registration registration, std::function<void()> stored)
    : m_registration(std::move(registration)), m_stored(std::move(stored)) {
    // Only what is missing: a deployment's configured key is not asked for again.
    for (const auto& field : m_registration.fields)
        if (ServiceClientKeys::value(field).empty())
            m_fields.push_back(field);
    // Has to equal the key of the button that viewDidLoad() adds.
    submitButtonId = std::string(kContinueKey);
    wantsFocusOnAppear = true;
}

void ServiceKeysForm::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    auto body = corekit::fonts::preferredFont("body");
    formView()->addCell(forms::FormView::Cell::make<forms::FormView::TextCell>(
        forms::FormView::Cell::Size::regular, std::string(kExplanationKey), m_registration.explanation,
        corekit::TextAlignment::left, std::nullopt, false, true, body));
    addSpace("explanation-space", body->lineHeight());
    for (const auto& field : m_fields)
        addTextField(std::string(field.setting), field.secret, field.label, std::nullopt, std::string(),
                     [](forms::FormView::TextFieldCell&) {});
    addSpace("space-before-continue");
    // The button's handler holds the form weakly; a strong pointer would let the form's own button
    // keep it alive.
    std::weak_ptr<ServiceKeysForm> weak = std::static_pointer_cast<ServiceKeysForm>(shared_from_this());
    addButton(std::string(kContinueKey), localizedString("Continue"), [weak](forms::FormView::ButtonCell&) {
        if (auto self = weak.lock())
            self->save();
    });
}

// A missing row and a value that is not text both read as an empty string, which isValid() then
// counts as blank.
std::string ServiceKeysForm::typed(std::string_view setting) const {
    const auto values = this->values();
    const auto found = values.find(std::string(setting));
    if (found == values.end())
        return {};
    const auto* text = std::get_if<std::string>(&found->second);
    return text ? *text : std::string();
}

// Text made only of spaces, tabs or line breaks counts as blank, so "  " fails. With no fields to
// fill in the form is valid.
bool ServiceKeysForm::isValid() {
    for (const auto& field : m_fields)
        if (typed(field.setting).find_first_not_of(" \t\r\n") == std::string::npos)
            return false;
    return true;
}

void ServiceKeysForm::save() {
    // Stops at the first value that cannot be stored. Those before it stay stored, and since
    // m_fields is unchanged, pressing Continue again stores them once more.
    for (const auto& field : m_fields) {
        // The typed text goes nowhere but the store: not to the log, not into the alert.
        if (auto stored = ServiceClientKeys::store(field, typed(field.setting)); !stored) {
            forms::CoreAlert::show(
                std::nullopt,
                platform::fillingPlaceholder(localizedString("Couldn't Keep the %@ Keys"), m_registration.serviceName),
                stored.error().message, localizedString("OK"), std::nullopt, [](bool) {});
            return;
        }
    }
    if (m_stored)
        m_stored();
}

// --- bar ---

std::vector<std::string> ServiceKeysForm::navigationBarItemIdentifiers() const {
    return {leadingCloseOrBackItem(*this), kTitleIdentifier, "dummy.service-keys"};
}

std::shared_ptr<corekit::nav::CoreBarItem> ServiceKeysForm::itemWithIdentifier(const std::string& identifier) {
    // Only the title is built here; the other identifiers in the bar's list get null.
    if (identifier != kTitleIdentifier)
        return nullptr;
    auto item = makeTitleItem(
        identifier, corekit::nav::CoreBarItem::Title::SizeMode::regular,
        platform::fillingPlaceholder(localizedString("Your %@ Application"), m_registration.serviceName), std::nullopt);
    item->setAssociatedScrollView(scrollView());
    return item;
}

bool ServiceKeysForm::performActionForItem(corekit::nav::CoreBarItem& item, const std::any& /*sender*/) {
    return performCloseOrBack(*this, id(), item.identifier());
}

} // namespace tarvel::accounts
