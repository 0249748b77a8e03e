#pragma once

#include <memory>
#include <string>

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::lists {

// The screens the accounts column opens over itself but does not own: the what's-new screens (built by the shell,
// above the lists), the account setup and an account's settings. The program installs one at launch; tests hand
// their own to the column. Thread: main.
class SetupPresenter {
public:
    enum class WhatsNew { version5, update };

    virtual ~SetupPresenter() = default;

    // Modally from the controller, animated. A what's-new screen, once gone, asks the accounts column to offer the
    // account setup.
    virtual void presentWhatsNew(ui::ViewController& from, WhatsNew screen) = 0;
    virtual void presentAccountSetup(ui::ViewController& from) = 0;
    virtual void presentAccountSettings(ui::ViewController& from, const std::string& userId) = 0;

    // The program's presenter; none until the launch installs it.
    static std::shared_ptr<SetupPresenter> shared();
    static void setShared(std::shared_ptr<SetupPresenter> presenter);
};

} // namespace tarvel::lists
