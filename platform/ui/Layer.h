#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/AnimatableView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::ui {

class GraphicsContext;
class View;

// How a layer's contents fill its bounds; the names are the platform's gravity strings.
enum class ContentsGravity {
    center,
    top,
    bottom,
    left,
    right,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    resize,
    resizeAspect,
    resizeAspectFill,
};
std::string_view gravityName(ContentsGravity gravity);
std::optional<ContentsGravity> gravityNamed(std::string_view name);

// A layer of the retained tree the host renders. Geometry as on the platform: bounds (whose origin is the
// coordinate of the top left inside), a position in the superlayer's coordinates where the anchor point (unit
// coordinates of the bounds, (0.5, 0.5) by default) sits, a 3-D transform about the anchor point and a sublayer
// transform about it for the sublayers; the frame is derived from all of these. A layer owns its sublayers and its
// mask; its superlayer and delegate (the view it backs) are weak. Layers never animate implicitly: a property set
// is the value shown, and the window is asked for one redraw at the end of the transaction. Thread: main (checked).
class Layer : public std::enable_shared_from_this<Layer>, public AnimatableView {
public:
    static constexpr unsigned kMinXMinYCorner = 1;
    static constexpr unsigned kMaxXMinYCorner = 2;
    static constexpr unsigned kMinXMaxYCorner = 4;
    static constexpr unsigned kMaxXMaxYCorner = 8;

    static std::shared_ptr<Layer> create();
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // From launch on, every layer made afterwards has no antialiased edge; layers made before keep theirs. Once on,
    // the switch stays on: a second call changes nothing.
    static void disableEdgeAntialiasing();
    static bool isEdgeAntialiasingDisabled();

    // The tree. Adding a layer takes it from its old superlayer first.
    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);         // an index past the end appends
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling); // no sibling: at the back
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling); // no sibling: in front
    void removeFromSuperlayer();
    // The view this layer backs; weak: the view clears it when it lets the layer go or is destroyed.
    View* delegate() const { return m_delegate; }
    void setDelegate(View* view) { m_delegate = view; }

    // Geometry.
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(Rect bounds); // the scroll view's layer tells its view
    Point position() const { return m_position; }
    void setPosition(Point position);
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchorPoint);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z);
    // The box around the transformed bounds in the superlayer's coordinates. Setting it sizes the bounds and places
    // the position at the frame's anchor point; under a transform, the bounds scale with the frame.
    Rect frame() const override;
    void setFrame(Rect frame) override;
    const Transform3D& transform() const { return m_transform; }
    void setTransform(const Transform3D& transform);
    // The same as transform().isIdentity(), kept as the transform is set: the frame asks it on every read.
    bool hasIdentityTransform() const { return m_identityTransform; }
    const Transform3D& sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const Transform3D& transform);

    // As an animatable object: the layer is its own backing object, its alpha is the opacity, its centre the mid
    // point of the frame (setting it keeps the frame's size), and its scale its view's, else its contentsScale.
    std::shared_ptr<AnimatableView> backingView() override { return shared_from_this(); }
    AnimatableView* backingObject() override { return this; }
    Point center() const override;
    void setCenter(Point center) override;
    double alpha() const override { return m_opacity; }
    void setAlpha(double alpha) override { setOpacity(static_cast<float>(alpha)); }
    Transform3D transform3D() const override { return m_transform; }
    void setTransform3D(const Transform3D& transform) override { setTransform(transform); }
    Transform3D sublayerTransform3D() const override { return m_sublayerTransform; }
    void setSublayerTransform3D(const Transform3D& transform) override { setSublayerTransform(transform); }
    double screenScale() const override;

    // Appearance; the defaults are the platform's.
    float opacity() const { return m_opacity; } // kept as set, even outside 0...1
    void setOpacity(float opacity);
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden); // a pull indicator resets its shape as it hides
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // The host draws both curves as circular arcs.
    enum class CornerCurve { circular, continuous };
    CornerCurve cornerCurve() const { return m_cornerCurve; }
    void setCornerCurve(CornerCurve curve) { m_cornerCurve = curve; }
    bool isOpaque() const { return m_opaque; } // stored for the host
    void setOpaque(bool opaque) { m_opaque = opaque; }
    unsigned maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(unsigned corners);
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    const std::optional<Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<Color> color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask);
    double contentsScale() const { return m_contentsScale; }
    virtual void setContentsScale(double scale); // a layer that draws may redraw at the new scale
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity gravity);
    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool needs) { m_needsDisplayOnBoundsChange = needs; }
    // Stored for the host; nothing here reads them.
    const std::string& compositingFilter() const { return m_compositingFilter; }
    void setCompositingFilter(std::string filter) { m_compositingFilter = std::move(filter); }
    unsigned edgeAntialiasingMask() const { return m_edgeAntialiasingMask; }
    void setEdgeAntialiasingMask(unsigned mask) { m_edgeAntialiasingMask = mask; }

    // Drawn contents: the host draws a layer whose contents are not valid through display().
    void setNeedsDisplay();
    void setNeedsDisplayInRect(Rect rect);
    bool needsDisplay() const { return m_needsDisplay; }
    Rect dirtyRect() const { return m_dirtyRect; }
    bool contentsAreValid() const { return m_contentsValid; }
    void display(GraphicsContext& context); // drawInContext, then the contents are valid
    // The default asks the delegate view to draw its dirty rectangle.
    virtual void drawInContext(GraphicsContext& context);

    // Conversions between this layer's coordinates and another's in any tree; no layer means the space above this
    // tree's root. A transform that collapses the plane (a scale of 0) leaves the point unconverted.
    Point convertPointFromLayer(Point point, const Layer* layer) const;
    Point convertPointToLayer(Point point, const Layer* layer) const;
    // The front-most layer under a point in the superlayer's coordinates: hidden layers are skipped, a layer that
    // masks to its bounds hides its sublayers outside them, and a collapsed transform is never hit.
    virtual std::shared_ptr<Layer> hitTest(Point point);
    virtual bool containsPoint(Point point) const; // in this layer's coordinates: inside the bounds
    // Whether the sublayers are flattened into this layer's plane (a transform layer keeps them in 3-D).
    virtual bool flattensSublayers() const { return true; }

    // From this layer's coordinates into its superlayer's: anchor, transform, position, and the superlayer's
    // sublayer transform about its own anchor point (z kept, for transform layers).
    Transform3D transformToSuperlayer() const;

