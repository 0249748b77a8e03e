#include "corekit/base/CorePanGestureRecognizer.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

std::shared_ptr<CorePanGestureRecognizer> CorePanGestureRecognizer::create(Action action) {
    return std::make_shared<CorePanGestureRecognizer>(std::move(action));
}

CorePanGestureRecognizer::CorePanGestureRecognizer(Action action) : m_action(std::move(action)) {
}

void CorePanGestureRecognizer::setState(State state) {
    m_state = state;
    if (m_action && (state == State::began || state == State::changed || state == State::ended))
        m_action(*this);
}

ui::Point CorePanGestureRecognizer::translationInView(const ui::View* view) const {
    if (!view)
        return m_translation;
    // A vector, not a place: the difference of two converted points drops the view's position.
    const ui::Point end = view->convertPointFromView(m_translation, nullptr);
    const ui::Point start = view->convertPointFromView({0, 0}, nullptr);
    return {end.x - start.x, end.y - start.y};
}

void CorePanGestureRecognizer::setTranslation(ui::Point translation, const ui::View* view) {
    if (!view) {
        m_translation = translation;
        return;
    }
    const ui::Point end = view->convertPointToView(translation, nullptr);
    const ui::Point start = view->convertPointToView({0, 0}, nullptr);
    m_translation = {end.x - start.x, end.y - start.y};
}

ui::Point CorePanGestureRecognizer::locationInView(const ui::View* view) const {
    if (!view)
        return m_location;
    if (auto window = view->window())
        return view->convertPointFromView(window->mouseLocationOutsideOfEventStream(), nullptr);
    return view->convertPointFromView(m_location, nullptr);
}

} // namespace tarvel::corekit
