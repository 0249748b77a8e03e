#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/Animator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::anim {

// Sub-steps per frame: 2 at 60 fps, 1 at 120, 4 at 30; at least 1 whatever the rate.
inline int springSubsteps(double fps) {
    return std::max(1, static_cast<int>(std::round(120.0 / fps)));
}

// The numbers of one animated value and its integration step: fixed 1/120 s sub-steps for a spring, a per-frame
// factor for a fling, and the rest tests. Plain values only: a step never allocates.
template <typename T> struct Animator::Value {
    T initial;
    T current;               // shown, after the boundaries
    std::optional<T> target; // none: free motion, fed by a drag, then a fling
    T currentUndamped;
    std::optional<AnimatableValueBoundaries<T>> boundaries;
    double progress = 0;
    bool bouncing = false; // overshot the target at least once
    bool done = false;
    T velocity = zero<T>(); // units per second
    T direction = zero<T>();
    T delta = zero<T>(); // drag movement since the last step
    bool didDrag = false;
    std::optional<double> decelerationRate; // per frame, made on the first fling step

    explicit Value(const T& from, std::optional<T> to = std::nullopt)
        : initial(from), current(from), target(std::move(to)), currentUndamped(from) {}

    void step(Action<T>& action);

private:
    T bounded(const T& v) const { return boundaries ? rubberBand(v, *boundaries) : v; }
    void updateDirection() {
        if (!(velocity == zero<T>()))
            direction = sign(velocity);
    }
    void settle() {
        done = true;
        progress = 1;
        bouncing = false;
    }
    void snap() {
        done = true;
        current = *target;
        currentUndamped = current;
        progress = 1;
        bouncing = false;
    }
    void stepSpring(Action<T>& action);
    void stepFree(Action<T>& action);
};

