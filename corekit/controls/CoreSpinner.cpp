#include "corekit/controls/CoreSpinner.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "corekit/base/CoreFace.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit {

CoreSpinner::~CoreSpinner() {
    stop();
}

void CoreSpinner::start() {
    if (m_link)
        return;
    m_link = anim::DisplayLink::create();
    m_start = platform::Clock::current().now();
    std::weak_ptr<CoreSpinner> weak = std::static_pointer_cast<CoreSpinner>(shared_from_this());
    m_link->setTickHandler([weak](anim::DisplayLink&) {
        if (auto self = weak.lock()) {
            const std::chrono::duration<double> elapsed = platform::Clock::current().now() - self->m_start;
            const int step = static_cast<int>(std::fmod(elapsed.count(), 1.0) * 12);
            if (step != self->m_step) {
                self->m_step = step;
                self->setNeedsDisplay();
            }
        }
    });
}

void CoreSpinner::stop() {
    if (auto link = std::exchange(m_link, nullptr))
        link->setTickHandler(nullptr);
}

std::string CoreSpinner::accessibilityName() const {
    return platform::localizedString("Loading…");
}

unsigned CoreSpinner::accessibilityStates() const {
    return isSpinning() ? ui::AccessibilityState::busy : 0;
}

void CoreSpinner::draw(ui::GraphicsContext& context, ui::Rect) {
    const auto face = CoreFace::current();
    const ui::Color colour = face ? face->title : ui::Color::black();
    const ui::Rect box = bounds();
    const double radius = box.width() / 2;
    const ui::Point centre{box.midX(), box.midY()};
    context.setLineWidth(radius * 0.16);
    context.setLineCap(ui::GraphicsContext::LineCap::round);
    for (int spoke = 0; spoke < 12; ++spoke) {
        const double angle = spoke * std::numbers::pi / 6 - std::numbers::pi / 2;
        const int age = (m_step - spoke + 12) % 12;
        ui::Path path;
        path.moveTo({centre.x + std::cos(angle) * radius * 0.45, centre.y + std::sin(angle) * radius * 0.45});
        path.lineTo({centre.x + std::cos(angle) * radius * 0.9, centre.y + std::sin(angle) * radius * 0.9});
        context.setStrokeColor(colour.withAlpha(1.0 - age / 14.0));
        context.strokePath(path);
    }
}

} // namespace tarvel::corekit
