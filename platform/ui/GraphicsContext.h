#pragma once

#include <optional>
#include <vector>

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace tarvel::ui {

class Image;

// Drawing into a Cairo context, in the calling view's or layer's coordinates (flipped: y grows downwards). Fill and
// stroke colours and the global alpha are kept here, saved and restored with Cairo's own state; the alpha is
// multiplied into every source. The process keeps a stack of current contexts: the host makes the context it draws
// contents with current for the draw, and code that draws without being handed one takes current(). Thread: main.
class GraphicsContext final {
public:
    enum class LineCap { butt, round, square };
    enum class LineJoin { miter, round, bevel };
    enum class FillRule { winding, evenOdd };
    // As the platform composites: a mode other than normal acts only where the shape (or image) is drawn.
    enum class BlendMode {
        normal,
        clear,
        copy,
        sourceIn,
        sourceOut,
        sourceAtop,
        destinationOver,
        destinationIn,
        destinationOut,
        multiply,
        screen,
        darken,
        lighten,
    };
    struct GradientStop {
        Color color;
        double location = 0; // 0...1 along the axis
    };
    // Cast by a transparency layer as a whole; offset and blur in points, at the device's scale.
    struct Shadow {
        Size offset;
        double blur = 0;
        Color color = Color::grey(0, 1.0 / 3);
    };

    explicit GraphicsContext(cairo_t* cairo); // takes its own reference
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The top of the current-context stack; null when nothing draws.
    static GraphicsContext* current();
    static void push(GraphicsContext& context);
    static void pop(); // a pop without its push is a bug

    cairo_t* cairo() const { return m_cairo; }

    void save();
    void restore(); // a restore without its save is a bug

    void translate(double x, double y);
    void scale(double sx, double sy);
    void concat(const AffineTransform& transform); // applied before the current transform
    AffineTransform transform() const;

    void setFillColor(const Color& color) { m_state.fill = color; }
    void setStrokeColor(const Color& color) { m_state.stroke = color; }
    const Color& fillColor() const { return m_state.fill; }
    const Color& strokeColor() const { return m_state.stroke; }
    void setAlpha(double alpha); // clamped to 0...1
    double alpha() const { return m_state.alpha; }
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setBlendMode(BlendMode mode); // part of the state save() keeps
    BlendMode blendMode() const { return m_state.blendMode; }
    // Cast by the next transparency layer; part of the state save() keeps. Inside a layer there is none.
    void setShadow(std::optional<Shadow> shadow) { m_state.shadow = std::move(shadow); }

    void fillPath(const Path& path, FillRule rule = FillRule::winding);
    void strokePath(const Path& path);
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    // The image's pixels stretched over rect, top row at its top, with the alpha and the blend mode.
    void drawImage(const Image& image, const Rect& rect);
    // Fills with colours along an axis through the box's centre at an angle in degrees from +x towards +y, long
    // enough that the stops span the whole box.
    void fillPathWithLinearGradient(const Path& path, const std::vector<GradientStop>& stops, double angle,
                                    FillRule rule = FillRule::winding);

    void clipToRect(const Rect& rect);
    void clipToPath(const Path& path, FillRule rule = FillRule::winding);
    // The clip's box in the current coordinates.
    Rect clipBoundingBox() const;
    // Where a rectangle lands in device pixels: the box of its transformed corners.
    Rect convertToDeviceSpace(const Rect& rect) const;

    // Draws into a group that is composited as one with the alpha at the time of the begin (inside, alpha is 1).
    void beginTransparencyLayer();
    void endTransparencyLayer(); // an end without its begin is a bug

    // For drawing that goes to cairo() directly (text lines): the colour times the alpha as Cairo's source, and the
    // context counted as drawn.
    void setSourceColor(const Color& color) { setSource(color); }

    // Whether anything was painted since the context was made: contents that draw nothing need no texture.
    bool hasDrawn() const { return m_drawn; }

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
        BlendMode blendMode = BlendMode::normal;
        std::optional<Shadow> shadow;
        bool transparencyLayer = false; // this save opened a group
    };

    void setPath(const Path& path);
    void setSource(const Color& color);
    // Fills the current path with the current source; a mode that would act outside the shape is clipped to it.
    void fillCurrentPath();
    void castShadow(const Shadow& shadow, cairo_pattern_t* layer, double alpha);
    void restoreState(bool expectLayer);

    cairo_t* m_cairo;
    State m_state;
    std::vector<State> m_saved;
    bool m_drawn = false;
};

// Makes a context current for a scope.
class CurrentGraphicsContext final {
public:
    explicit CurrentGraphicsContext(GraphicsContext& context) { GraphicsContext::push(context); }
    ~CurrentGraphicsContext() { GraphicsContext::pop(); }
    CurrentGraphicsContext(const CurrentGraphicsContext&) = delete;
    CurrentGraphicsContext& operator=(const CurrentGraphicsContext&) = delete;
};

} // namespace tarvel::ui
