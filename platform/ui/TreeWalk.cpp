#include "platform/ui/TreeWalk.h"

namespace tarvel::ui {
namespace {

std::vector<std::shared_ptr<void>>* s_retired; // main; made on first use, never destroyed

} // namespace

void TreeWalk::releaseRetired() {
    // Releasing may destroy nodes whose destructors start walks of their own: take the list first.
    auto released = std::move(*s_retired);
    s_retired->clear();
    s_hasRetired = false;
}

void TreeWalk::retire(std::shared_ptr<void> node) {
    if (s_depth == 0)
        return;
    if (!s_retired)
        s_retired = new std::vector<std::shared_ptr<void>>;
    s_retired->push_back(std::move(node));
    s_hasRetired = true;
}

} // namespace tarvel::ui