// One animated value in a run, ticked by the animator's display link. The hooks are for the property actions that
// apply the value to a view or layer. Thread: main.
template <typename T>
class Animator::Action : public AnimatorActionBase,
                         public DisplayLinkConsumer,
                         public std::enable_shared_from_this<Animator::Action<T>> {
public:
    using Handler = std::function<void(Action&)>;
    using DragDidEndHandler = std::function<T(Action&)>;

    static std::shared_ptr<Action> create(const T& from, std::optional<T> target) {
        return std::make_shared<Action>(from, std::move(target));
    }
    Action(const T& from, std::optional<T> target)
        : position(from, std::move(target)), m_timestamp(now()), m_initialTime(m_timestamp) {}
    ~Action() override = default;

    Handler tickHandler;
    Handler willBeginHandler; // once, before the first step
    Handler didBeginHandler;  // once, after the first step
    Handler doneHandler;      // once, when finished or cancelled
    DragDidEndHandler dragDidEndHandler;
    Value<T> position;
    double decelerationRate = 0.998;
    double delay = 0; // seconds, waited out before the first step (each tick counts at least one frame)
    std::optional<double> ownMinBounce;
    std::optional<double> ownDampiness;
    std::optional<double> ownStiffness;

    void setAnimator(std::weak_ptr<Animator> animator) override {
        m_animator = std::move(animator);
        const auto owner = m_animator.lock();
        m_owner = owner.get();
        m_ownerLink = owner ? owner->displayLink().get() : nullptr;
    }
    std::shared_ptr<Animator> animator() const { return m_animator.lock(); }
    DisplayLink* displayLink() const {
        auto owner = m_animator.lock();
        return owner ? owner->displayLink().get() : nullptr;
    }

    double minBounce() const {
        if (ownMinBounce)
            return *ownMinBounce;
        auto owner = m_animator.lock();
        return owner ? owner->minBounce() : kDefaultMinBounce;
    }
    double dampiness() const {
        if (ownDampiness)
            return *ownDampiness;
        auto owner = m_animator.lock();
        return owner ? owner->dampiness() : 10;
    }
    double stiffness() const {
        if (ownStiffness)
            return *ownStiffness;
        auto owner = m_animator.lock();
        return owner ? owner->stiffness() : 100;
    }
    // The three spring settings with one look at the animator: a spring step reads them on every sub-step.
    struct SpringSettings {
        double minBounce;
        double dampiness;
        double stiffness;
    };
    SpringSettings springSettings() const {
        const auto owner = ownMinBounce && ownDampiness && ownStiffness ? nullptr : m_animator.lock();
        return springSettings(owner.get());
    }
    // Never below 1: the manager answers 60 without a platform link.
    double fps() const { return m_animator.expired() ? 60.0 : DisplayLinkManager::shared().fps(); }
    double dt() const { return m_dt; }
    bool isCancelled() const { return m_cancelled; }
    bool isDone() const { return m_done; }
    bool isRunning() const { return m_running; }
    bool didEndDragging() const { return m_didEndDragging; }

    void start() override {
        if (m_cancelled || m_running)
            return;
        m_initialTime = now();
        m_timestamp = m_initialTime; // a delay is counted from here
        m_running = true;
        if (auto owner = m_animator.lock())
            owner->displayLink()->addConsumer(this->shared_from_this());
    }

    void cancel() override {
        if (m_done)
            return;
        m_cancelled = true;
        m_done = true;
        finish(displayLink());
    }

    // Drag movement for the next step of a value without a target.
    void feedDrag(const T& movement) {
        position.delta = add(position.delta, movement);
        position.didDrag = true;
    }

    // Ends the drag: springs to what dragDidEndHandler answers, else flings with the last frame's velocity, unless
    // the drag paused for more than 0.05 s before the release.
    void endDrag() {
        if (now() - m_timestamp > platform::Clock::seconds(0.05))
            position.velocity = zero<T>();
        m_didEndDragging = true;
        if (dragDidEndHandler)
            position.target = dragDidEndHandler(*this);
        else
            position.target.reset();
        if (!m_running) {
            auto self = this->shared_from_this(); // its handlers may drop the last outside reference
            start();
            tick(nullptr); // the release's first frame is not lost
        }
    }

    void tick(DisplayLink* link) override {
        if (m_cancelled || m_done)
            return;
        // Without animations a delay would only make the end wait for frames.
        if (m_firstTick && delay > 0 && DisplayLinkManager::shared().animationsEnabled()) {
            const auto ticks = static_cast<int>(std::round(delay * fps()));
            if (m_delayedFrames < ticks) {
                // In time, so a slow renderer does not stretch it; a tick without time passing is one frame, and
                // the first tick is always held back, as a one-frame delay means.
                const auto time = now();
                const bool first = m_delayedFrames == 0;
                m_delayedFrames += std::max(1.0, seconds(time - m_timestamp) * fps());
                m_timestamp = time;
                if (first || m_delayedFrames <= ticks)
                    return;
            }
        }
        // Whoever ticks keeps this action alive through handlers that drop the last outside reference: the display
        // link manager parks what a link lets go until its tick ends. Its tick is one quiet transaction already.
        const bool ownTransaction = !DisplayLinkManager::shared().isInTick();
        if (ownTransaction) {
            ui::Transaction::begin();
            ui::Transaction::setDisableActions(true);
        }
        // The link is held only where a handler or the finish may let it go before its last use here; a plain step
        // does not reach it after the write.
        std::shared_ptr<DisplayLink> heldLink;
        const auto holdLinkIf = [&](bool needed) {
            if (needed && link && !heldLink)
                heldLink = link->shared_from_this();
        };
        holdLinkIf(m_firstTick && m_running);
        if (m_firstTick && m_running) {
            willBegin();
            if (auto handler = std::move(willBeginHandler)) {
                willBeginHandler = nullptr;
                handler(*this);
            }
        }
        // One look at the animator per step, for the link's state and the spring settings. Ticked by its own
        // animator's link while that is valid, the animator is alive: it invalidates the link before it goes.
        if (link && link == m_ownerLink && link->isValid()) {
            setTimestamp(now(), link);
            m_stepSettings = springSettings(m_owner);
        } else {
            const auto owner = m_animator.lock();
            setTimestamp(now(), owner ? owner->displayLink().get() : nullptr);
            m_stepSettings = springSettings(owner.get());
        }
        position.step(*this);
        holdLinkIf(position.done || static_cast<bool>(tickHandler));
        update();
        if (tickHandler)
            tickHandler(*this);
        if (m_firstTick && m_running) {
            didBegin();
            if (auto handler = std::move(didBeginHandler)) {
                didBeginHandler = nullptr;
                handler(*this);
            }
        }
        if (position.done)
            finish(link);
        if (m_running)
            m_firstTick = false;
        if (ownTransaction)
            ui::Transaction::commit();
    }

protected:
    virtual void willBegin() {}
    virtual void didBegin() {}
    virtual void update() {}
    virtual void didFinish(bool cancelled) { (void)cancelled; }

    void finish(DisplayLink* link) {
        m_running = false;
        m_done = true;
        willBeginHandler = nullptr;
        didBeginHandler = nullptr;
        tickHandler = nullptr;
        didFinish(m_cancelled);
        if (auto handler = std::move(doneHandler)) {
            doneHandler = nullptr;
            handler(*this);
        }
        if (link)
            link->removeConsumer(this);
    }

private:
    friend struct Value<T>;

    static platform::Clock::TimePoint now() {
        const auto& frame = DisplayLinkManager::shared().frameTime();
        return frame ? *frame : platform::Clock::current().now();
    }
    SpringSettings springSettings(const Animator* owner) const {
        return {ownMinBounce ? *ownMinBounce
                : owner      ? owner->minBounce()
                             : kDefaultMinBounce,
                ownDampiness ? *ownDampiness
                : owner      ? owner->dampiness()
                             : 10,
                ownStiffness ? *ownStiffness
                : owner      ? owner->stiffness()
                             : 100};
    }
    static double seconds(platform::Clock::Duration duration) {
        return std::chrono::duration<double>(duration).count();
    }
    // A running link's step covers the time since the last one, never less than a nominal frame (a tick without time
    // passing, and the first step, are one frame), so a renderer that draws fewer frames than the monitor's rate
    // drops frames instead of slowing every animation down. Springs and flings step it in whole nominal frames, at
    // most kLongestStep's worth, so a stall neither jumps an animation to its end nor throws a fling far.
    void setTimestamp(platform::Clock::TimePoint time, const DisplayLink* link) {
        const double frame = 1.0 / fps();
        m_stepFrames = 1;
        if (link && link->isPaused()) {
            m_dt = seconds(time - m_timestamp);
            m_frameDt = m_dt;
            m_frameCarry = 0;
        } else {
            const double elapsed = m_firstTick ? 0 : seconds(time - m_timestamp);
            m_frameDt = frame;
            if (elapsed > frame) {
                // A drag's velocity is its movement over the whole time.
                m_dt = elapsed;
                // Whole frames, the part of one left over carried to the next step; the nudge keeps a step of
                // exactly four frames from reading as 3.999….
                const double frames = std::min(elapsed, std::max(frame, kLongestStep)) * fps() + m_frameCarry;
                m_stepFrames = std::max(1, static_cast<int>(frames + 1e-6));
                m_frameCarry = std::max(0.0, frames - m_stepFrames);
            } else {
                m_dt = frame;
                m_frameCarry = 0;
            }
        }
        m_timestamp = time;
    }
    // Six frames at 60: renderers down to ten frames a second keep an animation's duration.
    static constexpr double kLongestStep = 0.1;

    std::weak_ptr<Animator> m_animator;
    // The animator and its link as set, for the steps its link ticks; never followed without that check.
    const Animator* m_owner = nullptr;
    const DisplayLink* m_ownerLink = nullptr;
    bool m_cancelled = false;
    bool m_done = false;
    double m_dt = 0;
    platform::Clock::TimePoint m_timestamp;
    platform::Clock::TimePoint m_initialTime;
    bool m_firstTick = true;
    double m_delayedFrames = 0;
    int m_stepFrames = 1;    // whole frames at the nominal rate the step stands for
    double m_frameDt = 0;    // the time of one of those frames
    double m_frameCarry = 0; // less than a frame of time not yet stepped
    bool m_running = false;
    bool m_didEndDragging = false;
    SpringSettings m_stepSettings{}; // as the current step reads them
};

