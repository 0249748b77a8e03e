#include "preferences/PrefControlling.h"

#include "corekit/forms/FormColumn.h"
#include "platform/foundation/Localization.h"
#include "preferences/PrefAnimationsViewController.h"
#include "preferences/PrefAppearanceViewController.h"
#include "preferences/PrefGeneralViewController.h"
#include "preferences/PrefGesturesViewController.h"
#include "preferences/PrefReadingAidViewController.h"
#include "preferences/PrefReadingViewController.h"
#include "preferences/PrefServicesViewController.h"
#include "preferences/PrefSharingViewController.h"
#include "preferences/PrefShortcutsViewController.h"

namespace tarvel::prefs {
namespace {

template <typename Pane> PrefControlling::Maker formMaker() {
    return [] { return forms::FormColumn::create(std::make_shared<Pane>()); };
}

} // namespace

std::string PrefControlling::title() const {
    return platform::localizedString(std::string(titleKey));
}

ui::ImageRef PrefControlling::image() const {
    auto image = ui::Image::named(imageName);
    return image ? image : ui::Image::empty();
}

const std::vector<PrefControlling>& prefPanes() {
    static const std::vector<PrefControlling> panes = {
        {platform::localizable("General"), "PrefGeneral", formMaker<PrefGeneralViewController>()},
        {platform::localizable("Appearance"), "PrefAppearance", formMaker<PrefAppearanceViewController>()},
        {platform::localizable("Reading"), "PrefReading", formMaker<PrefReadingViewController>()},
        {platform::localizable("Bionic Reading"), "PrefBionicReading", formMaker<PrefReadingAidViewController>()},
        {platform::localizable("Animations"), "PrefAnimations", formMaker<PrefAnimationsViewController>()},
        {platform::localizable("Shortcuts"), "PrefShortcuts", formMaker<PrefShortcutsViewController>()},
        {platform::localizable("Gestures"), "PrefGestures", formMaker<PrefGesturesViewController>()},
        {platform::localizable("Actions and Sharing"), "PrefSharing", formMaker<PrefSharingViewController>()},
        {platform::localizable("Services"), "PrefServices", formMaker<PrefServicesViewController>()},
    };
    return panes;
}

std::optional<std::size_t> prefPaneIndex(std::string_view titleKey) {
    const auto& panes = prefPanes();
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i].titleKey == titleKey)
            return i;
    return std::nullopt;
}

} // namespace tarvel::prefs
