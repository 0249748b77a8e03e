/*
 * Remembers which animation currently runs on a view, in one map per family. Entries hold both
 * sides weakly, so dead ones are dropped on lookup or in an occasional sweep.
 */
#include "corekit/animation/Animator_View.h"

#include <algorithm>
#include <array>

namespace tarvel::corekit::anim {

std::shared_ptr<Animator::View::Animation> Animator::View::Map::current(const ui::AnimatableView& view) {
    const auto it = m_entries.find(&view);
    if (it == m_entries.end())
        return nullptr;
    auto animation = it->second.animation.lock();
    // The key is a bare address, which a new view can reuse; the expiry check keeps it from
    // inheriting the old view's animation.
    if (!animation || it->second.view.expired()) {
        m_entries.erase(it);
        return nullptr;
    }
    return animation;
}

void Animator::View::Map::set(const std::shared_ptr<ui::AnimatableView>& view,
                              const std::shared_ptr<Animation>& animation) {
    m_entries[view.get()] = Entry{view, animation};
    if (m_entries.size() >= m_sweepAt)
        sweep();
}

void Animator::View::Map::remove(const ui::AnimatableView& view) {
    m_entries.erase(&view);
}

void Animator::View::Map::sweep() {
    std::erase_if(m_entries,
                  [](const auto& entry) { return entry.second.view.expired() || entry.second.animation.expired(); });
    // Doubling spreads the sweep's cost over many insertions: 100 survivors set the next at 200,
    // 10 at 64.
    m_sweepAt = std::max<std::size_t>(64, 2 * m_entries.size());
}

Animator::View::Map& Animator::View::animations(Family family) {
    static std::array<Map, 4> maps;
    return maps[static_cast<std::size_t>(family)];
}

} // namespace tarvel::corekit::anim
