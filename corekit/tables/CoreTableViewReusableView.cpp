/*
 * Tells a recycled view when its pinning changes and resets its look before it is used again.
 */
#include "corekit/tables/CoreTableViewReusableView.h"

#include "corekit/base/ImageDrawing.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {

CoreTableViewReusableView::CoreTableViewReusableView(std::optional<std::string> reuseIdentifier)
    : CoreBackgroundView(defaultViewFrame()), m_reuseIdentifier(std::move(reuseIdentifier)) {
}

void CoreTableViewReusableView::setPinned(bool pinned) {
    if (pinned == m_isPinned)
        return;
    // Stored before the hooks run, so they read the new state.
    m_isPinned = pinned;
    if (pinned)
        didPin();
    else
        didUnpin();
}

void CoreTableViewReusableView::prepareForReuse() {
    setHidden(false);
    setAlpha(1);
    if (const auto& l = layer()) {
        l->setZPosition(-1);
        setFrame(l->frame());
    }
    // Goes through the setter, so a view that was still pinned gets its didUnpin.
    setPinned(false);
}

} // namespace tarvel::corekit::tables
