#include "corekit/base/ResponderChain.h"

#include "platform/ui/Responder.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit {

std::shared_ptr<ui::ViewController> viewController(const ui::Responder& responder) {
    if (auto self = responder.weak_from_this().lock()) {
        if (auto controller =
                std::dynamic_pointer_cast<ui::ViewController>(std::const_pointer_cast<ui::Responder>(self)))
            return controller;
    }
    for (auto next = responder.nextResponder(); next; next = next->nextResponder()) {
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(next))
            return controller;
    }
    return nullptr;
}

} // namespace tarvel::corekit
