#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/support/Result.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkApplication GtkApplication;

namespace tarvel::ui {

struct Event;
class HostWidget;
class Window;

// One GtkWindow per toolkit window, with an empty title bar of its own so the content reaches the top edge (the
// toolkit draws its window buttons itself) and one host widget as its child. The GtkWindow owns this object and
// holds the toolkit window until it is destroyed (closed by code or by the window manager). GTK follows the
// window's content size; its key status, full screen state and scale follow GTK. GTK cannot place windows, so a
// frame origin the toolkit writes is kept in the model and ignored here. Thread: main.
class WindowHost final {
public:
    // The host of the window, made on first call.
    static WindowHost& of(const std::shared_ptr<Window>& window);
    // The same, a new host made as the application's window, which shows the application's menu bar above the
    // content where the desktop does not show it itself.
    static WindowHost& of(const std::shared_ptr<Window>& window, GtkApplication* application);
    // The host of a window already hosted, else null.
    static WindowHost* find(const Window& window);
    // The host of a GtkWindow made here, else null.
    static WindowHost* fromGtkWindow(GtkWindow* window);
    // The toplevel a dialog or file chooser belongs to: the key window's, else that of the nearest window above it
    // with a host (a sheet or overlay is drawn in its parent's), else the main window's; null without any.
    static GtkWindow* dialogParent();
    // Lays out a GtkMessageDialog, its buttons added, as an alert: titled with its heading (the program's name
    // without one), its texts and buttons inside the window's edges where the window manager draws the frame.
    // GTK's own layout expects the title bar and rounded bottom it draws itself, so under another frame the
    // heading sits against the title bar and the buttons on the bottom border.
    static void prepareAlert(GtkWidget* messageDialog);
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    const std::shared_ptr<Window>& window() const { return m_window; }
    GtkWindow* gtkWindow() const { return m_gtkWindow; }
    HostWidget& host() const { return *m_host; }

    void show(); // maps and raises
    void hide();
    void close(); // destroys the GtkWindow, and with it this object
    void miniaturize();
    void zoom(); // maximises, or restores a maximised window
    void toggleFullScreen();
    bool isVisible() const;
    // Runs the closure on the main queue once the window's next frame is drawn (asking for one); while the window is
    // not mapped, or if it goes before drawing, on the main queue straight away. Once in any case.
    void afterNextFrame(std::function<void()> closure);
    // Starts a window-manager move, for a drag on the title bar the toolkit draws; the point is in the host
    // widget's coordinates, button and time those of the press.
    void beginMove(double x, double y, unsigned button, unsigned time);
    // A panel over its parent window.
    void setTransientFor(WindowHost* parent);

private:
    struct Signals; // the GTK callbacks, in the .cpp

    WindowHost(std::shared_ptr<Window> window, GtkApplication* application);
    ~WindowHost();
    void windowChanged(); // the toolkit's redraw request: size and draw
    void requestSize();   // the model's size with the decorations' share, when it differs from the last request
    void sizeAllocated(int width, int height);
    // A press on the toolkit's title-bar area: a window move, or the desktop's double-click action.
    void titleBarMouseDown(const Event& event);

    std::shared_ptr<Window> m_window;
    GtkWindow* m_gtkWindow = nullptr; // owns this object
    HostWidget* m_host = nullptr;     // a child of m_gtkWindow, with a reference of ours
    bool m_sizeRequested = false;
    int m_decorationWidth = 0, m_decorationHeight = 0; // what the decorations add to the content size
};

// Renders the window's host widget with its own renderer into a PNG file, at the widget's scale. The host must be
// realised (shown once).
Result<> renderToPng(const Window& window, const std::string& path);

} // namespace tarvel::ui
