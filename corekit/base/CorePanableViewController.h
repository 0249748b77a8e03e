#pragma once

#include "corekit/base/CorePanGestureRecognizer.h"
#include "corekit/base/Roles.h"
#include "platform/ui/Event.h"

namespace tarvel::corekit {

// A controller that a horizontal scroll-wheel gesture pans (the column navigation controller): the window asks it
// whether the gesture may start a pan, then hands it every state of the pan. Thread: main.
class CorePanableViewController : public virtual roles::Role {
public:
    // Any state, began to ended.
    virtual void handlePan(CorePanGestureRecognizer& pan) = 0;
    // The scroll-wheel event that would start the pan, with the recogniser's first translation set.
    virtual bool shouldBeginPan(CorePanGestureRecognizer& pan, const ui::Event& event) = 0;
};

} // namespace tarvel::corekit
