#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"

namespace tarvel::prefs {

// What the preference panes share: no toolbar, a bar of a hidden or real back item, the pane's title and a
// placeholder that keeps the title centred, and the back and close items. Shown in a forms::FormColumn.
// Thread: main.
class PrefPaneViewController : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    // `name` makes the item identifiers ("title.<name>", "dummy.<name>").
    PrefPaneViewController(std::string name, std::string title, bool compactLayout = false);

    const std::string& titleIdentifier() const { return m_titleIdentifier; }

    // "dummy.navback" as the first page of its navigation, else "navback.*"; then the title and its placeholder. A
    // compact sheet that closes itself (compactBar) shows "title.compact" and "close.*". Assigning does nothing.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    // Back while the pane is in its navigation's pin group; close hides the panel. Anything else is the bar's.
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void viewDidLoad() override;

protected:
    // Whether the compact layout has the sheet's own bar: its title on the left and a close item.
    virtual bool compactBar() const { return false; }
    // The pane's rows, appended once when the view loads.
    virtual void addRows() = 0;
    // In the compact layout an 8-point space instead.
    void addHeader(std::string key, const std::string& text);
    void addNote(std::string key, const std::string& text);
    std::shared_ptr<forms::FormView::ToggleCell> addToggle(std::string key, const std::string& title, bool on,
                                                           forms::FormView::ToggleCell::ChangeHandler handler);

private:
    std::string m_titleIdentifier;
    std::string m_placeholderIdentifier;
    std::string m_title;
};

} // namespace tarvel::prefs
