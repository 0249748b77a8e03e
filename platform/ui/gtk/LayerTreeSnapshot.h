#pragma once

#include <memory>

typedef struct _GdkSnapshot GdkSnapshot;
typedef GdkSnapshot GtkSnapshot;
typedef struct _GtkWidget GtkWidget;

namespace tarvel::ui {

class Layer;
class View;
class Window;

// Turns a window's tree into GSK render nodes: each layer's geometry and transforms as a GskTransform, opacity
// (clamped to 0...1 here; the model keeps what was set), clips for masksToBounds and rectangular masks, background,
// border, outset shadow, shapes, the native children (those of a window under a seen overlay take no pointer), and
// the drawn contents of layers and of views without one as textures, drawn with Cairo at the window's scale and kept
// until they are marked for display or resized; a texture holds only the part that painted (a tall view's few lines).
// Views without a layer are drawn at their frames, above the layers of their superview's layer-backed subviews.
// What opaque colours over it hide is left out of the frame (HiddenNodes.h).
// A layer whose geometry is not finite is left out of the frame and logged once. Thread: main.
class LayerTreeSnapshot final {
public:
    // The host widget that parents the native children; none draws without them (benchmarks, off-screen).
    explicit LayerTreeSnapshot(GtkWidget* host = nullptr);
    ~LayerTreeSnapshot();
    LayerTreeSnapshot(const LayerTreeSnapshot&) = delete;
    LayerTreeSnapshot& operator=(const LayerTreeSnapshot&) = delete;

    // Appends the window's tree from its top view, with the window's background beneath.
    void snapshotWindow(GtkSnapshot* snapshot, Window& window, int scale);
    // Appends one layer's tree where the window shows it, in the host's coordinates, over nothing: neither what lies
    // beneath it nor what lies over it is drawn, nor the rest of the window. The other drawings stay cached and the
    // native children keep the pointer as the last frame set it. False for a layer outside a window.
    bool snapshotLayer(GtkSnapshot* snapshot, Layer& layer, int scale);

    void addNativeChild(GtkWidget* child, const std::shared_ptr<Layer>& layer);
    void removeNativeChild(GtkWidget* child);
    // Allocates each native child at its layer's rectangle in the host, with the layers' transforms.
    void allocateNativeChildren();

    // How many drawn contents are cached; entries of layers and views gone leave at the next snapshot.
    std::size_t cachedContentsCount() const;

private:
    struct State; // GSK and Cairo details, in the .cpp
    std::unique_ptr<State> m_state;
};

} // namespace tarvel::ui
