#include "platform/ui/gtk/WindowHost.h"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkHandles.h"
#include "platform/ui/gtk/HostInput.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "platform/ui/gtk/ScrollerStyleSetting.h"
#include "platform/ui/gtk/WindowFrameStyle.h"

namespace tarvel::ui {
namespace {

constexpr const char* kHostKey = "tarvel-window-host";

std::unordered_map<const Window*, WindowHost*>& hosts() {
    static auto* map = new std::unordered_map<const Window*, WindowHost*>(); // main; never destroyed
    return *map;
}

int points(double length) {
    return std::max(1, static_cast<int>(std::lround(length)));
}

} // namespace

struct WindowHost::Signals {
    static void destroyed(GtkWidget* /*widget*/, gpointer data) {
        auto* self = static_cast<WindowHost*>(data);
        if (!self->m_window)
            return;
        hosts().erase(self->m_window.get());
        self->m_window->setOnRedrawRequest(nullptr);
        self->m_window->setOnTitleBarMouseDown(nullptr);
        self->m_window->setOnTitleChange(nullptr);
        self->m_host->setOnAllocate(nullptr);
        self->m_window.reset();
    }

    static void activeChanged(GObject* object, GParamSpec* /*property*/, gpointer data) {
        auto* self = static_cast<WindowHost*>(data);
        if (self->m_window && gtk_window_is_active(GTK_WINDOW(object))) {
            self->m_window->makeKeyWindow();
            self->m_window->makeMainWindow();
        }
    }

    static void fullscreenedChanged(GObject* object, GParamSpec* /*property*/, gpointer data) {
        auto* self = static_cast<WindowHost*>(data);
        if (!self->m_window)
            return;
        const unsigned mask = self->m_window->styleMask();
        const unsigned bit = Window::StyleMask::fullScreen;
        self->m_window->setStyleMask(gtk_window_is_fullscreen(GTK_WINDOW(object)) ? mask | bit : mask & ~bit);
    }

