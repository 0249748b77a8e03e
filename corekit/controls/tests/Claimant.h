#pragma once

#include <string>
#include <vector>

#include "corekit/controls/CoreShortcut.h"

namespace tarvel::test {

// A controller claiming shortcuts: validates while it may and writes down each action it runs with its sender.
class Claimant final : public ui::Responder, public corekit::CoreShortcutValidation {
public:
    bool validateShortcut(corekit::CoreShortcut& /*shortcut*/) override { return validates; }
    bool performAction(ui::Action action, ui::Responder* sender) override {
        ran.push_back(std::string(action.name()));
        senders.push_back(sender);
        return true;
    }
    bool validates = true;
    std::vector<std::string> ran;
    std::vector<ui::Responder*> senders;
};

} // namespace tarvel::test
