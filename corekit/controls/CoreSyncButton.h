#pragma once

#include <cstdint>
#include <memory>

#include "corekit/animation/DisplayLink.h"
#include "corekit/controls/CoreShapeButton.h"

namespace tarvel::corekit {

// The shape button of the sync icon: while selected and disabled (a sync running) it turns once a second on its own
// display link, in the spinners' shared poses (anim::SpinnerPose); when that ends it finishes the turn and comes to
// rest upright. Thread: main.
class CoreSyncButton final : public CoreShapeButton {
public:
    static std::shared_ptr<CoreSyncButton> create();
    CoreSyncButton() = default;
    ~CoreSyncButton() override;

    bool isSpinning() const { return m_link != nullptr; }
    void stopSpinning();

    void updateShape(bool animated) override;
    void updateShapeColor() override;

private:
    ui::Path stillPath() const;
    void startSpinning();
    void tick(anim::DisplayLink& link);
    double turnsSinceStart() const;

    std::shared_ptr<anim::DisplayLink> m_link;
    bool m_cancel = false;
    double m_cancelTurn = 0; // the whole turns done when the sync ended
    std::int64_t m_startPose = 0;
    std::int64_t m_pose = 0; // the one shown
};

} // namespace tarvel::corekit
