#include "corekit/windows/Presentation.h"

#include <algorithm>

#include <gtk/gtk.h>

#include "corekit/base/WindowRoles.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/PresentationAnimator.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::corekit {
namespace {

void presentInOverlay(ui::ViewController& presenter, std::shared_ptr<ui::ViewController> controller,
                      std::shared_ptr<PresentationAnimator> animator) {
    auto* scroll = dynamic_cast<roles::ScrollViewController*>(controller.get());
    if (!scroll)
        if (auto* navigation = dynamic_cast<roles::NavigationViewController*>(controller.get()))
            scroll = dynamic_cast<roles::ScrollViewController*>(navigation->pinnedViewController().get());
    presenter.presentViewController(std::move(controller), std::move(animator));
    if (scroll)
        scroll->animateContentAppearance();
}

} // namespace

void present(ui::ViewController& presenter, std::shared_ptr<ui::ViewController> controller, bool animated) {
    presentInOverlay(presenter, std::move(controller),
                     std::make_shared<PresentationAnimator>(animated, false, nullptr));
}

void presentSheet(ui::ViewController& presenter, std::shared_ptr<ui::ViewController> controller,
                  std::shared_ptr<ui::View> from, bool animated) {
    presentInOverlay(presenter, std::move(controller),
                     std::make_shared<PresentationAnimator>(animated, true, std::move(from)));
}

std::shared_ptr<CorePanel> presentInPanel(std::shared_ptr<ui::ViewController> controller,
                                          const std::shared_ptr<ui::Window>& host) {
    using Mask = ui::Window::StyleMask;
    const ui::Size size =
        CorePanel::contentSizeFor(*controller, host ? CorePanel::workAreaHeight(*host) : std::nullopt);
    auto panel = CorePanel::create(ui::Rect(0, 0, size.width, size.height),
                                   Mask::titled | Mask::closable | Mask::resizable | Mask::fullSizeContentView);
    panel->setContentViewController(std::move(controller));
    auto& panelHost = ui::WindowHost::of(panel);
    gtk_window_set_hide_on_close(panelHost.gtkWindow(), true); // closing by the window manager only hides it too
    if (auto* parent = host ? ui::WindowHost::find(*host) : nullptr)
        panelHost.setTransientFor(parent);
    panelHost.show();
    panel->makeKeyWindow();
    return panel;
}

void dismissFromPresenter(ui::ViewController& controller) {
    if (auto panel =
            controller.isViewLoaded() ? std::dynamic_pointer_cast<CorePanel>(controller.view()->window()) : nullptr) {
        panel->close();
        return;
    }
    // The presented controller this one belongs to: itself or the nearest parent that a presenter lists.
    for (auto c = std::static_pointer_cast<ui::ViewController>(controller.shared_from_this()); c; c = c->parent()) {
        auto presenter = c->presentingViewController();
        if (!presenter)
            continue;
        const auto& presented = presenter->presentedViewControllers();
        if (std::find(presented.begin(), presented.end(), c) != presented.end()) {
            presenter->dismissViewController(c);
            return;
        }
    }
}

} // namespace tarvel::corekit
