#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tarvel::ui {

class AccessibleTree;
class Layer;
class LayerTreeSnapshot;
class Window;
class WindowHost;

// The one widget inside a toolkit window's GtkWindow: its snapshot draws the window's tree as GSK render nodes
// (LayerTreeSnapshot), it carries the native children and takes GTK's input (attachInput, HostInput.cpp, adds the
// controllers). The C++ object belongs to its GtkWidget, a "TarvelHostWidget", and goes in the widget's finalize.
// Thread: main.
class HostWidget final {
public:
    // A new floating widget for the window; the window host sinks it into its GtkWindow.
    static HostWidget& create(const std::shared_ptr<Window>& window);
    // The host of a TarvelHostWidget; null for any other widget.
    static HostWidget* fromWidget(GtkWidget* widget);
    HostWidget(const HostWidget&) = delete;
    HostWidget& operator=(const HostWidget&) = delete;

    GtkWidget* widget() const { return m_widget; }
    GtkWindow* gtkWindow() const; // the toplevel it sits in, null before the window host places it
    std::shared_ptr<Window> window() const { return m_window.lock(); } // weak: the window host holds the window
    // Whole numbers in GTK 4.8.
    int scaleFactor() const;
    LayerTreeSnapshot& snapshotter() { return *m_snapshot; }
    // The window's views on the accessibility bus, synced after each frame; gone once the widget is disposed.
    AccessibleTree& accessibleTree() { return *m_accessible; }

    // Draws at the next frame.
    void queueDraw();

    // A native child (a GtkWidget a view holds, such as a GtkText) drawn where the layer sits in the tree and
    // allocated at the layer's rectangle in the widget; the host takes a reference until the child is removed.
    void addNativeChild(GtkWidget* child, const std::shared_ptr<Layer>& layer);
    void removeNativeChild(GtkWidget* child);

    // Told the widget's new size in points at each allocation (the window host keeps the model's size with it).
    void setOnAllocate(std::function<void(int width, int height)> handler) { m_onAllocate = std::move(handler); }

private:
    friend struct HostWidgetClass;
    HostWidget(GtkWidget* widget, const std::shared_ptr<Window>& window);
    ~HostWidget();

    GtkWidget* m_widget; // owns this object
    std::weak_ptr<Window> m_window;
    std::unique_ptr<LayerTreeSnapshot> m_snapshot;
    std::unique_ptr<AccessibleTree> m_accessible;
    std::function<void(int, int)> m_onAllocate;
};

} // namespace tarvel::ui
