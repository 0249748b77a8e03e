#pragma once

#include <memory>

#include "corekit/base/Roles.h"
#include "platform/ui/View.h"

namespace tarvel::ui {
class ViewController;
}

// The responder-chain questions every responder and view answers. They are functions rather than members:
// ui::View::viewController() already names the controller whose own view a view is, while this one walks the chain.
// Thread: main.
namespace tarvel::corekit {

// The responder itself when it is a controller, else the first controller up its next responders; none at the end.
std::shared_ptr<ui::ViewController> viewController(const ui::Responder& responder);
inline std::shared_ptr<ui::ViewController> enclosingViewController(const ui::Responder& responder) {
    return viewController(responder);
}

// The view itself when it is a T, else the nearest superview that is one; none at the top of the tree.
template <typename T> std::shared_ptr<T> enclosingView(const ui::View& view) {
    if (auto self = std::dynamic_pointer_cast<T>(std::const_pointer_cast<ui::Responder>(view.weak_from_this().lock())))
        return self;
    for (auto parent = view.superview(); parent; parent = parent->superview()) {
        if (auto found = std::dynamic_pointer_cast<T>(parent))
            return found;
    }
    return nullptr;
}

inline std::shared_ptr<roles::BarView> enclosingBarView(const ui::View& view) {
    return enclosingView<roles::BarView>(view);
}
inline std::shared_ptr<roles::ScrollView> enclosingCoreScrollView(const ui::View& view) {
    return enclosingView<roles::ScrollView>(view);
}
inline std::shared_ptr<roles::TableViewCell> enclosingTableViewCell(const ui::View& view) {
    return enclosingView<roles::TableViewCell>(view);
}
inline std::shared_ptr<roles::Bar> enclosingBar(const ui::View& view) {
    return enclosingView<roles::Bar>(view);
}
inline std::shared_ptr<roles::FormView> enclosingFormView(const ui::View& view) {
    return enclosingView<roles::FormView>(view);
}
inline std::shared_ptr<roles::TableView> enclosingTableView(const ui::View& view) {
    return enclosingView<roles::TableView>(view);
}

} // namespace tarvel::corekit
