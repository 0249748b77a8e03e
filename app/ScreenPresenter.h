#pragma once

#include <string>

#include "lists/SetupPresenter.h"

namespace tarvel::app {

// How the program opens the screens the accounts column asks for: the what's-new screens, modally over the column.
// TODO(setup): the account setup and the account settings are empty modal panels with their titles until those
// screens exist. Thread: main.
class ScreenPresenter final : public lists::SetupPresenter {
public:
    void presentWhatsNew(ui::ViewController& from, WhatsNew screen) override;
    void presentAccountSetup(ui::ViewController& from) override;
    void presentAccountSettings(ui::ViewController& from, const std::string& userId) override;
};

} // namespace tarvel::app
