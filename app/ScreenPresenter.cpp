/*
 * Hands the setup, settings and what's-new screens to corekit::present, with the asking controller
 * as the origin. Setup and settings go through presentColumn, which wraps the column in a fresh
 * cancellable navigation; the what's-new controllers are presented as they come. No state is kept
 * between calls.
 */
#include "app/ScreenPresenter.h"

#include "app/Onboarding.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/Presentation.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "setup/AccountSetupFormColumn.h"
#include "setup/UserSetup_ServicesController.h"

namespace tarvel::app {
namespace {

void presentColumn(ui::ViewController& from, std::shared_ptr<corekit::nav::CoreSizeableViewController> column) {
    auto navigation = corekit::nav::CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setPreferredContentSize({480, 640});
    navigation->setViewControllers({std::move(column)});
    // Runs once the size and the column are set, so the navigation is laid out before it is
    // presented.
    navigation->layout();
    corekit::present(from, navigation, true);
}

} // namespace

void ScreenPresenter::presentWhatsNew(ui::ViewController& from, WhatsNew screen) {
    // Any value other than version5 gets the update screen.
    corekit::present(
        from, screen == WhatsNew::version5 ? onboarding::whatsNewController() : onboarding::whatsNewUpdateController(),
        true);
}

void ScreenPresenter::presentAccountSetup(ui::ViewController& from) {
    presentColumn(from, setup::UserSetup::ServicesController::create());
}

void ScreenPresenter::presentAccountSettings(ui::ViewController& from, const std::string& userId) {
    presentColumn(
        from, setup::AccountSetupFormColumn::create(std::make_shared<accounts::UserSettingsViewController>(userId)));
}

} // namespace tarvel::app
