/*
 * Lists the shared shortcuts as recorder rows and supplies the row, reset and button helpers that
 * other shortcut panes can use. A recorded change reaches the CoreShortcut through its row, whose
 * handler then saves it. A reset works on the form instead: it finds the shortcut rows among the
 * cells, sets each shortcut to its default and saves it directly.
 */
#include "preferences/PrefShortcutsViewController.h"

#include <utility>

#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/FormView_ShortcutCell.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "preferences/PrefGeneralViewController.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using corekit::CoreShortcut;
using forms::FormView;

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

} // namespace

std::shared_ptr<FormView::ShortcutCell> makeSavingShortcutRow(std::shared_ptr<CoreShortcut> shortcut,
                                                              std::optional<std::string> title) {
    // Copied out before the call below, since the order in which arguments are evaluated is
    // unspecified: reading the identifier in the same list as std::move(shortcut) could go through
    // an emptied pointer.
    auto key = shortcut->identifier();
    return FormView::Cell::make<FormView::ShortcutCell>(std::move(key), std::move(shortcut), std::move(title),
                                                        [](FormView::ShortcutCell& row) { row.shortcut()->save(); });
}

void resetShortcutRows(forms::FormViewController& form) {
    // Runs before the loop, so no recorder is still active while its shortcut is being changed. A
    // form that is in no window has no first responder to take away.
    if (auto window = form.view()->window())
        window->makeFirstResponder(nullptr);
    for (const auto& cell : form.formView()->cells()) {
        // The form also holds headers, spaces, switches and buttons; for those the cast gives null
        // and they are passed over.
        const auto row = std::dynamic_pointer_cast<FormView::ShortcutCell>(cell);
        if (!row)
            continue;
        const auto& shortcut = row->shortcut();
        // Flags and key are both set before the one save(), so a default is stored as a whole and
        // never as a new half beside an old one.
        shortcut->setModifierFlags(shortcut->defaultModifierFlags());
        shortcut->setKeyEquivalent(shortcut->defaultKeyEquivalent());
        shortcut->save(); // the default is written, not the entry removed
        // The shortcut was changed behind the control's back, so the control has to be told to
        // draw the new combination.
        row->shortcutControl()->setNeedsDisplay();
    }
}

void addResetShortcutsRow(forms::FormViewController& form, std::function<void()> reset) {
    form.formView()->addCell(FormView::Cell::make<FormView::ButtonCell>(
        FormView::Cell::Size::regular, "reset", tr("Reset to Defaults…"), nullptr, std::nullopt,
        [reset = std::move(reset)](FormView::ButtonCell&) { reset(); }));
}

PrefShortcutsViewController::PrefShortcutsViewController()
    : PrefPaneViewController("shortcuts", platform::localizable("Shortcuts")) {
}

void PrefShortcutsViewController::addRows() {
    // Leaving the title out passes std::nullopt on to the row; only the toggles below give one.
    const auto add = [this](const std::shared_ptr<CoreShortcut>& shortcut,
                            std::optional<std::string> title = std::nullopt) {
        formView()->addCell(makeSavingShortcutRow(shortcut, std::move(title)));
    };
    addHeader("accounts", tr("Accounts"));
    add(CoreShortcut::syncAll());
    add(CoreShortcut::showAccounts());

    addHeader("subscriptions", tr("Subscriptions"));
    add(CoreShortcut::syncSubscription());
    add(CoreShortcut::previousSubscription());
    add(CoreShortcut::nextSubscription());
    add(CoreShortcut::toggleFolder());
    add(CoreShortcut::addSubscription());

    // The toggles' menu titles follow their state ("Mark as Read"); out of the menu they need their fixed names.
    addHeader("item", tr("Item"));
    add(CoreShortcut::previousItem());
    add(CoreShortcut::nextItem());
    add(CoreShortcut::toggleRead(), tr("Toggle Read"));
    add(CoreShortcut::toggleStarred(), tr("Toggle Starred"));
    add(CoreShortcut::tags());
    add(CoreShortcut::viewArticle());
    add(CoreShortcut::toggleReaderView(), tr("Toggle Reader View"));
    add(CoreShortcut::toggleReadingAidView(), tr("Toggle Bionic Reader View"));
    add(CoreShortcut::viewInBrowser());
    add(CoreShortcut::openInDefaultBrowser());
    add(CoreShortcut::filter());
    add(CoreShortcut::clear());
    addSpace("mark-all-space", 8);
    add(CoreShortcut::markAllAsRead());

    const auto confirm = Settings::Key::itemConfirmReadAll;
    addToggle(
        "read-all-confirm", tr("Ask before marking all as read"),
        Settings::hasValue(confirm) ? platform::UserDefaults::standard()->boolValue(Settings::rawValue(confirm)) : true,
        [](FormView::ToggleCell& cell) { PrefGeneralViewController::readAllConfirmDidChange(cell.toggle()->isOn()); });

    addHeader("s1", "");
    addResetShortcutsRow(*this);
    addHeader("s1", "");
}

} // namespace tarvel::prefs
