#pragma once

#include <functional>
#include <memory>

namespace tarvel::ui {
class DisplayLinkSource;
}

namespace tarvel::corekit::anim {

// One run of the platform's refresh source: the display link manager makes a new one every time it leaves its
// paused state, so the refresh rate is looked up afresh, and stops it when nothing moves. The source already delivers
// on main and at most once per main-loop turn. Thread: main.
class CoreDisplayLink final {
public:
    using Callback = std::function<void()>;

    // Absent without a source: then nothing ticks.
    static std::unique_ptr<CoreDisplayLink> create(ui::DisplayLinkSource* source);
    explicit CoreDisplayLink(ui::DisplayLinkSource& source) : m_source(source) {}
    ~CoreDisplayLink();
    CoreDisplayLink(const CoreDisplayLink&) = delete;
    CoreDisplayLink& operator=(const CoreDisplayLink&) = delete;

    void setCallback(Callback callback) { m_callback = std::move(callback); }
    void start();
    void stop(); // also drops the source's callback, so a stopped link never calls back
    bool isRunning() const { return m_running; }

    // The source's rate, kept once known; 60 (not kept) while it answers below 1, so no reader divides by zero.
    int fps() const;

private:
    ui::DisplayLinkSource& m_source;
    Callback m_callback;
    bool m_running = false;
    mutable int m_fps = 0;
};

} // namespace tarvel::corekit::anim
