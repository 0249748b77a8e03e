/*
 * Builds the rows and bar items that settings pages share, and carries out their close and back
 * actions. A page puts the identifier from leadingCloseOrBackItem() in its bar and passes the
 * pressed item's identifier to performCloseOrBack(), so the two must use the same strings.
 */
#include "preferences/accounts/SettingsRows.h"

#include <memory>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"

namespace tarvel::accounts {
namespace {

void addTextRow(forms::FormViewController& form, std::string key, const std::string& text, bool multiLine) {
    // The early return drops both key and text, so a compact form has no cell under that key to
    // look up later.
    if (form.compactLayout()) {
        form.addSpace("", 8);
        return;
    }
    form.formView()->addCell(forms::FormView::Cell::make<forms::FormView::TextCell>(
        forms::FormView::Cell::Size::regular, std::move(key), text, corekit::TextAlignment::left, std::nullopt, true,
        multiLine));
}

// Looks at the direct parent only, and answers null both when that is no navigation controller and
// when the id is not pinned in it.
std::shared_ptr<corekit::nav::CoreNavigationViewController> pinningParent(ui::ViewController& controller,
                                                                          const std::string& id) {
    auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(controller.parent());
    return navigation && navigation->isPinned(id) ? navigation : nullptr;
}

} // namespace

void addHeaderRow(forms::FormViewController& form, std::string key, const std::string& text) {
    addTextRow(form, std::move(key), text, false);
}

void addHelpRow(forms::FormViewController& form, std::string key, const std::string& text) {
    addTextRow(form, std::move(key), text, true);
}

std::shared_ptr<corekit::nav::CoreBarItem> makeTitleItem(const std::string& identifier,
                                                         corekit::nav::CoreBarItem::Title::SizeMode sizeMode,
                                                         const std::string& title, std::optional<std::string> caption) {
    auto item = corekit::nav::CoreBarItem::Title::create(identifier, sizeMode);
    item->labels()->setTitle(title.empty() ? std::nullopt : std::optional<std::string>(title));
    item->labels()->setCaption(std::move(caption));
    return item;
}

std::string leadingCloseOrBackItem(const ui::ViewController& controller) {
    const auto navigation = corekit::nav::navigationViewController(controller);
    // The empty check must come before front(). Both sides are compared as ViewController
    // pointers, so the test is one of identity: in a stack of A and B, A gets "close.*" and B
    // "navback.*".
    const bool first =
        navigation && !navigation->viewControllers().empty() &&
        static_cast<const ui::ViewController*>(navigation->viewControllers().front().get()) == &controller;
    return first ? "close.*" : "navback.*";
}

bool performCloseOrBack(ui::ViewController& controller, const std::string& id, const std::string& itemIdentifier) {
    // An unpinned page falls through both tests to false, so the caller learns that the item was
    // not handled.
    if (itemIdentifier == "close.*" && pinningParent(controller, id)) {
        corekit::dismissFromPresenter(controller); // hides its panel, else dismisses it from its presenter
        return true;
    }
    if (itemIdentifier == "navback.*" && pinningParent(controller, id)) {
        forms::navigateBackIfPinned(controller);
        return true;
    }
    return false;
}

} // namespace tarvel::accounts
