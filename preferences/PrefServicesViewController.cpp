/*
 * Builds one sign-in row per service and routes its press: openService looks the account up, then
 * either pushes that account's settings page or hands over to signIn. signIn deals with the client
 * keys first, then asks the connector for a screen and shows it in a pushed column or through the
 * presenter. The choice between the two travels with the completion callback, since
 * signInDidFinish ends each in its own way. Callbacks hold the pane weakly and must cope with its
 * being gone.
 */
#include "preferences/PrefServicesViewController.h"

#include <algorithm>
#include <utility>

#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/Localization.h"
#include "preferences/accounts/ServiceKeysForm.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::prefs {
namespace {

using forms::FormView;

// A function-local static is built on first use, so a caller that sets the maker during start-up
// cannot come before its construction. It stays empty until setSignInColumn() stores one, and
// signIn() takes the empty state as "use the presenter".
PrefServicesViewController::SignInColumn& signInColumn() {
    static PrefServicesViewController::SignInColumn maker;
    return maker;
}

// Null if the form sits in no column, and also if the column's parent is another kind of
// controller, so callers test the result before they push or go back.
std::shared_ptr<corekit::nav::CoreNavigationViewController> navigationOf(const forms::FormViewController& form) {
    const auto column = forms::FormColumn::holding(form);
    return column ? std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(column->parent()) : nullptr;
}

void setTitle(FormView::MultiButtonCell& row, const std::string& title) {
    row.button()->setTitle(title, 0);
    row.button()->setNeedsDisplay();
}

} // namespace

void PrefServicesViewController::setSignInColumn(SignInColumn maker) {
    signInColumn() = std::move(maker);
}

PrefServicesViewController::PrefServicesViewController()
    : PrefPaneViewController("services", platform::localizable("Services")) {
}

// shared_from_this() needs a shared_ptr that already owns the pane, so this cannot be called from
// the constructor.
std::weak_ptr<PrefServicesViewController> PrefServicesViewController::weakSelf() {
    return std::static_pointer_cast<PrefServicesViewController>(shared_from_this());
}

std::shared_ptr<FormView::MultiButtonCell>
PrefServicesViewController::addServiceRow(std::string key, const std::string& typeName,
                                          std::shared_ptr<User> (*account)()) {
    // The pane keeps the row in a member and the row keeps this handler, so a strong capture would
    // be a cycle that never frees either.
    std::weak_ptr<PrefServicesViewController> weak = weakSelf();
    auto row = FormView::Cell::make<FormView::MultiButtonCell>(
        FormView::Cell::Size::regular, std::move(key), platform::localizedString("Sign in…"), std::nullopt,
        std::nullopt, [weak, typeName, account](FormView::MultiButtonCell&) {
            if (auto self = weak.lock())
                self->openService(typeName, account);
        });
    row->button()->decoration = corekit::CoreMultiButton::Decoration::arrow;
    row->button()->setNeedsDisplay();
    row->button()->style = corekit::CoreMultiButton::Style::cell;
    row->button()->setNeedsDisplay();
    formView()->addCell(row);
    return row;
}

void PrefServicesViewController::addRows() {
    const auto text = [this](std::string key, const std::string& value) {
        formView()->addCell(FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, std::move(key),
                                                                     value, corekit::TextAlignment::left, std::nullopt,
                                                                     false, false));
    };
    // Service names are shown as written in every language.
    text("reddit-header", "Reddit");
    m_reddit = addServiceRow("reddit", "ServiceReddit", &User::Accounts::redditAccount);
    addSpace("twitter-space", 16);
    text("twitter-header", "Twitter");
    m_twitter = addServiceRow("twitter", "ServiceTwitter", &User::Accounts::twitterAccount);
    // Both rows start out as "Sign in…", so this first read puts in the names of accounts that
    // already exist. It has to follow the two assignments, because a row that is still null is
    // skipped.
    updateAccountRows();
}

void PrefServicesViewController::updateAccountRows() {
    // Null until addRows() has run, so an earlier call from columnWillPin() passes over the row.
    if (m_reddit) {
        const auto user = User::Accounts::redditAccount();
        // A user name "ann" reads "u/ann" here and "@ann" in the Twitter row.
        setTitle(*m_reddit, user ? "u/" + user->username() : platform::localizedString("Sign in…"));
    }
    if (m_twitter) {
        const auto user = User::Accounts::twitterAccount();
        setTitle(*m_twitter, user ? "@" + user->username() : platform::localizedString("Sign in…"));
    }
}

