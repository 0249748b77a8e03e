#pragma once

#include <memory>

#include "corekit/animation/DisplayLink.h"
#include "corekit/base/CoreKitView.h"
#include "platform/dispatch/Clock.h"

namespace tarvel::corekit {

// The waiting indicator: twelve spokes in the face's title colour, the brightest turning once a second on the
// current clock while started. Published as a busy image named by the text it was given. Thread: main.
class CoreSpinner final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    ~CoreSpinner() override;

    void start();
    void stop();
    bool isSpinning() const { return m_link != nullptr; }
    // The spoke drawn brightest now, 0 to 11.
    int step() const { return m_step; }

    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::image; }
    std::string accessibilityName() const override; // what it shows: work under way ("Loading…")
    unsigned accessibilityStates() const override;
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    std::shared_ptr<anim::DisplayLink> m_link;
    platform::Clock::TimePoint m_start;
    int m_step = 0;
};

} // namespace tarvel::corekit
