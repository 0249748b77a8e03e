#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "corekit/animation/Animator_Action.h"
#include "platform/ui/AnimatableView.h"

namespace tarvel::corekit::anim {

// An action that writes its value into one property of an animatable object: every step to the object's backing
// object (a layer-backed view's layer, which is cheap), and on a normal end the target once more to the object
// itself. A cancel writes nothing, so the property stays where the last step left it. The object is held weakly;
// once it is gone the writes do nothing and the action still runs to its end. Thread: main.
template <typename T> class Animator::ActionsBase : public Action<T> {
public:
    using ReservedDoneHandler = std::function<void(ActionsBase&)>;

    ActionsBase(std::weak_ptr<ui::AnimatableView> view, const T& from, std::optional<T> target)
        : Action<T>(from, std::move(target)), targetView(std::move(view)) {}

    std::weak_ptr<ui::AnimatableView> targetView;
    ReservedDoneHandler reservedDoneHandler; // the owner's end callback, after the final write
    bool shouldCancelToTarget = false;       // for the owner to read; the action itself ignores it

    virtual void apply(const T& value, bool toBacking) {
        (void)value;
        (void)toBacking;
    }

    void cancelToTarget() {
        shouldCancelToTarget = true;
        cancel();
    }

    void cancel() override {
        // The done handler may release the owner and with it the animator and its link, which the finishing
        // path still uses after the handler.
        auto keepAnimator = this->animator();
        auto keepSelf = this->shared_from_this();
        Action<T>::cancel();
    }

protected:
    // Writes to the backing object when asked for and present, else to the object; nothing once it is gone. The
    // object is held for the write, and it keeps its backing object.
    template <typename Write> void withReceiver(bool toBacking, Write write) const {
        const auto view = targetView.lock();
        if (!view)
            return;
        ui::AnimatableView* backing = toBacking ? view->backingObject() : nullptr;
        write(backing ? *backing : *view);
    }

    virtual bool writesTargetAtEnd() const { return true; }

    void update() override { apply(this->position.current, true); }

    void didFinish(bool cancelled) override {
        if (writesTargetAtEnd() && this->position.target && !cancelled)
            apply(*this->position.target, false);
        if (reservedDoneHandler)
            reservedDoneHandler(*this);
    }
};

// One property action per property: Property reads and writes the value and says whether the end writes the
// target and which rest threshold the action picks for itself.
template <typename T, typename Property> class Animator::PropertyAction : public ActionsBase<T> {
public:
    using Value = T;

    // The start value given, as the geometry animations do.
    static std::shared_ptr<PropertyAction> create(std::weak_ptr<ui::AnimatableView> view, const T& from,
                                                  std::optional<T> target) {
        return std::make_shared<PropertyAction>(std::move(view), from, std::move(target));
    }
    // The start value read from the object's backing object, else the object.
    static std::shared_ptr<PropertyAction> create(const std::shared_ptr<ui::AnimatableView>& view,
                                                  std::optional<T> target) {
        auto backing = view->backingView();
        const T from = Property::read(backing ? *backing : *view);
        auto action = create(view, from, target);
        Property::configure(*action, from, target);
        return action;
    }

    PropertyAction(std::weak_ptr<ui::AnimatableView> view, const T& from, std::optional<T> target)
        : ActionsBase<T>(std::move(view), from, std::move(target)) {}

    void apply(const T& value, bool toBacking) override {
        this->withReceiver(toBacking, [&value](ui::AnimatableView& object) { Property::write(object, value); });
    }

protected:
    bool writesTargetAtEnd() const override { return Property::kWritesTargetAtEnd; }
};

namespace property {

// Configuration that leaves the animator's threshold in charge.
struct AnimatorThreshold {
    template <typename A, typename T> static void configure(A&, const T&, const std::optional<T>&) {}
};

// Small numbers: the finer rest threshold.
struct FineThreshold {
    template <typename A, typename T> static void configure(A& action, const T&, const std::optional<T>&) {
        action.ownMinBounce = Animator::kFineMinBounce;
    }
};

struct Alpha : FineThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static double read(const ui::AnimatableView& v) { return v.alpha(); }
    static void write(ui::AnimatableView& v, double value) { v.setAlpha(value); }
};

// The transforms never write the target at the end: the last step has put it on the backing layer.
struct Transform3D {
    static constexpr bool kWritesTargetAtEnd = false;
    static ui::Transform3D read(const ui::AnimatableView& v) { return v.transform3D(); }
    static void write(ui::AnimatableView& v, const ui::Transform3D& value) { v.setTransform3D(value); }
    // A scale-only change moves small numbers; anything else rests with the animator's threshold.
    template <typename A>
    static void configure(A& action, const ui::Transform3D& from, const std::optional<ui::Transform3D>& target) {
        if (!target)
            return;
        auto unscaled = [](ui::Transform3D t) {
            t.m11 = 1;
            t.m22 = 1;
            return t;
        };
        const auto identity = ui::Transform3D::identity();
        if (unscaled(from) == identity && unscaled(*target) == identity &&
            (from.m11 != target->m11 || from.m22 != target->m22))
            action.ownMinBounce = Animator::kFineMinBounce;
    }
};

struct SublayerTransform3D : FineThreshold {
    static constexpr bool kWritesTargetAtEnd = false;
    static ui::Transform3D read(const ui::AnimatableView& v) { return v.sublayerTransform3D(); }
    static void write(ui::AnimatableView& v, const ui::Transform3D& value) { v.setSublayerTransform3D(value); }
};

struct Frame : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static ui::Rect read(const ui::AnimatableView& v) { return v.frame(); }
    static void write(ui::AnimatableView& v, const ui::Rect& value) { v.setFrame(value); }
};