template <typename T> void Animator::Value<T>::step(Action<T>& action) {
    if (action.isCancelled())
        return;
    if (target)
        stepSpring(action);
    else
        stepFree(action);
}

template <typename T> void Animator::Value<T>::stepSpring(Action<T>& action) {
    // On the moving components alone: a transform's other twelve entries never change inside the loop, so the
    // sub-steps work on plain numbers and the values are written back once.
    using C = AnimatableComponents<T>;
    constexpr std::size_t kCount = C::kCount;
    const T& t = *target;
    const auto& settings = action.m_stepSettings;
    if (settings.stiffness < 1 || !DisplayLinkManager::shared().animationsEnabled()) {
        snap();
        return;
    }
    const double minBounce = settings.minBounce;
    const double dt = action.m_frameDt;
    std::array<double, kCount> x, v, to;
    for (std::size_t i = 0; i < kCount; ++i) {
        x[i] = C::get(currentUndamped, i);
        v[i] = C::get(velocity, i);
        to[i] = C::get(t, i);
    }
    // The acceleration is added unscaled, on the stiffness and damping divided by 105: the tuning of every spring
    // setting in the program rests on this rule.
    const double stiffness = -settings.stiffness / 105;
    const double damping = settings.dampiness / 105;
    // The direction follows the velocity of the last sub-step that moved. A velocity counts as zero only with its
    // other entries zero too, which the loop leaves as they are.
    std::optional<bool> restIsZero;
    const int n = springSubsteps(action.fps());
    // A step of several frames runs each of them as its own step, the rest test included, so a spring ends where
    // and when it would at the nominal rate.
    for (int frame = 0; frame < action.m_stepFrames; ++frame) {
        bool resting = true;
        for (std::size_t i = 0; i < kCount; ++i)
            resting = resting && std::abs(x[i] - to[i]) < minBounce && std::abs(v[i]) * dt < minBounce;
        if (resting) {
            for (std::size_t i = 0; i < kCount; ++i)
                C::set(velocity, i, v[i]);
            snap();
            return;
        }
        for (int step = 0; step < n; ++step) {
            bool moving = false;
            for (std::size_t i = 0; i < kCount; ++i) {
                const double offset = x[i] - to[i];
                const double a = offset * stiffness - v[i] * damping;
                v[i] = v[i] + a;
                x[i] = to[i] + (offset + v[i] / 120);
                moving = moving || v[i] != 0;
            }
            if (!moving) {
                if (!restIsZero) {
                    T rest = velocity;
                    for (std::size_t i = 0; i < kCount; ++i)
                        C::set(rest, i, 0);
                    restIsZero = rest == zero<T>();
                }
                moving = !*restIsZero;
            }
            if (moving) {
                // sign() in place: a transform's other entries are the identity's, and the other values have none.
                if constexpr (std::is_same_v<T, ui::Transform3D>)
                    direction = ui::Transform3D::identity();
                for (std::size_t i = 0; i < kCount; ++i)
                    C::set(direction, i, componentSign<T>(i, v[i]));
            }
        }
    }
    // Each value is made whole before it is read as a whole, so no read waits on the writes of its parts.
    for (std::size_t i = 0; i < kCount; ++i)
        C::set(velocity, i, v[i]);
    currentUndamped = t;
    for (std::size_t i = 0; i < kCount; ++i)
        C::set(currentUndamped, i, x[i]);
    if constexpr (std::is_same_v<T, double>) {
        current = bounded(currentUndamped);
    } else {
        // Only numbers have boundaries.
        current = t;
        for (std::size_t i = 0; i < kCount; ++i)
            C::set(current, i, x[i]);
    }
    progress = anim::progress(currentUndamped, initial, t);
    if (progress > 1)
        bouncing = true;
    if (isNaN(current))
        snap();
}

