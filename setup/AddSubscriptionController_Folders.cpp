/*
 * Lets the user file the chosen feeds in folders, then hands feeds and folders to the subscribing
 * page. viewDidLoad() copies the account's folders out of the store and builds a row for each
 * titled one, plus a field for a new folder's name. Clicks and typing go through choose() and
 * nameDidChange(), which keep the rows, the field and m_folderIdSet in step. The button and the
 * bar's "ok.subscribe" item both end in subscribe(), which reads the set and the field at that
 * moment.
 */
#include "setup/AddSubscriptionController_Folders.h"

#include <algorithm>

#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/CaseFolding.h"
#include "setup/AddSubscriptionController_Select.h"
#include "setup/AddSubscriptionController_Subscribing.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {

using platform::localizedString;

using corekit::nav::CoreBarItem;
using forms::FormView;
using platform::Field;

namespace {

// Plain copies of what a row needs, so the page holds on to no store objects after the list is
// built.
struct FolderStream {
    std::string id;
    std::string extId;
    std::string title;
};

// The account's listed folders by title, case folded; equal titles keep the store's order.
std::vector<FolderStream> folderStreams(const std::string& userId) {
    std::vector<FolderStream> folders;
    auto database = Store::realm();
    auto user = database ? database->object<User>(userId) : nullptr;
    if (!user)
        return folders;
    auto streams = user->allStreams().filter(Field(Stream::Properties::listed) == true &&
                                             Field(Stream::Properties::representedObjectType) == "Folder");
    for (const auto& stream : streams.objects())
        folders.push_back({stream->id(), stream->extId(), stream->title()});
    // Folding puts "apple" before "News", where a plain comparison would put the capital first.
    std::stable_sort(folders.begin(), folders.end(), [](const FolderStream& a, const FolderStream& b) {
        return platform::foldedCase(a.title) < platform::foldedCase(b.title);
    });
    return folders;
}

} // namespace

AddSubscriptionController::Folders::Folders(std::vector<Reader::FeedLink> feeds,
                                            std::shared_ptr<ServiceConnector> connector)
    : Page("folders"), m_feeds(std::move(feeds)), m_connector(std::move(connector)) {
}

void AddSubscriptionController::Folders::viewDidLoad() {
    Page::viewDidLoad();
    setNavigationBarItemIdentifiers({"navback.*", "title.folders", "ok.subscribe"});
    // Room for the page's large title, as on the search page before it.
    formView()->setSpacingTop(CoreBarItem::Title::regularHeaderHeightShort());
    // Read once here; choose() and nameDidChange() branch on it for as long as the page lives.
    m_allowsMultipleFolders = m_connector->allowsMultipleFolders();
    const auto folders = folderStreams(m_connector->userid());

    formView()->addCell(FormView::Cell::make<FormView::TextCell>(
        FormView::Cell::Size::regular, "header-folders", localizedString("Folders"), corekit::TextAlignment::left,
        std::nullopt, true, false));
    // The handlers sit in cells of the page's own form, so a strong pointer to the page would keep
    // both alive for good.
    auto weak = weakSelf<Folders>();
    addTextField("new", false, std::nullopt, localizedString("New Folder…"), std::string(),
                 [weak](FormView::TextFieldCell&) {
                     if (auto self = weak.lock())
                         self->nameDidChange();
                 });
    if (!folders.empty())
        addSpace("folder-sep", 8);
    // A folder with a blank title gets no row and so can't be chosen.
    for (const auto& folder : folders) {
        if (isBlankText(folder.title))
            continue;
        // The row is keyed by the store's id, but its click carries the extId, which is what
        // subscribe() passes on.
        auto row = FormView::Cell::make<FormView::MultiButtonCell>(
            FormView::Cell::Size::regular, folder.id, folder.title, std::nullopt, std::nullopt,
            [weak, extId = folder.extId](FormView::MultiButtonCell& clicked) {
                if (auto self = weak.lock())
                    self->choose(clicked, extId);
            });
        formView()->addCell(row);
        m_folderCells.push_back({row, folder.extId});
    }
    addSpace("space-before-subscribe");
    addButton("subscribe", localizedString("Subscribe"), [weak](FormView::ButtonCell&) {
        if (auto self = weak.lock())
            self->subscribe();
    });
    // Has to match the key of the button added above.
    submitButtonId = "subscribe";
}

void AddSubscriptionController::Folders::viewDidAppear() {
    Page::viewDidAppear();
    // The new folder's name is what a user types here first. The field can take the keys only once the push has
    // put it on screen.
    afterDelay(kRestoreDelay, [weak = weakSelf<Folders>()] {
        if (auto self = weak.lock())
            self->focusFirstEmptyTextField();
    });
}

// Null until the form view is loaded, so callers test the result before they touch the field.
std::shared_ptr<FormView::TextFieldCell> AddSubscriptionController::Folders::nameRow() const {
    auto view = loadedFormView();
    if (!view)
        return nullptr;
    for (const auto& cell : view->cells())
        if (cell->key() == "new")
            return std::dynamic_pointer_cast<FormView::TextFieldCell>(cell);
    return nullptr;
}

// The rows are held weakly, and one that has gone is skipped; the set is emptied in either case,
// so no id stays behind without a selected row.
void AddSubscriptionController::Folders::clearChoice() {
    for (const auto& folder : m_folderCells)
        if (auto row = folder.row.lock())
            row->button()->setSelected(false);
    m_folderIdSet.clear();
}

void AddSubscriptionController::Folders::nameDidChange() {
    if (!m_allowsMultipleFolders)
        clearChoice();
}

// With several folders allowed, a click toggles the row. With one, clearChoice() first deselects
// the clicked row too, so the toggle below then selects it: clicking the chosen folder again keeps
// it chosen, and typing a name is what clears it.
void AddSubscriptionController::Folders::choose(FormView::MultiButtonCell& row, const std::string& extId) {
    if (!m_allowsMultipleFolders) {
        clearChoice();
        // The name is emptied before the row is selected: should the field report this as a
        // change, nameDidChange() would clear the choice, and it must not clear the new one.
        if (auto name = nameRow())
            name->textField()->setStringValue("");
    }
    const bool selected = !row.button()->isSelected();
    row.button()->setSelected(selected);
    if (selected)
        m_folderIdSet.insert(extId);
    else
        m_folderIdSet.erase(extId);
}

void AddSubscriptionController::Folders::subscribe() {
    std::optional<std::string> newFolder;
    if (auto name = nameRow())
        newFolder = name->textField()->stringValue();
    // The ids leave in the set's sorted order, not in click order: "b" chosen before "a" goes out
    // as "a", "b". The feeds are copied, so the page can subscribe again when the user comes back
    // to it. An empty name field is passed on as an empty string; the name is absent just when
    // there is no field.
    pushPage(std::make_shared<Subscribing>(
        m_connector, m_feeds, std::vector<std::string>(m_folderIdSet.begin(), m_folderIdSet.end()), newFolder));
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Folders::itemWithIdentifier(const std::string& identifier) {
    return identifier == "title.folders" ? titleItem(identifier, localizedString("Add to Folder"), false) : nullptr;
}

bool AddSubscriptionController::Folders::performActionForItem(CoreBarItem& item, const std::any& sender) {
    if (Page::performActionForItem(item, sender))
        return true;
    // The base class answers false both for an item it doesn't know and for a page that isn't
    // pinned, so the pinned test is needed again here.
    if (item.identifier() == "ok.subscribe" && isPinnedInNavigation()) {
        subscribe();
        return true;
    }
    return false;
}

} // namespace tarvel::setup