void PrefServicesViewController::openService(const std::string& typeName, std::shared_ptr<User> (*account)()) {
    // Asked at the press and not taken from the row's title, so an account added or removed since
    // the rows were last read still leads to the right page.
    const auto user = account();
    if (!user) {
        signIn(typeName);
        return;
    }
    auto page = std::make_shared<accounts::UserSettingsViewController>(user->id());
    page->forceBackButton = true;
    if (const auto navigation = navigationOf(*this))
        navigation->push(forms::FormColumn::create(std::move(page)), true);
}

void PrefServicesViewController::signIn(const std::string& typeName) {
    // Without the application's keys the service refuses every sign-in: the person brings their own first.
    const auto serviceId = typeName.substr(std::min(typeName.size(), std::string_view("Service").size()));
    if (ServiceClientKeys::needsRegistration(serviceId)) {
        // Without a navigation controller, or if no keys form can be made, control falls through
        // to the advice and the sign-in below.
        if (const auto navigation = navigationOf(*this)) {
            std::weak_ptr<PrefServicesViewController> weak = weakSelf();
            auto keys = accounts::ServiceKeysForm::create(serviceId, [weak, typeName] {
                const auto self = weak.lock();
                const auto shown = self ? navigationOf(*self) : nullptr;
                if (!shown)
                    return;
                // Back to the pane at once (an unanimated pin has no completion), whose sign-in then takes the
                // keys' place.
                shown->navigateBack(false, nullptr);
                // `self` is a strong pointer, so the pane lives through this call even though the
                // keys page has just been taken away. The whole method runs again, so the need for
                // keys is tested afresh.
                self->signIn(typeName);
            });
            if (keys) {
                navigation->push(forms::FormColumn::create(std::move(keys)), true);
                return;
            }
        }
    }
    if (const auto advice = ServiceClientKeys::missingKeysAdvice(serviceId)) {
        ServiceConnectorSignInPresenter::queueAlert({.message = platform::localizedString("Sign-In Failed"),
                                                     .info = *advice,
                                                     .ok = platform::localizedString("OK")});
        return;
    }
    std::weak_ptr<PrefServicesViewController> weak = weakSelf();
    // Read once and captured, so the callback judges by how this screen was shown even if
    // setSignInColumn() is called while it is up.
    const bool pushes = signInColumn() != nullptr;
    auto screen = ServiceConnector::makeRegisteredAuthController(
        std::string("Tarvel.") + typeName + "AuthController", std::nullopt,
        [weak, pushes](bool success, std::optional<std::string> userId, std::optional<Error>) {
            const auto self = weak.lock();
            // With the pane gone nobody can navigate back, so only the answer is left: a presented
            // screen is still told to close, a pushed one is not.
            return self ? self->signInDidFinish(success, userId, pushes) : !pushes;
        });
    if (!screen) {
        ServiceConnectorSignInPresenter::queueAlert(
            {.message = platform::localizedString("Sign-In Failed"),
             .info = platform::localizedString("This build of Tarvel cannot sign in to the service."),
             .ok = platform::localizedString("OK")});
        return;
    }
    if (pushes) {
        const auto navigation = navigationOf(*this);
        auto column = signInColumn()(screen);
        if (navigation && column)
            navigation->push(std::move(column), true);
        return;
    }
    // A screen that is no column goes over the window, as every other sign-in does.
    if (const auto presenter = ServiceConnectorSignInPresenter::installed())
        presenter->present(std::move(screen));
}

bool PrefServicesViewController::signInDidFinish(bool success, const std::optional<std::string>& /*userId*/,
                                                 bool pushed) {
    // A failed sign-in leaves its screen up to show why.
    if (!success)
        return false;
    if (!pushed) {
        // No column to come back from, so no pin reads the rows again.
        updateAccountRows();
        return true;
    }
    // Each read opens the newest committed state, so the written account is seen when the pane is pinned again.
    if (const auto navigation = navigationOf(*this))
        navigation->navigateBack(true, nullptr);
    // The column is removed by navigateBack() above, so the screen must not close itself as well.
    return false;
}

} // namespace tarvel::prefs
