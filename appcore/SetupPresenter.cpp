/*
 * Holds the installed presenter in a function-local static, empty until setShared(); shared()
 * hands out a share of it, so a replacement does not destroy one still in use.
 */
#include "appcore/SetupPresenter.h"

#include <utility>

namespace tarvel::lists {
namespace {
std::shared_ptr<SetupPresenter>& installed() {
    static std::shared_ptr<SetupPresenter> presenter; // main
    return presenter;
}
} // namespace

std::shared_ptr<SetupPresenter> SetupPresenter::shared() {
    return installed();
}

void SetupPresenter::setShared(std::shared_ptr<SetupPresenter> presenter) {
    installed() = std::move(presenter);
}

} // namespace tarvel::lists
