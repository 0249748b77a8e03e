#include "corekit/base/CoreLayer.h"

#include <algorithm>
#include <chrono>

#include "corekit/animation/DisplayLink.h"
#include "corekit/animation/DisplayLinkManager.h"

namespace tarvel::corekit {

namespace {

double eased(double t) {
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

double mix(double from, double to, double t) {
    return from + (to - from) * t;
}

// A missing colour moves as the other colour made clear, so a fill fades rather than jumps.
ui::Color::RGBA rgbaOr(const std::optional<ui::Color>& color, const std::optional<ui::Color>& other) {
    if (color)
        return color->rgba();
    ui::Color::RGBA clear = other ? other->rgba() : ui::Color::RGBA{};
    clear.alpha = 0;
    return clear;
}

ui::Color mixColor(const ui::Color::RGBA& from, const ui::Color::RGBA& to, double t) {
    return ui::Color::sRGB(mix(from.red, to.red, t), mix(from.green, to.green, t), mix(from.blue, to.blue, t),
                           mix(from.alpha, to.alpha, t));
}

} // namespace

// One value per property: where it started, where it goes; each property restarts its own clock.
struct CoreLayer::Transition {
    template <typename T> struct Track {
        using Value = T;
        T from{};
        T to{};
        platform::Clock::TimePoint start;
        bool running = false;
    };
    Track<ui::Rect> frame;
    Track<std::optional<ui::Color>> background;
    Track<std::optional<ui::Color>> border;
    Track<float> opacity;
};

std::shared_ptr<CoreLayer> CoreLayer::create() {
    return std::make_shared<CoreLayer>();
}

CoreLayer::CoreLayer() : m_transition(std::make_unique<Transition>()) {
    setCornerCurve(CornerCurve::continuous);
}

CoreLayer::~CoreLayer() {
    if (m_link)
        m_link->setTickHandler(nullptr);
}

template <typename T, typename Read, typename Write>
void CoreLayer::transition(T& track, typename T::Value target, Read read, Write write) {
    if (!animationsEnabled || !anim::DisplayLinkManager::shared().animationsEnabled()) {
        track.running = false;
        write(target);
        return;
    }
    track = {read(), std::move(target), platform::Clock::current().now(), true};
    start();
}

void CoreLayer::transitionFrame(ui::Rect target) {
    transition(
        m_transition->frame, target, [this] { return frame(); }, [this](ui::Rect r) { setFrame(r); });
}

void CoreLayer::transitionBackgroundColor(std::optional<ui::Color> target) {
    transition(
        m_transition->background, std::move(target), [this] { return backgroundColor(); },
        [this](std::optional<ui::Color> c) { setBackgroundColor(std::move(c)); });
}

void CoreLayer::transitionBorderColor(std::optional<ui::Color> target) {
    transition(
        m_transition->border, std::move(target), [this] { return borderColor(); },
        [this](std::optional<ui::Color> c) { setBorderColor(std::move(c)); });
}

void CoreLayer::transitionOpacity(float target) {
    transition(
        m_transition->opacity, target, [this] { return opacity(); }, [this](float o) { setOpacity(o); });
}

void CoreLayer::start() {
    if (m_link)
        return;
    m_link = anim::DisplayLink::create();
    std::weak_ptr<ui::Layer> weak = std::static_pointer_cast<ui::Layer>(shared_from_this());
    m_link->setTickHandler([weak](anim::DisplayLink& link) {
        const auto layer = std::static_pointer_cast<CoreLayer>(weak.lock());
        if (!layer) {
            link.setTickHandler(nullptr);
            return;
        }
        layer->step();
    });
}

void CoreLayer::step() {
    const auto now = platform::Clock::current().now();
    const auto progress = [&](const platform::Clock::TimePoint& began) {
        const double seconds = std::chrono::duration<double>(now - began).count();
        return std::clamp(seconds / transitionDuration, 0.0, 1.0);
    };
    auto& t = *m_transition;
    bool running = false;
    if (t.frame.running) {
        const double p = progress(t.frame.start);
        const double e = eased(p);
        setFrame(p >= 1 ? t.frame.to
                        : ui::Rect(mix(t.frame.from.minX(), t.frame.to.minX(), e),
                                   mix(t.frame.from.minY(), t.frame.to.minY(), e),
                                   mix(t.frame.from.width(), t.frame.to.width(), e),
                                   mix(t.frame.from.height(), t.frame.to.height(), e)));
        t.frame.running = p < 1;
        running |= t.frame.running;
    }
    const auto stepColor = [&](Transition::Track<std::optional<ui::Color>>& track, auto write) {
        if (!track.running)
            return;
        const double p = progress(track.start);
        if (p >= 1)
            write(track.to);
        else
            write(mixColor(rgbaOr(track.from, track.to), rgbaOr(track.to, track.from), eased(p)));
        track.running = p < 1;
        running |= track.running;
    };
    stepColor(t.background, [&](std::optional<ui::Color> c) { setBackgroundColor(c); });
    stepColor(t.border, [&](std::optional<ui::Color> c) { setBorderColor(c); });
    if (t.opacity.running) {
        const double p = progress(t.opacity.start);
        setOpacity(static_cast<float>(mix(t.opacity.from, t.opacity.to, eased(p))));
        t.opacity.running = p < 1;
        running |= t.opacity.running;
    }
    if (!running) {
        m_link->setTickHandler(nullptr);
        m_link.reset();
    }
}

} // namespace tarvel::corekit
