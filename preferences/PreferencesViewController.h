#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "corekit/base/CorePanableViewController.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/tables/CoreKitViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::ui {
class Window;
}
namespace tarvel::corekit {
class CorePanel;
}

namespace tarvel::prefs {

class PrefSectionsViewController;

// The preferences window's root: the sections list in a 240-point sidebar on the left, and on the right a fresh
// navigation column for whatever row is selected, in which that pane may push further pages. Both navigations
// keep the window buttons hidden; the sections list's close item closes the window. Thread: main.
class PreferencesViewController final : public corekit::tables::CoreKitViewController,
                                        public corekit::CorePanableViewController {
public:
    static constexpr ui::Size kContentSize{640, 600};
    // The window and its sidebar at the chosen text size: the sizes above at the default one, grown with the body
    // text at larger ones (to half as large again at most), so the longer titles still fit their columns.
    static double textScale();
    static ui::Size contentSize();
    static double sidebarWidth();

    // The sidebar's navigation: its list never changes, and what is pushed from it goes to the right column.
    class SidebarController final : public corekit::nav::CoreNavigationViewController {
    public:
        void push(const Child& controller, bool animated) override;
        bool navigateBack(bool animated, std::function<void(bool)> completion) override;
    };

    static std::shared_ptr<PreferencesViewController> create();
    ~PreferencesViewController() override;

    const std::shared_ptr<PrefSectionsViewController>& sectionsController() const { return m_sectionsCtrl; }
    const std::shared_ptr<SidebarController>& sidebarController() const { return m_sidebarCtrl; }
    // The right column; none while nothing is selected.
    const std::shared_ptr<corekit::nav::CoreNavigationViewController::PushPop>& navigationController() const {
        return m_navCtrl;
    }

    // Replaces the right column by a new navigation holding only the controller.
    void show(std::shared_ptr<corekit::nav::CoreSizeableViewController> controller);
    // Empties the right column.
    void clearRightColumn();
    // Selects the pane's row as a click does, loading the pane.
    bool selectPane(std::size_t index);

    void handlePan(corekit::CorePanGestureRecognizer& pan) override;
    bool shouldBeginPan(corekit::CorePanGestureRecognizer& pan, const ui::Event& event) override;

    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    void appearanceDidChange();
    void textSizeDidChange(); // the window and its columns resized to the new text size

    std::shared_ptr<PrefSectionsViewController> m_sectionsCtrl;
    std::shared_ptr<corekit::nav::CoreNavigationViewController::PushPop> m_navCtrl;
    std::shared_ptr<SidebarController> m_sidebarCtrl;
    platform::NotificationCenter::Observation m_appearanceObservation;
    platform::NotificationCenter::Observation m_textSizeObservation;
};

// The preferences window that owns the responder: itself, or found up its next responders and parents; none
// outside the window.
std::shared_ptr<PreferencesViewController> preferencesViewController(const ui::Responder& responder);

// The title of the pane last chosen in the sidebar, where the next window opens.
inline constexpr std::string_view kLastPaneKey = "preferences.last-pane";

// The preferences command. An open window is only brought to the front and made key; otherwise a new one, 640 x 600
// (larger at a larger text size) in a panel over the main window, not resizable, opens on the pane of that title
// (without one, the pane last chosen; "General" when none or unknown). Answers the window's controller.
std::shared_ptr<PreferencesViewController> showPreferences(const std::shared_ptr<ui::Window>& mainWindow,
                                                           std::optional<std::string_view> pane = std::nullopt);
// The open window's panel, none when none is open; closing the window releases it at the next command.
std::shared_ptr<corekit::CorePanel> preferencesPanel();
// Releases the window, as the end of the program or a test does.
void releasePreferences();

} // namespace tarvel::prefs