template <typename T> void Animator::Value<T>::stepFree(Action<T>& action) {
    if (didDrag) {
        didDrag = false;
        const T d = delta;
        delta = zero<T>();
        velocity = divided(d, action.dt());
        updateDirection();
        currentUndamped = add(currentUndamped, d);
        current = bounded(currentUndamped);
        return;
    }
    if (action.dragDidEndHandler || !action.didEndDragging())
        return;
    if (!decelerationRate)
        decelerationRate = std::pow(action.decelerationRate, 3600.0 / DisplayLinkManager::shared().fps());
    const double r = *decelerationRate;
    // The slowing is per frame: a longer step runs the frames it stands for, so a fling travels as far and as long
    // as at the nominal rate.
    const int frames = action.m_stepFrames;
    const double dt = action.m_frameDt;
    for (int frame = 0; frame < frames; ++frame) {
        const T speed = magnitude(velocity);
        if (isLess(speed, action.minBounce())) {
            settle();
            return;
        }
        const bool inside = current == currentUndamped;
        if (inside && isLess(speed, 20)) {
            settle();
            return;
        }
        if (inside && isLess(speed, 200)) {
            velocity = scaled(velocity, r);
            updateDirection();
        }
        velocity = scaled(velocity, r);
        updateDirection();
        currentUndamped = add(currentUndamped, scaled(velocity, dt));
        current = bounded(currentUndamped);
    }
}

} // namespace tarvel::corekit::anim
