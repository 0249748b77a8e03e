#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "platform/foundation/Localization.h"

namespace tarvel::ui {
class Window;
}
namespace tarvel::corekit {
class CoreFace;
class CorePanel;
} // namespace tarvel::corekit

namespace tarvel::app {

// The about screen: the name and version in the navigation bar, the libraries the program is built on with links to
// their pages, and the copyright line; the licence beside the version. The About command shows
// it in a panel of its own; the preferences show their own instance as a page. In a navigation controller it stands
// in a forms::FormColumn. Built once, when its view loads. Thread: main.
class AboutViewController final : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    static constexpr std::string_view kTitleIdentifier = "title.about";
    static constexpr int kFirstYear = 2020;
    static constexpr std::string_view kMaker = platform::localizable("the Tarvel developers");
    // The licence of LICENSE, as the metainfo names it (GPL-3.0-or-later).
    static constexpr std::string_view kLicense = platform::localizable("GNU GPL 3.0 or later");

    // A row that opens a fixed address in the browser.
    struct Link {
        std::string_view key;
        std::string_view title;
        std::string_view url;
    };
    // The acknowledgment rows, in the order shown.
    static const std::vector<Link>& links();
    // "© <first year>–<year> <maker>".
    static std::string copyrightLine(int year);

    static std::shared_ptr<AboutViewController> create();

    // "close.*" as the first controller of its navigation controller, else "navback.*"; then the title and the
    // placeholder that keeps the title centred. Assigning does nothing.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void viewDidLoad() override;
    // The large title follows the rows into the bar.
    bool scrollViewDidScroll(corekit::tables::CoreScrollView& scrollView) override;

private:
    void addRows();
};

// The face the about screen takes from the current face: the dark chrome face on a dark background, else the light.
std::shared_ptr<corekit::CoreFace> aboutFace();

// The About command. An about screen still open is brought to the front and made key; otherwise a new one is shown
// in a panel of its own over the main window, its size the form's, with no window buttons and not resizable. The
// caller keeps `aboutController` (weak) between calls. Answers the panel, none when an open one was raised.
std::shared_ptr<corekit::CorePanel> showAbout(std::weak_ptr<AboutViewController>& aboutController,
                                              const std::shared_ptr<ui::Window>& mainWindow);
// After an appearance change: the open about screen takes the face again and its window the appearance's system
// appearance.
void updateAboutFace(const std::weak_ptr<AboutViewController>& aboutController);

} // namespace tarvel::app
