#pragma once

#include <functional>

namespace tarvel::ui {

// Frames per second from a monitor's refresh rate in millihertz, truncated (59940 gives 59); 60 when the rate is
// unknown (0 or less) or below one frame a second.
int fpsFromRefreshRate(int millihertz);

// Where display refreshes come from: start, stop and one callback per frame on main. The toolkit's display link
// manager runs exactly one of these and only while something moves. Thread: main.
class DisplayLinkSource {
public:
    using Callback = std::function<void()>;

    virtual ~DisplayLinkSource() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual int fps() const = 0;

    // Called once per frame while running; replacing it while running takes effect at the next frame.
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    // The process's source: the frame clock of the most recently mapped host widget, a timer when none is mapped.
    // Defined by the GTK host (tarvel_ui_gtk), so headless code takes a source as a reference instead of calling this.
    static DisplayLinkSource& shared();

protected:
    void fire() {
        if (m_callback)
            m_callback();
    }

private:
    Callback m_callback;
};

// Frames only when a test says so: tick() runs the callback once when started. Thread: main.
class ManualDisplayLinkSource final : public DisplayLinkSource {
public:
    explicit ManualDisplayLinkSource(int fps = 60) : m_fps(fps) {}
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    int fps() const override { return m_fps; }
    void setFps(int fps) { m_fps = fps; }
    void tick() {
        if (m_running)
            fire();
    }

private:
    int m_fps;
    bool m_running = false;
};

} // namespace tarvel::ui
