#include "platform/ui/gtk/DisplayLinkSource.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace tarvel::ui {

DisplayLinkSource& DisplayLinkSource::shared() {
    static auto* source = new FrameClockDisplayLinkSource(); // lives as long as the process: hosts keep pointers
    return *source;
}

struct FrameClockDisplayLinkSource::Signals {
    static void onMap(GtkWidget* widget, gpointer self) {
        static_cast<FrameClockDisplayLinkSource*>(self)->mapped(widget);
    }
    static void onUnmap(GtkWidget* widget, gpointer self) {
        static_cast<FrameClockDisplayLinkSource*>(self)->unmapped(widget);
    }
    static void onDestroyed(gpointer self, GObject* gone) {
        static_cast<FrameClockDisplayLinkSource*>(self)->forget(GTK_WIDGET(gone));
    }
    static gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer self) {
        static_cast<FrameClockDisplayLinkSource*>(self)->frame();
        return G_SOURCE_CONTINUE;
    }
    static gboolean onTurnEnded(gpointer self) {
        static_cast<FrameClockDisplayLinkSource*>(self)->m_firedThisTurn = false;
        return G_SOURCE_REMOVE;
    }
};

FrameClockDisplayLinkSource::FrameClockDisplayLinkSource() = default;

FrameClockDisplayLinkSource::~FrameClockDisplayLinkSource() {
    stop();
    for (GtkWidget* host : m_tracked) {
        g_signal_handlers_disconnect_by_data(host, this);
        g_object_weak_unref(G_OBJECT(host), Signals::onDestroyed, this);
    }
    g_idle_remove_by_data(this);
}

void FrameClockDisplayLinkSource::start() {
    if (m_running)
        return;
    m_running = true;
    update();
}

void FrameClockDisplayLinkSource::stop() {
    if (!m_running)
        return;
    m_running = false;
    update();
}

int FrameClockDisplayLinkSource::fps() const {
    GtkWidget* host = m_tickHost ? m_tickHost : (m_mapped.empty() ? nullptr : m_mapped.back());
    if (!host)
        return m_fps;
    GtkNative* native = gtk_widget_get_native(host);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface)
        return m_fps;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gtk_widget_get_display(host), surface);
    if (!monitor)
        return m_fps;
    return fpsFromRefreshRate(gdk_monitor_get_refresh_rate(monitor));
}

void FrameClockDisplayLinkSource::track(GtkWidget* host) {
    if (std::find(m_tracked.begin(), m_tracked.end(), host) != m_tracked.end())
        return;
    m_tracked.push_back(host);
    g_signal_connect(host, "map", G_CALLBACK(Signals::onMap), this);
    g_signal_connect(host, "unmap", G_CALLBACK(Signals::onUnmap), this);
    g_object_weak_ref(G_OBJECT(host), Signals::onDestroyed, this);
    if (gtk_widget_get_mapped(host))
        mapped(host);
}

void FrameClockDisplayLinkSource::mapped(GtkWidget* host) {
    std::erase(m_mapped, host);
    m_mapped.push_back(host);
    update();
}

void FrameClockDisplayLinkSource::unmapped(GtkWidget* host) {
    std::erase(m_mapped, host);
    update();
}

void FrameClockDisplayLinkSource::forget(GtkWidget* host) {
    // The widget is being finalised: its tick callback went with it, so only our records change.
    if (m_tickHost == host) {
        m_tickHost = nullptr;
        m_tickId = 0;
    }
    std::erase(m_mapped, host);
    std::erase(m_tracked, host);
    update();
}

void FrameClockDisplayLinkSource::update() {
    GtkWidget* wanted = m_running && !m_mapped.empty() ? m_mapped.back() : nullptr;
    if (m_tickHost != wanted) {
        if (m_tickHost) {
            m_fps = fps();
            gtk_widget_remove_tick_callback(m_tickHost, m_tickId);
        }
        m_tickHost = wanted;
        m_tickId = wanted ? gtk_widget_add_tick_callback(wanted, Signals::onTick, this, nullptr) : 0;
        if (wanted)
            m_fps = fps();
    }
    const bool timer = m_running && !wanted;
    if (timer == m_timerRunning)
        return;
    m_timerRunning = timer;
    ++*m_timerGeneration;
    if (timer)
        scheduleTimer();
}

void FrameClockDisplayLinkSource::scheduleTimer() {
    // The clock may outlive this source (a test's ManualClock): a step holds the generation weakly, not the source.
    std::weak_ptr<unsigned> weak = m_timerGeneration;
    const unsigned generation = *m_timerGeneration;
    platform::Clock::current().schedule(platform::Clock::seconds(1.0 / m_fps), [this, weak, generation] {
        auto current = weak.lock();
        if (!current || *current != generation)
            return;
        frame();
        if (*current == generation) // the callback may have stopped the source or mapped a host
            scheduleTimer();
    });
}

void FrameClockDisplayLinkSource::frame() {
    if (!m_running || m_firedThisTurn)
        return;
    m_firedThisTurn = true;
    g_idle_add_full(G_PRIORITY_HIGH, Signals::onTurnEnded, this, nullptr);
    fire();
}

} // namespace tarvel::ui