// The frame is read, its origin changed and written back, so the size stays.
struct Origin : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static ui::Point read(const ui::AnimatableView& v) { return v.frame().origin; }
    static void write(ui::AnimatableView& v, const ui::Point& value) {
        ui::Rect f = v.frame();
        f.origin = value;
        v.setFrame(f);
    }
};

struct OriginX : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static double read(const ui::AnimatableView& v) { return v.frame().origin.x; }
    static void write(ui::AnimatableView& v, double value) {
        ui::Rect f = v.frame();
        f.origin.x = value;
        v.setFrame(f);
    }
};

struct OriginY : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static double read(const ui::AnimatableView& v) { return v.frame().origin.y; }
    static void write(ui::AnimatableView& v, double value) {
        ui::Rect f = v.frame();
        f.origin.y = value;
        v.setFrame(f);
    }
};

struct Center : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static ui::Point read(const ui::AnimatableView& v) { return v.center(); }
    static void write(ui::AnimatableView& v, const ui::Point& value) { v.setCenter(value); }
};

struct CenterX : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static double read(const ui::AnimatableView& v) { return v.center().x; }
    static void write(ui::AnimatableView& v, double value) { v.setCenter({value, v.center().y}); }
};

struct CenterY : AnimatorThreshold {
    static constexpr bool kWritesTargetAtEnd = true;
    static double read(const ui::AnimatableView& v) { return v.center().y; }
    static void write(ui::AnimatableView& v, double value) { v.setCenter({v.center().x, value}); }
};

} // namespace property

// The geometry actions; the single-axis ones are nested in the action of their point.
struct Animator::Translate {
    using Frame = PropertyAction<ui::Rect, property::Frame>;
    struct Origin : PropertyAction<ui::Point, property::Origin> {
        using PropertyAction::PropertyAction;
        using X = PropertyAction<double, property::OriginX>;
        using Y = PropertyAction<double, property::OriginY>;
    };
    struct Center : PropertyAction<ui::Point, property::Center> {
        using PropertyAction::PropertyAction;
        using X = PropertyAction<double, property::CenterX>;
        using Y = PropertyAction<double, property::CenterY>;
    };
};

} // namespace tarvel::corekit::anim
