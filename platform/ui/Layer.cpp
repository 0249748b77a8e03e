#include "platform/ui/Layer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ui/MainThread.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/TreeWalk.h"
#include "platform/ui/View.h"

namespace tarvel::ui {
namespace {

constexpr std::array<std::string_view, 12> kGravityNames = {
    "center",   "top",        "bottom",      "left",   "right",        "topLeft",
    "topRight", "bottomLeft", "bottomRight", "resize", "resizeAspect", "resizeAspectFill",
};

// Drops z from the result, so a point of the plane maps to the plane below (what a flattening superlayer does).
Transform3D flattened(Transform3D t) {
    t.m13 = t.m23 = t.m33 = t.m43 = 0;
    return t;
}

// The plane-to-plane part of a chain of layer transforms (rows and columns x, y, w), as a 4 × 4 that is invertible
// exactly when that 3 × 3 is: the input z is always 0 and the output z is not read.
Transform3D planar(Transform3D t) {
    t.m13 = t.m23 = t.m43 = 0;
    t.m31 = t.m32 = t.m34 = 0;
    t.m33 = 1;
    return t;
}

// From a layer's coordinates up to the ancestor's (exclusive: the ancestor's own transform is not applied); no
// ancestor means above the root.
Transform3D chainTo(const Layer* layer, const Layer* ancestor) {
    Transform3D acc;
    for (const Layer* node = layer; node && node != ancestor;) {
        auto parent = node->superlayer();
        Transform3D step = node->transformToSuperlayer();
        if (!parent || parent->flattensSublayers())
            step = flattened(step);
        acc = acc.concat(step);
        node = parent.get();
    }
    return planar(acc);
}

const Layer* commonAncestor(const Layer* a, const Layer* b) {
    if (!a || !b)
        return nullptr;
    std::vector<const Layer*> chain;
    for (const Layer* node = a; node; node = node->superlayer().get())
        chain.push_back(node);
    for (const Layer* node = b; node; node = node->superlayer().get())
        if (std::find(chain.begin(), chain.end(), node) != chain.end())
            return node;
    return nullptr;
}

Point convertBetween(Point point, const Layer* from, const Layer* to) {
    if (from == to)
        return point;
    const Layer* common = commonAncestor(from, to);
    std::optional<Point> mid = from ? chainTo(from, common).apply(point) : point;
    if (!mid)
        return point;
    if (!to)
        return *mid;
    const auto inverse = chainTo(to, common).inverse();
    if (!inverse)
        return point;
    return inverse->apply(*mid).value_or(point);
}

} // namespace

std::string_view gravityName(ContentsGravity gravity) {
    return kGravityNames[static_cast<std::size_t>(gravity)];
}

std::optional<ContentsGravity> gravityNamed(std::string_view name) {
    for (std::size_t i = 0; i < kGravityNames.size(); ++i)
        if (kGravityNames[i] == name)
            return static_cast<ContentsGravity>(i);
    return std::nullopt;
}

std::shared_ptr<Layer> Layer::create() {
    return std::make_shared<Layer>();
}

namespace {
bool s_edgeAntialiasingDisabled = false; // main
}

void Layer::disableEdgeAntialiasing() {
    TARVEL_UI_ASSERT_MAIN();
    s_edgeAntialiasingDisabled = true;
}

bool Layer::isEdgeAntialiasingDisabled() {
    return s_edgeAntialiasingDisabled;
}

Layer::Layer() {
    TARVEL_UI_ASSERT_MAIN();
    if (s_edgeAntialiasingDisabled)
        m_edgeAntialiasingMask = 0;
}

Point Layer::center() const {
    const Rect f = frame();
    return {f.midX(), f.midY()};
}

void Layer::setCenter(Point center) {
    const Size size = frame().size;
    setFrame(Rect(center.x - size.width / 2, center.y - size.height / 2, size.width, size.height));
}

double Layer::screenScale() const {
    if (m_delegate)
        return m_delegate->screenScale();
    return m_contentsScale;
}

Layer::~Layer() = default;

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), m_sublayers.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    TARVEL_UI_ASSERT_MAIN();
    if (!layer || layer.get() == this)
        return;
    insertAt(std::move(layer), index);
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    TARVEL_UI_ASSERT_MAIN();
    if (!layer || layer.get() == this)
        return;
    auto self = layer; // keep it while it leaves its old place, which may be in this list
    layer->removeFromSuperlayer();
    auto at = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](auto& l) { return l.get() == sibling; });
    insertAt(std::move(self),
             sibling && at != m_sublayers.end() ? static_cast<std::size_t>(at - m_sublayers.begin()) : 0);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    TARVEL_UI_ASSERT_MAIN();
    if (!layer || layer.get() == this)
        return;
    auto self = layer;
    layer->removeFromSuperlayer();
    auto at = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](auto& l) { return l.get() == sibling; });
    insertAt(std::move(self), sibling && at != m_sublayers.end()
                                  ? static_cast<std::size_t>(at - m_sublayers.begin()) + 1
                                  : m_sublayers.size());
}

