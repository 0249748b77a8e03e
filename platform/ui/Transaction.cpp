#include "platform/ui/Transaction.h"

#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/support/Check.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

struct State {
    std::vector<bool> disableActions; // one entry per open explicit transaction
    bool implicitOpen = false;
    std::uint64_t implicitGeneration = 0; // tells a posted implicit commit whether it is still the open one
    std::vector<std::weak_ptr<Window>> changed;
};

State& state() {
    static auto* const instance = new State; // main only; never destroyed, windows may outlive statics
    return *instance;
}

void deliver() {
    auto windows = std::move(state().changed);
    state().changed.clear();
    for (auto& weak : windows)
        if (auto window = weak.lock())
            window->requestRedraw();
}

void commitIfOutermost() {
    auto& s = state();
    if (s.disableActions.empty() && !s.implicitOpen)
        deliver();
}

} // namespace

void Transaction::begin() {
    TARVEL_UI_ASSERT_MAIN();
    state().disableActions.push_back(false);
}

void Transaction::commit() {
    TARVEL_UI_ASSERT_MAIN();
    TARVEL_CHECK(!state().disableActions.empty());
    state().disableActions.pop_back();
    commitIfOutermost();
}

void Transaction::flush() {
    TARVEL_UI_ASSERT_MAIN();
    auto& s = state();
    if (!s.implicitOpen)
        return;
    s.implicitOpen = false;
    ++s.implicitGeneration;
    commitIfOutermost();
}

bool Transaction::disableActions() {
    TARVEL_UI_ASSERT_MAIN();
    return !state().disableActions.empty() && state().disableActions.back();
}

void Transaction::setDisableActions(bool disable) {
    TARVEL_UI_ASSERT_MAIN();
    if (!state().disableActions.empty())
        state().disableActions.back() = disable;
}

void Transaction::noteChange(const std::shared_ptr<Window>& window) {
    TARVEL_UI_ASSERT_MAIN();
    auto& s = state();
    if (window->m_redrawNoted)
        return;
    window->m_redrawNoted = true;
    s.changed.push_back(window);
    if (s.disableActions.empty() && !s.implicitOpen) {
        s.implicitOpen = true;
        const auto generation = s.implicitGeneration;
        platform::MainQueue::async([generation] {
            if (state().implicitOpen && state().implicitGeneration == generation)
                flush();
        });
    }
}

} // namespace tarvel::ui
