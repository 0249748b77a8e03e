#include "corekit/animation/CoreDisplayLink.h"

#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::corekit::anim {

std::unique_ptr<CoreDisplayLink> CoreDisplayLink::create(ui::DisplayLinkSource* source) {
    if (!source)
        return nullptr;
    return std::make_unique<CoreDisplayLink>(*source);
}

CoreDisplayLink::~CoreDisplayLink() {
    stop();
}

void CoreDisplayLink::start() {
    if (m_running)
        return;
    m_running = true;
    // The source outlives this link, which clears the callback when it stops.
    m_source.setCallback([this] {
        if (m_running && m_callback)
            m_callback();
    });
    m_source.start();
}

void CoreDisplayLink::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_source.stop();
    m_source.setCallback({});
}

int CoreDisplayLink::fps() const {
    if (m_fps > 0)
        return m_fps;
    const int fps = m_source.fps();
    if (fps < 1)
        return 60;
    m_fps = fps;
    return m_fps;
}

} // namespace tarvel::corekit::anim