void Layer::insertAt(std::shared_ptr<Layer> layer, std::size_t index) {
    if (layer->superlayer().get() == this) {
        // Moving within this list: the index counts the list without the layer, as after a removal.
        auto at = std::find(m_sublayers.begin(), m_sublayers.end(), layer);
        m_sublayers.erase(at);
    } else {
        layer->removeFromSuperlayer();
    }
    index = std::min(index, m_sublayers.size());
    layer->m_superlayer = weak_from_this();
    layer->m_superlayerPointer = this;
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    ++m_sublayersGeneration;
    noteChange();
}

void Layer::removeFromSuperlayer() {
    TARVEL_UI_ASSERT_MAIN();
    auto parent = m_superlayer.lock();
    if (!parent)
        return;
    auto self = shared_from_this(); // the superlayer may hold the last reference
    parent->noteChange();
    auto& list = parent->m_sublayers;
    auto at = std::find_if(list.begin(), list.end(), [this](auto& l) { return l.get() == this; });
    if (at != list.end()) {
        TreeWalk::retire(*at);
        list.erase(at);
        ++parent->m_sublayersGeneration;
    }
    m_superlayer.reset();
    m_superlayerPointer = nullptr;
}

Point Layer::anchorInBounds() const {
    return {m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width,
            m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height};
}

