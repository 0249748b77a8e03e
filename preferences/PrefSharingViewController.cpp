/*
 * Gives each available sharing service a shortcut row, a toolbar switch if the service can be
 * shown there, and a space after them. Shortcut changes are saved by the row that
 * makeSavingShortcutRow() builds, while the switches edit a set in memory and store it through
 * Settings. The reset goes over shortcut rows only, so it leaves the toolbar choices as they are.
 */
#include "preferences/PrefSharingViewController.h"

#include <memory>
#include <set>
#include <utility>

#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/base/CoreImageView.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/FormView_ShortcutCell.h"
#include "platform/foundation/Localization.h"
#include "preferences/PrefShortcutsViewController.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using forms::FormValue;
using forms::FormView;

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

constexpr double kIconSide = 24;

} // namespace

PrefSharingViewController::PrefSharingViewController()
    : PrefPaneViewController("sharing", platform::localizable("Actions and Sharing")) {
}

void PrefSharingViewController::resetShortcuts() {
    resetShortcutRows(*this);
}

void PrefSharingViewController::addRows() {
    // Shared because the switch handlers outlive this method and must see each other's changes.
    // From a stored {a}, turning b on writes {a, b} and then turning a off writes {b}; with a copy
    // per switch the second write would lose b.
    auto toolbar = std::make_shared<std::set<std::string>>(Settings::toolbarSharingServices());
    addHeader("sharing-shortcuts", tr("Services"));
    for (const auto& service : app::SharingPicker::availableServices()) {
        // Two services of one title (a desktop's two mail programs) share the shortcut kept under that title.
        const auto shortcut = corekit::CoreShortcut::sharingServiceShortcut(service->identifier(), service->title());
        auto row = makeSavingShortcutRow(shortcut, std::nullopt);
        formView()->addCell(row);
        // A service without an image skips this block and keeps a row of text alone.
        if (const auto& image = service->image()) {
            row->setImageSize(ui::Size(kIconSide, kIconSide));
            row->setImage(image);
            row->setImageViewVisible(true);
            // Service images are alpha masks, drawn in the face's colour like the other row icons.
            if (const auto& view = row->imageView()) {
                view->setTint(corekit::CoreImageView::Tint::cell);
                view->setNeedsDisplay();
            }
            row->refresh();
        }
        row->labelView()->setFont(corekit::fonts::bodyMedium());
        row->updateLabelWidth();

        // The shortcut's identifier, not the service's, is what the toolbar set holds, so the
        // lookup, insert and erase below must all use it. The handler captures its own copy of the
        // string.
        const auto& identifier = shortcut->identifier();
        if (service->canBeShownInToolbar()) {
            auto toggle = FormView::Cell::make<FormView::ToggleCell>(
                FormView::Cell::Size::small, compactLayout(), "toolbar-" + identifier, tr("Show in toolbar"),
                FormValue(toolbar->count(identifier) > 0), [toolbar, identifier](FormView::ToggleCell& cell) {
                    if (cell.toggle()->isOn())
                        toolbar->insert(identifier);
                    else
                        toolbar->erase(identifier);
                    Settings::setToolbarSharingServices(*toolbar);
                });
            formView()->addCell(toggle);
            toggle->labelView()->setAlpha(0.5);
            toggle->labelInsetLeft = kIconSide; // the title lines up after the service's icon above
            toggle->refresh();
        }
        addSpace("space-" + identifier, 8);
    }
    addSpace("space-rest", 24);
    addResetShortcutsRow(*this);
    addHeader("s1", "");
}

} // namespace tarvel::prefs
