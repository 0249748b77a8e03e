#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"

namespace tarvel::ui {
class View;
}

namespace tarvel::corekit {

// A pan in progress, which the window drives from scroll events: its state, the translation so far (kept in window
// coordinates, handed out in any view's) and the pointer's location. The action runs on each change to began,
// changed or ended. Thread: main.
class CorePanGestureRecognizer : public ui::GestureRecognizer {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    using Action = std::function<void(CorePanGestureRecognizer&)>;

    static std::shared_ptr<CorePanGestureRecognizer> create(Action action = {});
    explicit CorePanGestureRecognizer(Action action = {});

    State state() const { return m_state; }
    void setState(State state);
    // The view the recogniser belongs to; weak.
    std::shared_ptr<ui::View> view() const { return m_view.lock(); }
    void setView(const std::shared_ptr<ui::View>& view) { m_view = view; }

    // In the view's coordinates (flipped, scaled by its bounds); no view: the window's.
    ui::Point translationInView(const ui::View* view) const;
    void setTranslation(ui::Point translation, const ui::View* view);
    // The pointer where the window last saw it, in the view; without a view in a window, the location of the event
    // that last drove the recogniser (setLocationInWindow), in the view, or in the window without a view.
    ui::Point locationInView(const ui::View* view) const;
    void setLocationInWindow(ui::Point location) { m_location = location; }

    // Set and read by the navigation controller while it hands a pan on.
    bool forwarding = false;

private:
    Action m_action;
    State m_state = State::possible;
    std::weak_ptr<ui::View> m_view;
    ui::Point m_translation; // window coordinates
    ui::Point m_location;    // window coordinates
};

} // namespace tarvel::corekit