void Layer::setBounds(Rect bounds) {
    TARVEL_UI_ASSERT_MAIN();
    const bool resized = bounds.size != m_bounds.size;
    m_bounds = bounds;
    if (resized && m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
    noteChange();
}

void Layer::setPosition(Point position) {
    TARVEL_UI_ASSERT_MAIN();
    m_position = position;
    noteChange();
}

void Layer::setAnchorPoint(Point anchorPoint) {
    TARVEL_UI_ASSERT_MAIN();
    m_anchorPoint = anchorPoint;
    noteChange();
}

void Layer::setZPosition(double z) {
    TARVEL_UI_ASSERT_MAIN();
    m_zPosition = z;
    noteChange();
}

Rect Layer::frame() const {
    const Size size = m_bounds.size;
    if (m_identityTransform)
        return Rect(m_position.x - m_anchorPoint.x * size.width, m_position.y - m_anchorPoint.y * size.height,
                    size.width, size.height);
    const Point anchor = anchorInBounds();
    const Transform3D t = Transform3D::makeTranslation(-anchor.x, -anchor.y, 0)
                              .concat(m_transform)
                              .concat(Transform3D::makeTranslation(m_position.x, m_position.y, 0));
    Rect box = Rect::null();
    const Rect b = m_bounds;
    for (Point corner :
         {Point{b.minX(), b.minY()}, Point{b.maxX(), b.minY()}, Point{b.minX(), b.maxY()}, Point{b.maxX(), b.maxY()}})
        if (auto p = t.apply(corner))
            box = box.unionWith(Rect(*p, Size{}));
    return box;
}

void Layer::setFrame(Rect frame) {
    TARVEL_UI_ASSERT_MAIN();
    const Rect f = frame.standardized();
    Size size = f.size;
    if (!m_identityTransform) {
        const Rect current = this->frame();
        size = m_bounds.size;
        if (current.width() > 0)
            size.width *= f.width() / current.width();
        if (current.height() > 0)
            size.height *= f.height() / current.height();
    }
    const bool resized = size != m_bounds.size;
    m_bounds.size = size;
    m_position = {f.origin.x + m_anchorPoint.x * f.size.width, f.origin.y + m_anchorPoint.y * f.size.height};
    if (resized && m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
    noteChange();
}

void Layer::setTransform(const Transform3D& transform) {
    TARVEL_UI_ASSERT_MAIN();
    m_transform = transform;
    m_identityTransform = transform.isIdentity();
    noteChange();
}

void Layer::setSublayerTransform(const Transform3D& transform) {
    TARVEL_UI_ASSERT_MAIN();
    m_sublayerTransform = transform;
    noteChange();
}

#define TARVEL_LAYER_SETTER(Name, member, Type)                                                                        \
    void Layer::Name(Type value) {                                                                                     \
        TARVEL_UI_ASSERT_MAIN();                                                                                       \
        member = std::move(value);                                                                                     \
        noteChange();                                                                                                  \
    }

TARVEL_LAYER_SETTER(setOpacity, m_opacity, float)
TARVEL_LAYER_SETTER(setHidden, m_hidden, bool)
TARVEL_LAYER_SETTER(setMasksToBounds, m_masksToBounds, bool)
TARVEL_LAYER_SETTER(setCornerRadius, m_cornerRadius, double)
TARVEL_LAYER_SETTER(setMaskedCorners, m_maskedCorners, unsigned)
TARVEL_LAYER_SETTER(setBackgroundColor, m_backgroundColor, std::optional<Color>)
TARVEL_LAYER_SETTER(setBorderColor, m_borderColor, std::optional<Color>)
TARVEL_LAYER_SETTER(setBorderWidth, m_borderWidth, double)
TARVEL_LAYER_SETTER(setShadowColor, m_shadowColor, std::optional<Color>)
TARVEL_LAYER_SETTER(setShadowOffset, m_shadowOffset, Size)
TARVEL_LAYER_SETTER(setShadowRadius, m_shadowRadius, double)
TARVEL_LAYER_SETTER(setShadowOpacity, m_shadowOpacity, float)
TARVEL_LAYER_SETTER(setMask, m_mask, std::shared_ptr<Layer>)
TARVEL_LAYER_SETTER(setContentsScale, m_contentsScale, double)
TARVEL_LAYER_SETTER(setContentsGravity, m_contentsGravity, ContentsGravity)

#undef TARVEL_LAYER_SETTER

void Layer::setNeedsDisplay() {
    setNeedsDisplayInRect(m_bounds);
}

void Layer::setNeedsDisplayInRect(Rect rect) {
    TARVEL_UI_ASSERT_MAIN();
    m_needsDisplay = true;
    m_contentsValid = false;
    m_dirtyRect = m_dirtyRect.unionWith(rect);
    noteChange();
}

void Layer::display(GraphicsContext& context) {
    TARVEL_UI_ASSERT_MAIN();
    drawInContext(context);
    m_needsDisplay = false;
    m_contentsValid = true;
    m_dirtyRect = Rect::null();
}

void Layer::drawInContext(GraphicsContext& context) {
    if (auto* view = delegate())
        view->draw(context, m_dirtyRect.isNull() ? m_bounds : m_dirtyRect);
}

Transform3D Layer::transformToSuperlayer() const {
    const Point anchor = anchorInBounds();
    Transform3D t = Transform3D::makeTranslation(-anchor.x, -anchor.y, 0);
    if (!m_identityTransform)
        t = t.concat(m_transform);
    t = t.concat(Transform3D::makeTranslation(m_position.x, m_position.y, m_zPosition));
    auto parent = superlayer();
    if (parent && !parent->m_sublayerTransform.isIdentity()) {
        const Point pa = parent->anchorInBounds();
        t = t.concat(Transform3D::makeTranslation(-pa.x, -pa.y, 0))
                .concat(parent->m_sublayerTransform)
                .concat(Transform3D::makeTranslation(pa.x, pa.y, 0));
    }
    return t;
}

Point Layer::convertPointFromLayer(Point point, const Layer* layer) const {
    return convertBetween(point, layer, this);
}

Point Layer::convertPointToLayer(Point point, const Layer* layer) const {
    return convertBetween(point, this, layer);
}

std::shared_ptr<Layer> Layer::hitTest(Point point) {
    TARVEL_UI_ASSERT_MAIN();
    if (m_hidden)
        return nullptr;
    auto parent = superlayer();
    Transform3D step = transformToSuperlayer();
    if (!parent || parent->flattensSublayers())
        step = flattened(step);
    const auto inverse = planar(step).inverse();
    if (!inverse)
        return nullptr;
    const auto local = inverse->apply(point);
    if (!local)
        return nullptr;
    if (m_masksToBounds && !containsPoint(*local))
        return nullptr;
    std::shared_ptr<Layer> hit;
    const bool layered =
        std::any_of(m_sublayers.begin(), m_sublayers.end(), [](auto& l) { return l->m_zPosition != 0; });
    if (!layered) {
        TreeWalk::children(m_sublayers, m_sublayersGeneration, true, [&](Layer& sublayer) {
            hit = sublayer.hitTest(*local);
            return hit != nullptr;
        });
    } else {
        // Drawn in z order, so hit in z order: front-most first, the list order breaking ties.
        TreeWalk walk;
        std::vector<Layer*> order;
        for (auto& sublayer : m_sublayers)
            order.push_back(sublayer.get());
        std::stable_sort(order.begin(), order.end(),
                         [](Layer* a, Layer* b) { return a->m_zPosition < b->m_zPosition; });
        for (auto it = order.rbegin(); it != order.rend() && !hit; ++it)
            hit = (*it)->hitTest(*local);
    }
    if (hit)
        return hit;
    return containsPoint(*local) ? shared_from_this() : nullptr;
}

bool Layer::containsPoint(Point point) const {
    return m_bounds.contains(point);
}

void Layer::noteChange() {
    // The window of the nearest layer that backs a view. Every step of an animation comes here, so the walk takes
    // no references: nothing is released during it.
    for (const Layer* layer = this; layer;
         layer = layer->m_superlayer.expired() ? nullptr : layer->m_superlayerPointer) {
        if (auto* view = layer->delegate()) {
            if (auto window = view->window())
                Transaction::noteChange(window);
            return;
        }
    }
}

} // namespace tarvel::ui