    static void scaleChanged(GObject* /*object*/, GParamSpec* /*property*/, gpointer data) {
        auto* self = static_cast<WindowHost*>(data);
        if (!self->m_window)
            return;
        self->m_window->setBackingScaleFactor(self->m_host->scaleFactor());
        self->m_host->queueDraw();
    }
};

WindowHost& WindowHost::of(const std::shared_ptr<Window>& window) {
    TARVEL_UI_ASSERT_MAIN();
    if (auto* existing = find(*window))
        return *existing;
    return *new WindowHost(window, nullptr); // owned by its GtkWindow from here
}

WindowHost& WindowHost::of(const std::shared_ptr<Window>& window, GtkApplication* application) {
    TARVEL_UI_ASSERT_MAIN();
    if (auto* existing = find(*window))
        return *existing;
    return *new WindowHost(window, application);
}

WindowHost* WindowHost::find(const Window& window) {
    const auto at = hosts().find(&window);
    return at == hosts().end() ? nullptr : at->second;
}

WindowHost* WindowHost::fromGtkWindow(GtkWindow* window) {
    return window ? static_cast<WindowHost*>(g_object_get_data(G_OBJECT(window), kHostKey)) : nullptr;
}

GtkWindow* WindowHost::dialogParent() {
    for (auto window = Window::keyWindow(); window; window = window->parentWindow())
        if (auto* host = find(*window))
            return host->gtkWindow();
    if (auto main = Window::mainWindow())
        if (auto* host = find(*main))
            return host->gtkWindow();
    return nullptr;
}

void WindowHost::prepareAlert(GtkWidget* messageDialog) {
    // Only where GTK draws no frame of its own: a client-side one already has its title bar's room and its
    // buttons joined along its bottom edge.
    static const bool styled = [] {
        GtkCssProvider* provider = gtk_css_provider_new(); // the display's for the program's life
        gtk_css_provider_load_from_data(
            provider,
            "window.dialog.message.tarvel-alert:not(.csd) box.dialog-vbox { padding: 20px 0 18px; border-spacing: "
            "20px; }"
            "window.dialog.message.tarvel-alert:not(.csd) .dialog-action-area { margin: 0 18px; border-spacing: 8px; }"
            "window.dialog.message.tarvel-alert:not(.csd) .dialog-action-area > button { min-width: 80px; }",
            -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)styled;
    gtk_widget_add_css_class(messageDialog, "tarvel-alert");
    // GTK 4.8 names a button by its label text and by its label, both: a screen reader would say "Cancel Cancel".
    std::vector<GtkWidget*> pending{messageDialog};
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
            gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
    const char* title = gtk_window_get_title(GTK_WINDOW(messageDialog));
    if (!title || !*title) {
        char* heading = nullptr;
        g_object_get(messageDialog, "text", &heading, nullptr);
        gtk_window_set_title(GTK_WINDOW(messageDialog), heading && *heading ? heading : "Tarvel");
        g_free(heading);
    }
}

WindowHost::WindowHost(std::shared_ptr<Window> window, GtkApplication* application) : m_window(std::move(window)) {
    hosts()[m_window.get()] = this;
    followDesktopScrollerStyle();
    if (application) {
        m_gtkWindow = GTK_WINDOW(gtk_application_window_new(application));
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(m_gtkWindow), true);
    } else {
        m_gtkWindow = GTK_WINDOW(gtk_window_new());
    }
    g_object_set_data_full(G_OBJECT(m_gtkWindow), kHostKey, this,
                           [](gpointer data) { delete static_cast<WindowHost*>(data); });
    followWindowFrameStyle();
    gtk_widget_add_css_class(GTK_WIDGET(m_gtkWindow), kWindowFrameClass);
    // An empty title bar of our own: no GTK header bar, and the content starts at the top edge.
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_visible(titlebar, false);
    gtk_window_set_titlebar(m_gtkWindow, titlebar);
    requestSize();
    gtk_window_set_resizable(m_gtkWindow, (m_window->styleMask() & Window::StyleMask::resizable) != 0);

    m_host = &HostWidget::create(m_window);
    // Our own reference: GTK finalises the child before the window's destroy handlers run.
    g_object_ref_sink(m_host->widget());
    gtk_window_set_child(m_gtkWindow, m_host->widget());
    m_host->setOnAllocate([this](int width, int height) { sizeAllocated(width, height); });

    g_signal_connect(m_gtkWindow, "destroy", G_CALLBACK(Signals::destroyed), this);
    g_signal_connect(m_gtkWindow, "notify::is-active", G_CALLBACK(Signals::activeChanged), this);
    g_signal_connect(m_gtkWindow, "notify::fullscreened", G_CALLBACK(Signals::fullscreenedChanged), this);
    g_signal_connect(m_host->widget(), "notify::scale-factor", G_CALLBACK(Signals::scaleChanged), this);

    m_window->setOnRedrawRequest([this] { windowChanged(); });
    m_window->setOnTitleBarMouseDown([this](const Event& event) { titleBarMouseDown(event); });
    const auto showTitle = [this] {
        gtk_window_set_title(m_gtkWindow, m_window->title().empty() ? nullptr : m_window->title().c_str());
    };
    showTitle();
    m_window->setOnTitleChange(showTitle);
    if (auto parent = m_window->parentWindow())
        if (auto* parentHost = find(*parent))
            setTransientFor(parentHost);
    attachInput(*m_host);
}

WindowHost::~WindowHost() {
    g_object_unref(m_host->widget());
}

void WindowHost::windowChanged() {
    if (!m_window)
        return;
    requestSize();
    gtk_widget_queue_allocate(m_host->widget());
    m_host->queueDraw();
}

void WindowHost::requestSize() {
    const Size size = m_window->size();
    const int width = points(size.width) + m_decorationWidth, height = points(size.height) + m_decorationHeight;
    int currentWidth = 0, currentHeight = 0;
    gtk_window_get_default_size(m_gtkWindow, &currentWidth, &currentHeight);
    if (currentWidth == width && currentHeight == height)
        return;
    m_sizeRequested = true;
    gtk_window_set_default_size(m_gtkWindow, width, height);
}

void WindowHost::sizeAllocated(int width, int height) {
    if (!m_window || width <= 0 || height <= 0)
        return;
    const Size size = m_window->size();
    const bool matches = points(size.width) == width && points(size.height) == height;
    if (m_sizeRequested) {
        // The first allocation after a request of ours tells what the decorations take of the window's size
        // (resize borders, say); the request is made again with them, and only a user's resize changes the model.
        // A window kept smaller than it asked for was fitted to the screen: its content takes the size it got, where
        // asking again would go on for ever with the content laid out larger than the window.
        m_sizeRequested = false;
        int keptWidth = 0, keptHeight = 0;
        gtk_window_get_default_size(m_gtkWindow, &keptWidth, &keptHeight);
        const bool fitted =
            keptWidth < points(size.width) + m_decorationWidth || keptHeight < points(size.height) + m_decorationHeight;
        if (!matches) {
            m_decorationWidth = std::max(0, keptWidth - width);
            m_decorationHeight = std::max(0, keptHeight - height);
        }
        if (!matches && !fitted) {
            g_idle_add_full(
                G_PRIORITY_HIGH_IDLE,
                [](gpointer data) {
                    auto* self = fromGtkWindow(GTK_WINDOW(data));
                    if (self && self->m_window)
                        self->requestSize();
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(m_gtkWindow), g_object_unref);
            return;
        }
    }
    if (!matches)
        m_window->setContentSize(Size{static_cast<double>(width), static_cast<double>(height)});
}

void WindowHost::show() {
    gtk_window_present(m_gtkWindow);
    if (m_window)
        m_window->setBackingScaleFactor(m_host->scaleFactor());
}

void WindowHost::afterNextFrame(std::function<void()> closure) {
    GtkWidget* widget = GTK_WIDGET(m_gtkWindow);
    GdkFrameClock* clock = gtk_widget_get_mapped(widget) ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (!clock) {
        platform::MainQueue::async(std::move(closure));
        return;
    }
    // Held by the handler: posted after the paint (the frame is out once that turn ends), or when the clock goes
    // first, so a waiting caller is never left waiting.
    struct Pending {
        std::function<void()> closure;
        void post() {
            if (closure)
                platform::MainQueue::async(std::exchange(closure, nullptr));
        }
    };
    g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* painted, gpointer data) {
            static_cast<Pending*>(data)->post();
            g_signal_handlers_disconnect_matched(painted, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
        }),
        new Pending{std::move(closure)},
        [](gpointer data, GClosure*) {
            auto* pending = static_cast<Pending*>(data);
            pending->post();
            delete pending;
        },
        GConnectFlags(0));
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void WindowHost::hide() {
    gtk_widget_set_visible(GTK_WIDGET(m_gtkWindow), false);
}

void WindowHost::close() {
    gtk_window_destroy(m_gtkWindow);
}

void WindowHost::miniaturize() {
    gtk_window_minimize(m_gtkWindow);
}

void WindowHost::zoom() {
    if (gtk_window_is_maximized(m_gtkWindow))
        gtk_window_unmaximize(m_gtkWindow);
    else
        gtk_window_maximize(m_gtkWindow);
}

void WindowHost::toggleFullScreen() {
    if (gtk_window_is_fullscreen(m_gtkWindow))
        gtk_window_unfullscreen(m_gtkWindow);
    else
        gtk_window_fullscreen(m_gtkWindow);
}

bool WindowHost::isVisible() const {
    return gtk_widget_get_visible(GTK_WIDGET(m_gtkWindow));
}

void WindowHost::beginMove(double x, double y, unsigned button, unsigned time) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_gtkWindow));
    if (!surface || !GDK_IS_TOPLEVEL(surface))
        return;
    // The surface's coordinates include the decoration's shadow margins; the host's point is translated into them.
    double sx = x, sy = y;
    gtk_widget_translate_coordinates(m_host->widget(), GTK_WIDGET(m_gtkWindow), x, y, &sx, &sy);
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(m_gtkWindow), &nx, &ny);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, static_cast<int>(button), sx + nx, sy + ny, time);
}

