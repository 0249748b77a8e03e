#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvel::ui {

// While a walk over the tree runs (hit test, layout, display, event dispatch), a view or layer taken out of the tree
// is kept alive until the outermost walk ends, so a walk may hold plain pointers; with the children's generation
// count, the list changing under the walk never invalidates it. Thread: main.
class TreeWalk final {
public:
    TreeWalk() { ++s_depth; }
    ~TreeWalk() {
        if (--s_depth == 0 && s_hasRetired)
            releaseRetired();
    }
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Called by whoever drops a child from a list: keeps it until the walk ends, or lets it go now when none runs.
    static void retire(std::shared_ptr<void> node);

    // Visits each child, front to back or back to front, until visit answers true (then true). After a visit that
    // changed the list, the walk goes on from wherever the visited child now is (after it, or at its old place when
    // it was removed), so a child is neither visited twice by the reordering nor read past the end.
    template <typename Node, typename Generation, typename Visit>
    static bool children(const std::vector<std::shared_ptr<Node>>& list, const Generation& generation, bool reverse,
                         Visit&& visit);

private:
    static void releaseRetired();
    static inline int s_depth = 0;           // main
    static inline bool s_hasRetired = false; // main
};

template <typename Node, typename Generation, typename Visit>
bool TreeWalk::children(const std::vector<std::shared_ptr<Node>>& list, const Generation& generation, bool reverse,
                        Visit&& visit) {
    TreeWalk scope;
    auto indexOf = [&list](const Node* node) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == node)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    if (!reverse) {
        std::size_t i = 0;
        while (i < list.size()) {
            Node* child = list[i].get();
            const Generation seen = generation;
            if (visit(*child))
                return true;
            if (generation != seen) {
                const auto at = indexOf(child);
                if (at >= 0)
                    i = static_cast<std::size_t>(at) + 1;
                continue;
            }
            ++i;
        }
        return false;
    }
    std::size_t i = list.size();
    while (i > 0) {
        --i;
        if (i >= list.size()) {
            i = list.size();
            continue;
        }
        Node* child = list[i].get();
        const Generation seen = generation;
        if (visit(*child))
            return true;
        if (generation != seen) {
            const auto at = indexOf(child);
            i = at >= 0 ? static_cast<std::size_t>(at) : std::min(i, list.size());
        }
    }
    return false;
}

} // namespace tarvel::ui
