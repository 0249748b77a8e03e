#pragma once

#include <memory>
#include <optional>

#include "platform/dispatch/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {

namespace anim {
class DisplayLink;
}

// The base of the toolkit's own layers, with continuous corners. Nothing in the tree animates implicitly: motion
// comes from the spring animator writing properties, or, for a layer that opts in with `animationsEnabled`, from
// the transition setters below (0.25 s, eased in and out, on a display link of the layer's own, timed by
// Clock::current()). Without the flag, or with the desktop's animations off, they set the value at once. Thread: main.
class CoreLayer : public ui::Layer {
public:
    static std::shared_ptr<CoreLayer> create();
    CoreLayer();
    ~CoreLayer() override;

    static constexpr double transitionDuration = 0.25;
    bool animationsEnabled = false;

    // A new target takes over from where the running transition has the value now.
    void transitionFrame(ui::Rect frame);
    void transitionBackgroundColor(std::optional<ui::Color> color);
    void transitionBorderColor(std::optional<ui::Color> color);
    void transitionOpacity(float opacity);
    bool isTransitioning() const { return m_link != nullptr; }

private:
    struct Transition;
    template <typename T, typename Read, typename Write>
    void transition(T& track, typename T::Value target, Read read, Write write);
    void start();
    void step();

    std::unique_ptr<Transition> m_transition;
    std::shared_ptr<anim::DisplayLink> m_link;
};

} // namespace tarvel::corekit
