#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "corekit/animation/Animator_Action.h"

namespace tarvel::corekit::anim {

// The scroll view's run: one number, the scroll position, springing to a target or fed by a drag and flung. Each
// start replaces the run but carries its velocity, so a target picked mid-fling continues smoothly. Thread: main.
class Animator::Scroll final : public std::enable_shared_from_this<Animator::Scroll> {
public:
    using ScrollAction = Action<double>;
    using Handler = std::function<void(ScrollAction&)>;
    using DragDidEndHandler = std::function<double(ScrollAction&)>;

    // What the run needs of its scroll view, which the scroll view implements.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual double undampedY() const = 0; // the position before the rubber band
    };

    static constexpr double kStiffness = 300;
    static constexpr double kDampiness = 34.64101615137755; // critical: 2√300

    static std::shared_ptr<Scroll> create(std::weak_ptr<Owner> owner);
    explicit Scroll(std::weak_ptr<Owner> owner) : m_owner(std::move(owner)) {}

    // Without a target the action stays unstarted: the owner starts it with the first drag movement.
    void start(std::optional<double> target);
    void cancel();

    const std::shared_ptr<Animator>& animator() const { return m_animator; }
    const std::shared_ptr<ScrollAction>& action() const { return m_action; }

    Handler tickHandler; // applies the position; only the current run's action reaches it
    DragDidEndHandler dragDidEndHandler;
    Handler doneHandler;

private:
    std::weak_ptr<Owner> m_owner;
    std::shared_ptr<Animator> m_animator;
    std::shared_ptr<ScrollAction> m_action;
};

} // namespace tarvel::corekit::anim
