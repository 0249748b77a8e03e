#include "corekit/windows/PresentationAnimator.h"

#include "corekit/animation/AnimatableViewAnimator.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {
namespace {

constexpr double kFadeStiffness = 500;

std::shared_ptr<ui::ViewController> sharedController(ui::ViewController& controller) {
    return std::static_pointer_cast<ui::ViewController>(controller.shared_from_this());
}

} // namespace

PresentationAnimator::PresentationAnimator(bool appearAnimated, bool isSheet, std::shared_ptr<ui::View> presentingView)
    : m_appearAnimated(appearAnimated), m_isSheet(isSheet), m_presentingView(std::move(presentingView)) {
}

void PresentationAnimator::animatePresentation(ui::ViewController& presented, ui::ViewController& presenting) {
    auto window = std::dynamic_pointer_cast<CoreWindow>(presenting.view()->window());
    if (!window)
        return;
    window->setOverlaying(window->overlaying() + 1);
    auto overlay = CoreWindow::Overlay::create(window);
    {
        anim::AnimatableViewAnimator fade(overlay);
        fade.stiffness = kFadeStiffness;
        fade.setAlpha(1);
    }
    m_overlay = overlay;
    overlay->show(sharedController(presented),
                  m_appearAnimated ? CoreWindow::Overlay::Transition::fromBottom
                                   : CoreWindow::Overlay::Transition::none,
                  m_isSheet ? sharedController(presenting) : nullptr, m_presentingView);
}

void PresentationAnimator::animateDismissal(ui::ViewController& /*presented*/, ui::ViewController& /*presenting*/) {
    if (!m_overlay)
        return;
    const bool slides = disappearAnimated && m_appearAnimated;
    m_overlay->hide(slides ? CoreWindow::Overlay::Transition::fromBottom : CoreWindow::Overlay::Transition::none);
    if (auto host = std::dynamic_pointer_cast<CoreWindow>(m_overlay->parentWindow()))
        host->removeOverlay(m_overlay);
}

} // namespace tarvel::corekit
