#pragma once

#include <memory>
#include <vector>

#include "corekit/animation/DisplayLink.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::corekit::anim {

class Animator;

// What each property action reads and writes on its object (Animator_Actions.h).
namespace property {
struct Alpha;
struct Transform3D;
struct SublayerTransform3D;
struct Frame;
struct Origin;
struct OriginX;
struct OriginY;
struct Center;
struct CenterX;
struct CenterY;
} // namespace property

// How an animator keeps its actions whatever their value type.
class AnimatorActionBase {
public:
    virtual ~AnimatorActionBase() = default;
    virtual void cancel() = 0;
    virtual void start() = 0;
    virtual void setAnimator(std::weak_ptr<Animator> animator) = 0;
};

// One animation run: the spring settings, its own display link and its actions (one, in this program). Actions hold
// the animator weakly; while they run, the link's consumer list keeps them alive. Thread: main.
class Animator final : public std::enable_shared_from_this<Animator> {
public:
    template <typename T> struct Value;
    template <typename T> class Action;
    struct Configuration;
    class Scroll;
    template <typename T> class ActionsBase;
    template <typename T, typename Property> class PropertyAction;
    using Alpha = PropertyAction<double, property::Alpha>;
    using Transform3D = PropertyAction<ui::Transform3D, property::Transform3D>;
    using SublayerTransform3D = PropertyAction<ui::Transform3D, property::SublayerTransform3D>;
    struct Translate;
    struct View;

    static constexpr double kDefaultMinBounce = 0.1;
    // For small numbers: transparency, sublayer and scale-only transforms.
    static constexpr double kFineMinBounce = 0.001;

    static std::shared_ptr<Animator> create() { return std::make_shared<Animator>(); }
    Animator() : m_displayLink(DisplayLink::create()) {}
    ~Animator(); // invalidates the link first, so remaining actions never tick again
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    void addAction(std::shared_ptr<AnimatorActionBase> action); // ignored once cancelled
    void start();
    void cancel();

    bool isCancelled() const { return m_cancelled; }
    const std::shared_ptr<DisplayLink>& displayLink() const { return m_displayLink; }
    // Read by the actions on every step, so they may change at any time.
    double stiffness() const { return m_stiffness; }
    void setStiffness(double stiffness) { m_stiffness = stiffness; }
    double dampiness() const { return m_dampiness; }
    void setDampiness(double dampiness) { m_dampiness = dampiness; }
    double minBounce() const { return m_minBounce; }
    void setMinBounce(double minBounce) { m_minBounce = minBounce; }

private:
    bool m_cancelled = false;
    std::shared_ptr<DisplayLink> m_displayLink;
    double m_minBounce = kDefaultMinBounce;
    double m_dampiness = 16; // 0.8 of critical for the default stiffness: 2 × √100 × 0.8
    double m_stiffness = 100;
    std::vector<std::shared_ptr<AnimatorActionBase>> m_actions;
};

} // namespace tarvel::corekit::anim
