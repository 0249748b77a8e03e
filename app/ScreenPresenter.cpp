#include "app/ScreenPresenter.h"

#include "app/Onboarding.h"
#include "app/PlaceholderColumn.h"
#include "corekit/navigation/CoreNavigationViewController-PushPop.h"
#include "corekit/windows/Presentation.h"

namespace tarvel::app {
namespace {

void presentEmptyPanel(ui::ViewController& from, std::string title) {
    auto navigation = corekit::nav::CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setPreferredContentSize({480, 640});
    navigation->setViewControllers({PlaceholderColumn::create(std::move(title))});
    navigation->layout();
    corekit::present(from, navigation, true);
}

} // namespace

void ScreenPresenter::presentWhatsNew(ui::ViewController& from, WhatsNew screen) {
    corekit::present(from,
                     screen == WhatsNew::version5 ? onboarding::whatsNewController()
                                                  : onboarding::whatsNewUpdateController(),
                     true);
}

void ScreenPresenter::presentAccountSetup(ui::ViewController& from) {
    presentEmptyPanel(from, "Add Account");
}

void ScreenPresenter::presentAccountSettings(ui::ViewController& from, const std::string&) {
    presentEmptyPanel(from, "Account Settings");
}

} // namespace tarvel::app