void WindowHost::titleBarMouseDown(const Event& event) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_gtkWindow));
    if (!surface || !GDK_IS_TOPLEVEL(surface))
        return;
    // Every second press of a series is a double click, as GTK's own title bars count them.
    if (event.clickCount >= 2 && event.clickCount % 2 == 0) {
        gdk_toplevel_titlebar_gesture(GDK_TOPLEVEL(surface), GDK_TITLEBAR_GESTURE_DOUBLE_CLICK);
        return;
    }
    if (m_window->styleMask() & Window::StyleMask::fullScreen)
        return;
    const double x = event.locationInWindow.x, y = m_window->size().height - event.locationInWindow.y;
    beginMove(x, y, 1, static_cast<unsigned>(std::llround(event.timestamp * 1000)));
}

void WindowHost::setTransientFor(WindowHost* parent) {
    gtk_window_set_transient_for(m_gtkWindow, parent ? parent->m_gtkWindow : nullptr);
}

Result<> renderToPng(const Window& window, const std::string& path) {
    auto* windowHost = WindowHost::find(window);
    if (!windowHost)
        return fail(Error{.code = 1, .message = "The window is not shown.", .detail = "renderToPng: no host"});
    HostWidget& host = windowHost->host();
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(host.widget()));
    if (!renderer)
        return fail(Error{.code = 2, .message = "The window is not shown.", .detail = "renderToPng: not realised"});
    const int scale = host.scaleFactor();
    int width = gtk_widget_get_width(host.widget()), height = gtk_widget_get_height(host.widget());
    if (width <= 0 || height <= 0) {
        width = points(window.size().width);
        height = points(window.size().height);
    }
    // Drawn outside GTK's frame cycle: a native child may still wait for the layout phase (a text field whose new
    // text queued a resize, a layer moved since), and GTK draws nothing of a child without a current allocation.
    host.snapshotter().allocateNativeChildren();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    if (scale != 1)
        gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    host.snapshotter().snapshotWindow(snapshot, const_cast<Window&>(window), scale);
    RenderNodeRef node(gtk_snapshot_free_to_node(snapshot));
    if (!node)
        return fail(Error{.code = 3, .message = "The window shows nothing.", .detail = "renderToPng: no node"});
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width * scale), static_cast<float>(height * scale));
    GObjectRef<GdkTexture> texture(gsk_renderer_render_texture(renderer, node.get(), &viewport));
    if (!texture || !gdk_texture_save_to_png(texture.get(), path.c_str()))
        return fail(Error{.code = 4, .message = "The picture could not be saved.", .detail = "renderToPng: " + path});
    return {};
}

} // namespace tarvel::ui
