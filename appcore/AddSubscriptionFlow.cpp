/*
 * Keeps one process-wide presenter in a function-local static: the setter replaces it whole on the
 * main thread, and the getter returns a reference to that same slot.
 */
#include "appcore/AddSubscriptionFlow.h"

#include <utility>

#include "platform/ui/MainThread.h"

namespace tarvel::app {
namespace {
AddSubscriptionPresenter& installed() {
    static AddSubscriptionPresenter presenter; // main
    return presenter;
}
} // namespace

void setAddSubscriptionPresenter(AddSubscriptionPresenter presenter) {
    TARVEL_UI_ASSERT_MAIN();
    installed() = std::move(presenter);
}

const AddSubscriptionPresenter& addSubscriptionPresenter() {
    return installed();
}

} // namespace tarvel::app
