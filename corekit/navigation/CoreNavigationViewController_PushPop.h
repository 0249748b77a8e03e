#pragma once

#include <memory>

#include "corekit/navigation/CoreNavigationViewController.h"

namespace tarvel::corekit::nav {

// A stack of pages: every page shares one navigation-bar segment, the strip does not rubber-band, the pages right of
// the pinned one go once a pin settles, and the arrow keys are taken without moving. Thread: main.
class CoreNavigationViewController::PushPop : public CoreNavigationViewController {
public:
    static std::shared_ptr<PushPop> create();

    IdGroups unifiedNavigationBarGroups() const override;
    using CoreNavigationViewController::moveLeft;
    using CoreNavigationViewController::moveRight;
    bool moveLeft(ui::Responder* /*sender*/) override { return true; }
    bool moveRight(ui::Responder* /*sender*/) override { return true; }
    void viewDidLoad() override;
};

// A push-pop shown modally: Escape, wherever in it, closes the panel it is in or dismisses it from its presenter
// (the base controller's Escape asks isModalCancellablePushPop). Thread: main.
class CoreNavigationViewController::ModalCancellablePushPop : public PushPop {
public:
    static std::shared_ptr<ModalCancellablePushPop> create();

    bool isModalCancellablePushPop() const override { return true; }
};

} // namespace tarvel::corekit::nav
