#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

#include "corekit/animation/Animator_Actions.h"
#include "platform/ui/AnimatableView.h"

namespace tarvel::corekit::anim {

// The running spring animations of views, one per view and property family, findable by view. A new target for a
// view that is already moving cancels the old run and continues with its velocity, so interrupted movements stay
// smooth. Thread: main.
struct Animator::View {
    // A run as the registry sees it, whatever its value type.
    class Animation {
    public:
        virtual ~Animation() = default;
        virtual void cancel() = 0;         // stops where it stands
        virtual void cancelToTarget() = 0; // the same, with the action's flag set for its owner
        // False from the moment its action ends, so its own completion handler no longer finds it running.
        virtual bool isRunning() const = 0;
    };

    // Holds views and runs weakly: an entry is gone once either is destroyed, and a lookup keeps neither alive.
    class Map {
    public:
        std::shared_ptr<Animation> current(const ui::AnimatableView& view);
        void set(const std::shared_ptr<ui::AnimatableView>& view, const std::shared_ptr<Animation>& animation);
        void remove(const ui::AnimatableView& view);
        std::size_t size() const { return m_entries.size(); }

    private:
        struct Entry {
            std::weak_ptr<ui::AnimatableView> view; // a dead one means the address may have been reused
            std::weak_ptr<Animation> animation;
        };
        void sweep();

        std::unordered_map<const ui::AnimatableView*, Entry> m_entries;
        std::size_t m_sweepAt = 64; // entries of views never asked about again are dropped in bulk
    };

    // A frame and an origin run of one view exclude each other: one geometry slot per view.
    enum class Family { alpha, transform3D, sublayerTransform3D, geometry };
    static Map& animations(Family family);
    static Map& alphaAnimations() { return animations(Family::alpha); }
    static Map& transform3DAnimations() { return animations(Family::transform3D); }
    static Map& sublayerTransform3DAnimations() { return animations(Family::sublayerTransform3D); }
    static Map& geometryAnimations() { return animations(Family::geometry); }

    template <typename T> class Base;
    template <typename Self, typename T, Family F, typename ActionT> class Kind;
    class Alpha;
    class Transform3D;
    class SublayerTransform3D;
    class Frame;
    class Origin;
    class Center;
};

// One run of one property of one view: its own animator with one property action and the caller's completion
// handler. It owns itself through `strong` from creation until its action ends, so callers may drop it at once.
template <typename T> class Animator::View::Base : public Animation, public std::enable_shared_from_this<Base<T>> {
public:
    using CompletionHandler = std::function<void(bool cancelled)>;

    std::shared_ptr<Base> strong;
    std::shared_ptr<Animator> animator; // none when the target asked for nothing to start
    std::shared_ptr<ActionsBase<T>> action;
    CompletionHandler completionHandler; // once, when the action ends, with its cancelled flag

    void cancel() override {
        if (action)
            action->cancel();
    }
    void cancelToTarget() override {
        if (action)
            action->cancelToTarget();
    }
    bool isRunning() const override { return action && !action->isDone(); }

protected:
    virtual std::shared_ptr<ActionsBase<T>> makeAction(const std::shared_ptr<ui::AnimatableView>& view,
                                                       const T& target) = 0;
    virtual Map& map() const = 0;

    void init(const std::shared_ptr<ui::AnimatableView>& view, const T& target, double delay) {
        auto running = map().current(*view);
        if (target == cancelAnimationValue<T>()) {
            if (running)
                running->cancel();
            map().remove(*view);
            return;
        }
        T velocity = zero<T>();
        if (running) {
            auto same = std::dynamic_pointer_cast<Base>(running);
            if (same && same->action) {
                if (same->action->position.target == target)
                    return; // already on its way there
                velocity = same->action->position.velocity;
            }
            running->cancel(); // its handler hears true before this run registers
        }
        auto self = this->shared_from_this();
        map().set(view, self);
        strong = self;
        action = makeAction(view, target);
        action->position.velocity = velocity;
        if (!(velocity == zero<T>()))
            action->position.direction = sign(velocity);
        action->delay = delay;
        std::weak_ptr<Base> weakSelf = self;
        action->reservedDoneHandler = [weakSelf](ActionsBase<T>& ended) {
            auto animation = weakSelf.lock();
            if (!animation)
                return;
            auto handler = std::move(animation->completionHandler);
            animation->completionHandler = nullptr;
            if (handler)
                handler(ended.isCancelled());
            animation->strong.reset();
        };
        animator = Animator::create();
        animator->addAction(action);
    }
};

// A concrete run: its value type, its map and its action. `make` is the designated way in; it may start nothing
// (the same target already running, or the cancel value), and then has no animator.
template <typename Self, typename T, Animator::View::Family F, typename ActionT>
class Animator::View::Kind : public Base<T> {
public:
    static std::shared_ptr<Self> make(const std::shared_ptr<ui::AnimatableView>& view, const T& target,
                                      double delay = 0) {
        auto animation = std::make_shared<Self>();
        animation->init(view, target, delay);
        return animation;
    }
    static std::shared_ptr<Animation> current(const ui::AnimatableView& view) { return animations(F).current(view); }
    static void set(const std::shared_ptr<Animation>& animation, const std::shared_ptr<ui::AnimatableView>& view) {
        animations(F).set(view, animation);
    }
    static void remove(const ui::AnimatableView& view) { animations(F).remove(view); }

protected:
    std::shared_ptr<ActionsBase<T>> makeAction(const std::shared_ptr<ui::AnimatableView>& view,
                                               const T& target) override {
        return ActionT::create(view, target);
    }
    Map& map() const override { return animations(F); }
};

class Animator::View::Alpha final : public Kind<Alpha, double, Family::alpha, Animator::Alpha> {};
class Animator::View::Transform3D final
    : public Kind<Transform3D, ui::Transform3D, Family::transform3D, Animator::Transform3D> {};
class Animator::View::SublayerTransform3D final
    : public Kind<SublayerTransform3D, ui::Transform3D, Family::sublayerTransform3D, Animator::SublayerTransform3D> {};
class Animator::View::Frame final : public Kind<Frame, ui::Rect, Family::geometry, Translate::Frame> {};

// The single-axis runs share the geometry slot but are runs over a number, not kinds of the point run.
class Animator::View::Origin final : public Kind<Origin, ui::Point, Family::geometry, Translate::Origin> {
public:
    class X final : public Kind<X, double, Family::geometry, Translate::Origin::X> {};
    class Y final : public Kind<Y, double, Family::geometry, Translate::Origin::Y> {};
};
class Animator::View::Center final : public Kind<Center, ui::Point, Family::geometry, Translate::Center> {
public:
    class X final : public Kind<X, double, Family::geometry, Translate::Center::X> {};
    class Y final : public Kind<Y, double, Family::geometry, Translate::Center::Y> {};
};

} // namespace tarvel::corekit::anim
