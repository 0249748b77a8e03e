/*
 * Builds the navigation bar and common rows for preference panes that sit in a form column. The
 * constructor derives the title and placeholder identifiers from the pane's name; the bar gets its
 * identifiers from the pane, asks it for the title item and passes presses back to it. When the
 * view loads, the base class goes first, then the toolbar and top spacing are set, and then the
 * subclass's addRows appends its rows through the helpers here.
 */
#include "preferences/PrefPaneViewController.h"

#include "corekit/forms/FormColumn.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"

namespace tarvel::prefs {

using corekit::nav::CoreBarItem;
using forms::FormView;

namespace {

std::shared_ptr<corekit::nav::CoreNavigationViewController> navigationOf(const forms::FormViewController& form) {
    // Two steps up: the column holding the form, then that column's parent. The result is null
    // when the form is in no column or the parent is another kind of controller, so callers test
    // it before use.
    const auto column = forms::FormColumn::holding(form);
    return column ? std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(column->parent()) : nullptr;
}

} // namespace

PrefPaneViewController::PrefPaneViewController(std::string name, std::string title, bool compactLayout)
    : FormViewController(compactLayout), m_titleIdentifier("title." + name), m_placeholderIdentifier("dummy." + name),
      m_title(std::move(title)) {
    setId("pref-" + name);
}

std::vector<std::string> PrefPaneViewController::navigationBarItemIdentifiers() const {
    if (compactLayout() && compactBar())
        return {"title.compact", "close.*"};
    // Asked through the column: the bars ask before the form's view is in any window.
    const auto column = forms::FormColumn::holding(*this);
    const auto navigation = navigationOf(*this);
    // The pane counts as first only when its own column is the front controller. With no
    // navigation found, first is false and the pane offers "navback.*".
    const bool first =
        navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front() == column;
    return {first ? "dummy.navback" : "navback.*", m_titleIdentifier, m_placeholderIdentifier};
}

std::shared_ptr<CoreBarItem> PrefPaneViewController::itemWithIdentifier(const std::string& identifier) {
    // The pane makes only its title item. Null for any other identifier, the placeholder and back
    // items included, leaves those to the caller.
    if (identifier != m_titleIdentifier && identifier != "title.compact")
        return nullptr;
    auto item = CoreBarItem::Title::create(identifier, CoreBarItem::Title::SizeMode::regular);
    // m_title holds the untranslated key; it is looked up here, each time an item is made.
    item->labels()->setTitle(platform::localizedString(m_title));
    if (identifier == "title.compact") {
        item->labels()->alignment = corekit::TextAlignment::left;
        item->labels()->layoutLabels();
    }
    item->setAssociatedScrollView(formView());
    return item;
}

bool PrefPaneViewController::performActionForItem(CoreBarItem& item, const std::any& /*sender*/) {
    const auto& identifier = item.identifier();
    if (identifier == "navback.*") {
        const auto column = forms::FormColumn::holding(*this);
        const auto navigation = navigationOf(*this);
        // The null tests come first because isPinned needs the column's id. False means the press
        // was not handled here.
        if (!column || !navigation || !navigation->isPinned(column->id()))
            return false;
        navigation->navigateBack(true, nullptr);
        return true;
    }
    if (identifier == "close.*") {
        corekit::dismissFromPresenter(*this);
        return true;
    }
    return false;
}

void PrefPaneViewController::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    // Leaves room for the title header above the first row.
    formView()->setSpacingTop(CoreBarItem::Title::regularHeaderHeightShort());
    addRows();
}

void PrefPaneViewController::addHeader(std::string key, const std::string& text) {
    if (compactLayout()) {
        // The key and text are dropped in the compact layout, so a header cannot be found by its
        // key there.
        addSpace("", 8);
        return;
    }
    formView()->addCell(FormView::Cell::make<FormView::TextCell>(
        FormView::Cell::Size::regular, std::move(key), text, corekit::TextAlignment::left, std::nullopt, true, false));
}

void PrefPaneViewController::addNote(std::string key, const std::string& text) {
    formView()->addCell(FormView::Cell::make<FormView::TextCell>(
        FormView::Cell::Size::regular, std::move(key), text, corekit::TextAlignment::left, std::nullopt, true, true));
}

std::shared_ptr<FormView::ToggleCell> PrefPaneViewController::addToggle(std::string key, const std::string& title,
                                                                        bool on,
                                                                        FormView::ToggleCell::ChangeHandler handler) {
    auto cell =
        FormView::Cell::make<FormView::ToggleCell>(FormView::Cell::Size::regular, compactLayout(), std::move(key),
                                                   title, forms::FormValue(on), std::move(handler));
    formView()->addCell(cell);
    return cell;
}

} // namespace tarvel::prefs
