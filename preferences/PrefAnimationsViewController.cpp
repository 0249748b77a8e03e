/*
 * Builds the pane of animation settings: a speed choice and two switches under three headers. Each
 * row starts from the value in the standard user defaults, and its callback writes a change
 * straight back under the animator's key, so the pane itself holds no state.
 */
#include "preferences/PrefAnimationsViewController.h"

#include <string>
#include <vector>

#include "corekit/animation/Animator_Configuration.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::prefs {
namespace {

using forms::FormView;
using Option = FormView::SelectCell::Option;
using Configuration = corekit::anim::Animator::Configuration;

} // namespace

PrefAnimationsViewController::PrefAnimationsViewController()
    : PrefPaneViewController("animations", platform::localizable("Animations")) {
}

void PrefAnimationsViewController::addRows() {
    const auto tr = [](std::string_view text) { return platform::localizedString(text); };
    // Used only to fill in the starting values. The callbacks fetch the defaults again and capture
    // nothing, so they do not depend on this function's locals.
    auto& settings = *platform::UserDefaults::standard();

    addHeader("general-header", tr("General"));
    addSelect("speed", tr("Speed"),
              std::vector<Option>{{1, tr("Slow"), nullptr, std::nullopt},
                                  {0, tr("Default"), nullptr, std::nullopt},
                                  {2, tr("Fast"), nullptr, std::nullopt}},
              Configuration::current(settings), [](FormView::SelectCell& cell) {
                  platform::UserDefaults::standard()->set(cell.selectedValue(),
                                                          corekit::anim::kAnimatorConfigurationKey);
              });

    addHeader("article-header", tr("Article"));
    addToggle(
        "article", tr("Previous/next article"), Configuration::textContent(settings), [](FormView::ToggleCell& cell) {
            platform::UserDefaults::standard()->set(cell.toggle()->isOn(), corekit::anim::kAnimatorTextContentKey);
        });

    addHeader("lists-header", tr("Lists"));
    addToggle("list", tr("List loading"), Configuration::listLoading(settings), [](FormView::ToggleCell& cell) {
        platform::UserDefaults::standard()->set(cell.toggle()->isOn(), corekit::anim::kAnimatorListLoadingKey);
    });
}

} // namespace tarvel::prefs