protected:
    void noteChange();

private:
    void insertAt(std::shared_ptr<Layer> layer, std::size_t index);
    Point anchorInBounds() const;

    std::weak_ptr<Layer> m_superlayer;
    Layer* m_superlayerPointer = nullptr; // what m_superlayer names while it lives: walks up need no reference
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::uint64_t m_sublayersGeneration = 0; // counts changes of m_sublayers, for walks over it
    View* m_delegate = nullptr;
    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint{0.5, 0.5};
    double m_zPosition = 0;
    Transform3D m_transform;
    bool m_identityTransform = true;
    Transform3D m_sublayerTransform;
    float m_opacity = 1;
    bool m_hidden = false;
    bool m_masksToBounds = false;
    double m_cornerRadius = 0;
    CornerCurve m_cornerCurve = CornerCurve::circular;
    bool m_opaque = false;
    unsigned m_maskedCorners = kMinXMinYCorner | kMaxXMinYCorner | kMinXMaxYCorner | kMaxXMaxYCorner;
    std::optional<Color> m_backgroundColor;
    std::optional<Color> m_borderColor = Color::black();
    double m_borderWidth = 0;
    std::optional<Color> m_shadowColor = Color::black();
    Size m_shadowOffset{0, -3};
    double m_shadowRadius = 3;
    float m_shadowOpacity = 0;
    std::shared_ptr<Layer> m_mask;
    double m_contentsScale = 1;
    ContentsGravity m_contentsGravity = ContentsGravity::resize;
    bool m_needsDisplayOnBoundsChange = false;
    std::string m_compositingFilter;
    unsigned m_edgeAntialiasingMask = 15; // all four edges
    bool m_needsDisplay = false;
    bool m_contentsValid = false;
    Rect m_dirtyRect = Rect::null();
};

} // namespace tarvel::ui
