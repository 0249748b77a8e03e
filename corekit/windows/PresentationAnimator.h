#pragma once

#include <memory>

#include "corekit/windows/CoreWindow_Overlay.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit {

// Shows a presented controller on a card in an overlay over the presenting controller's window, centred or as a
// sheet over the presenting controller against a view, and takes it out again. The overlay fades in and out as a
// whole while the card slides; a presenter whose view is in no toolkit window shows nothing. Made by present and
// presentSheet; the presenter keeps it until the dismissal. Thread: main.
class PresentationAnimator final : public ui::PresentationAnimator {
public:
    PresentationAnimator(bool appearAnimated, bool isSheet, std::shared_ptr<ui::View> presentingView);

    void animatePresentation(ui::ViewController& presented, ui::ViewController& presenting) override;
    void animateDismissal(ui::ViewController& presented, ui::ViewController& presenting) override;

    const std::shared_ptr<CoreWindow::Overlay>& overlay() const { return m_overlay; }
    bool disappearAnimated = true;

private:
    bool m_appearAnimated;
    bool m_isSheet;
    std::shared_ptr<ui::View> m_presentingView;
    std::shared_ptr<CoreWindow::Overlay> m_overlay;
};

} // namespace tarvel::corekit
