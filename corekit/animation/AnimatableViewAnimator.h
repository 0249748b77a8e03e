#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/AnimatableView.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::corekit::anim {

// The throw-away front through which every animated change of a view's, layer's or window's alpha, transforms or
// frame is made: assigning one of them starts a spring run of that property on the object (for a changed value, or
// while that property still runs). It holds the object weakly and the runs copy what they need, so the front may
// be dropped right after the assignments. One front used for several properties calls its completion handler once
// per run. origin and center are seeded and stored only. Thread: main.
class AnimatableViewAnimator final {
public:
    using CompletionHandler = std::function<void(bool cancelled)>;

    // Whether any property of an object is running; a run in its own completion handler no longer counts. Holds the
    // object weakly.
    struct Checker {
        explicit Checker(const std::shared_ptr<ui::AnimatableView>& object) : view(object) {}
        bool isAnimating() const;
        std::weak_ptr<ui::AnimatableView> view;
    };

    // Seeds from the object's backing object, else the object: a view's layer (made now) unless the view uses
    // itself, a layer itself, a window its frame and alpha value with identity transforms.
    explicit AnimatableViewAnimator(const std::shared_ptr<ui::AnimatableView>& object);

    std::optional<double> stiffness; // alone, the dampiness becomes 2·√stiffness
    std::optional<double> dampiness;
    CompletionHandler completionHandler;
    double delay = 0; // seconds

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    const ui::Transform3D& transform3D() const { return m_transform3D; }
    void setTransform3D(const ui::Transform3D& transform);
    const ui::Transform3D& sublayerTransform3D() const { return m_sublayerTransform3D; }
    void setSublayerTransform3D(const ui::Transform3D& transform);
    ui::Rect frame() const { return m_frame; }
    void setFrame(ui::Rect frame);
    ui::Point origin() const { return m_origin; }
    void setOrigin(ui::Point origin) { m_origin = origin; }
    ui::Point center() const { return m_center; }
    void setCenter(ui::Point center) { m_center = center; }

    // What the setters run after storing the new value.
    void alphaDidChange(double old);
    void transform3DDidChange(const ui::Transform3D& old);
    void sublayerTransform3DDidChange(const ui::Transform3D& old);
    void frameDidChange(ui::Rect old);

private:
    void seed(const ui::AnimatableView& source);
    template <typename A> void run(const std::shared_ptr<A>& animation);

    std::weak_ptr<ui::AnimatableView> m_view;
    double m_alpha = 1;
    ui::Transform3D m_transform3D;
    ui::Transform3D m_sublayerTransform3D;
    ui::Rect m_frame;
    ui::Point m_origin;
    ui::Point m_center;
};

// Springs an object's alpha to a target; no dampiness gives 2·√stiffness.
void springAlpha(const std::shared_ptr<ui::AnimatableView>& object, double target, double stiffness,
                 std::optional<double> dampiness = std::nullopt);

} // namespace tarvel::corekit::anim
