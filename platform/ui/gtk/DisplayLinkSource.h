#pragma once

#include <memory>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/ui/DisplayLinkSource.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::ui {

// Follows the host widgets: while one is mapped, frames come from the frame clock of the one mapped last (its tick
// callback, so a frame's updates land before that frame is painted); while none is, from Clock::current() every
// 1/fps s, so animations still complete and their completion handlers run behind a hidden window. Never more than one
// callback per main-loop turn, also in the turn that switches between the two. Thread: main.
class FrameClockDisplayLinkSource final : public DisplayLinkSource {
public:
    FrameClockDisplayLinkSource();
    ~FrameClockDisplayLinkSource() override;
    FrameClockDisplayLinkSource(const FrameClockDisplayLinkSource&) = delete;
    FrameClockDisplayLinkSource& operator=(const FrameClockDisplayLinkSource&) = delete;

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    // The refresh rate of the monitor showing the host in use; 60 while none is mapped.
    int fps() const override;

    // Watches a host's map and unmap until the widget is destroyed; the host calls it once, when made.
    void track(GtkWidget* host);
    bool usesFrameClock() const { return m_tickHost != nullptr; }

private:
    struct Signals; // the GTK callbacks, in the .cpp

    void mapped(GtkWidget* host);
    void unmapped(GtkWidget* host);
    void forget(GtkWidget* host);
    void update();        // picks the frame clock or the timer for the running state and the mapped hosts
    void scheduleTimer(); // one timer step, for the current generation
    void frame();         // the one per-turn callback, from either path

    std::vector<GtkWidget*> m_mapped; // in map order; weak: each entry leaves on unmap or destruction
    std::vector<GtkWidget*> m_tracked;
    GtkWidget* m_tickHost = nullptr; // the host whose tick callback is installed
    unsigned m_tickId = 0;
    std::shared_ptr<unsigned> m_timerGeneration = std::make_shared<unsigned>(0); // older timer steps do nothing
    bool m_timerRunning = false;
    bool m_running = false;
    bool m_firedThisTurn = false; // cleared by a high-priority idle in the next turn
    int m_fps = 60;               // of the monitor last used
};

} // namespace tarvel::ui
