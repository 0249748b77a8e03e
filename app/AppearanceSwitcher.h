#pragma once

#include <functional>
#include <optional>

#include "appcore/LayoutClass.h"
#include "corekit/base/Appearance.h"
#include "feeds/FileChooser.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace tarvel::app {

class RootColumnsBase;

// The main window's theme and the View menu's switches. A theme is a number, "app.appearance": the tens digit the
// family (none: the desktop's light or dark, 1 light, 2 dark, 3 classic, 4 black), the units digit the variant;
// 0, 10, 20 and 30 pick their variant from the window's layout class. The switches store the user's choice,
// announce it and apply it. Everything needs the main window's root; without one nothing is applied. Thread: main.
class AppearanceSwitcher final {
public:
    static AppearanceSwitcher& shared();

    // The appearance a theme number names under the desktop's light or dark; none for the numbers resolved by the
    // layout class and for numbers no theme has.
    static std::optional<corekit::Appearance::Name> nameFor(int theme, ui::SystemAppearance system);
    // What a stored layout-dependent theme (0, 10, 20, 30) becomes in the class; none for every other number.
    static std::optional<int> automaticTheme(int stored, LayoutClass layoutClass);
    static int storedTheme();
    // "app.item-order", with 0 and absent read as -1 (newest first).
    static int itemOrder();

    // None: the stored theme. A number no theme has falls back to the automatic resolution of the stored one.
    void applyAppearance(std::optional<int> theme = std::nullopt);
    void applyAutomaticAppearance();
    // After the desktop switched between light and dark: the themes that follow it (9 and below) again.
    void systemAppearanceDidChange();
    // The windows outside the columns take the new face: the about screen (through the hook the shell sets) and
    // every child window of the main window.
    void updateAuxiliaryWindowFaces();
    void setAboutFaceUpdater(std::function<void()> updater) { m_aboutFaceUpdater = std::move(updater); }
    // Hears whether the main window is now dark, so that GTK's own menu bar, menus and popovers follow it.
    void setToolkitAppearanceFollower(std::function<void(bool dark)> follower) {
        m_toolkitFollower = std::move(follower);
    }

    // Follows "SystemAppearance.DidChange" and installs the root's appearance hooks (layout class, classic bars).
    void install();

    // The View menu's switches, each with the sending item's tag.
    void switchLayout(int tag); // 0 to 4, anything else the automatic layout
    void switchFilter(int tag);
    void switchFontSize(int tag);
    void switchFace(int tag);
    void toggleAppearanceOpaque();
    void toggleGrayscaleFavicons();
    void switchItemSorting(int tag);
    void switchItemGrouping(int tag); // 1 groups by feed, anything else not
    // Not stored: it lasts until the program quits.
    void switchTitleBar();
    // The current account's subscriptions as OPML, into the file the chooser asks for; nothing without an account.
    // The completion hears the outcome (a write's error included); none logs failures.
    void exportOPML(FileChooser& chooser, SaveCompletion completion = {});
    // The current account's OPML import, as the add-subscription flow's own: its file chooser, then its progress
    // page; nothing without an account that imports or a window to show it in.
    void importOPML();

private:
    AppearanceSwitcher() = default;

    std::function<void()> m_aboutFaceUpdater;
    std::function<void(bool)> m_toolkitFollower;
    platform::NotificationCenter::Observation m_systemObservation;
};

// The main window's root, when there is one and it is ours.
RootColumnsBase* currentRoot();

} // namespace tarvel::app
