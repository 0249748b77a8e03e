#pragma once

#include <string>

#include "appcore/SetupPresenter.h"

namespace tarvel::app {

// How the program opens the screens the accounts column asks for, each modally over the column: the what's-new
// screens, the account setup list, and an account's settings page in a column of its own. Thread: main.
class ScreenPresenter final : public lists::SetupPresenter {
public:
    void presentWhatsNew(ui::ViewController& from, WhatsNew screen) override;
    void presentAccountSetup(ui::ViewController& from) override;
    void presentAccountSettings(ui::ViewController& from, const std::string& userId) override;
};

} // namespace tarvel::app
