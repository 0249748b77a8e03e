/*
 * Edits one subscription's title and folder membership, sending the result to the connector as a
 * single change. Loading records the folders the feed is in now and copies them as the wanted set;
 * row clicks and the new-folder field then alter only the copy. Saving compares the two sets, so
 * the connector gets folders to add and to remove, not the full list. Where the service allows one
 * folder per feed, the rows and the field exclude each other.
 */
#include "setup/editors/EditSubscriptionController.h"

#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/text/URLString.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {
namespace {

using corekit::nav::CoreBarItem;
using forms::FormView;
using platform::Field;

// A long folder list scrolls inside the card rather than growing past it.
constexpr double kSubscriptionHeightRatio = 1.5;

} // namespace

std::shared_ptr<EditSubscriptionController>
EditSubscriptionController::create(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream) {
    auto made = std::make_shared<EditSubscriptionController>(std::move(connector), std::move(stream));
    made->finishSetUp();
    return made;
}

// Both pointers are copied into the Editor because the base is built first; the members then take
// the originals.
EditSubscriptionController::EditSubscriptionController(std::shared_ptr<ServiceConnector> connector,
                                                       std::shared_ptr<Stream> stream)
    : EditorContainer(std::make_shared<Editor>(connector, stream), kSubscriptionHeightRatio),
      m_connector(std::move(connector)), m_stream(std::move(stream)),
      m_editor(std::static_pointer_cast<Editor>(page())) {
}

EditSubscriptionController::Editor::Editor(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream)
    : StreamEditorPage(std::move(connector), std::move(stream)) {
}

// No caption when the stream does not represent a feed or the feed has no URL.
std::optional<std::string> EditSubscriptionController::Editor::titleCaption() const {
    if (auto feed = std::dynamic_pointer_cast<Feed>(m_stream->representedObject()))
        if (auto url = feed->url())
            return removingSchemeAndWWW(*url);
    return std::nullopt;
}

void EditSubscriptionController::Editor::viewDidLoad() {
    StreamEditorPage::viewDidLoad();
    std::weak_ptr<Editor> weak = std::static_pointer_cast<Editor>(shared_from_this());

    if (auto feed = std::dynamic_pointer_cast<Feed>(m_stream->representedObject()))
        for (const auto& folder : feed->folders().objects())
            m_currentFolderExtIds.insert(folder->extId());
    // Must start equal to the current set: save() removes every current folder missing from this
    // one, so an empty start would take the feed out of all its folders on an untouched save. It
    // is filled before the return below, which skips the folder rows.
    m_updatedFolderExtIds = m_currentFolderExtIds;

    m_singleFolder = !m_connector->allowsMultipleFolders();
    if (!m_connector->supportsFolders())
        return;

    addHeader("header-folders", platform::localizedString("Folders"));
    m_newFolderCell = addTextField("new-folder", false, std::nullopt, platform::localizedString("New Folder…"),
                                   std::string(), [weak](FormView::TextFieldCell& row) {
                                       if (auto self = weak.lock())
                                           self->newFolderChanged(row.textField()->stringValue());
                                   });

    for (const auto& stream : listedRowsByLowercasedTitle(m_connector->userid(), "Folder")) {
        const std::string extId = stream->extId();
        auto row = addCheckRow(*stream, [weak, extId](FormView::MultiButtonCell& clicked) {
            if (auto self = weak.lock())
                self->folderRowClicked(clicked, extId);
        });
        // The check mark mirrors membership in the wanted set, and both must change together from
        // here on, since save() reads the set and not the buttons.
        if (m_currentFolderExtIds.count(extId))
            row->button()->setSelected(true);
        m_folderCells.push_back(std::move(row));
    }
}

// With one folder allowed and the feed in A, clicking B unchecks A, empties the set and inserts B,
// so save() adds B and removes A. Clicking A instead leaves the set empty, which takes the feed
// out of its folder.
void EditSubscriptionController::Editor::folderRowClicked(FormView::MultiButtonCell& row, const std::string& extId) {
    if (m_singleFolder) {
        for (const auto& other : m_folderCells)
            if (other.get() != &row)
                other->button()->setSelected(false);
        if (auto field = m_newFolderCell.lock())
            field->textField()->setStringValue("");
        m_newFolder.reset();
        m_updatedFolderExtIds.clear();
    }
    const bool selected = !row.button()->isSelected();
    row.button()->setSelected(selected);
    if (selected)
        m_updatedFolderExtIds.insert(extId);
    else
        m_updatedFolderExtIds.erase(extId);
}

// With one folder allowed, any edit of the field drops the checked row, and erasing the text does
// not bring it back. Otherwise the new folder is added to the checked ones.
void EditSubscriptionController::Editor::newFolderChanged(const std::string& text) {
    if (m_singleFolder) {
        for (const auto& row : m_folderCells)
            row->button()->setSelected(false);
        m_updatedFolderExtIds.clear();
    }
    m_newFolder = text;
}

void EditSubscriptionController::Editor::save() {
    if (alertedOffline())
        return;

    // Stays unset when the name was not touched or is blank, so no blank title is passed on.
    std::optional<std::string> title;
    if (m_updateName && !isBlank(*m_updateName))
        title = *m_updateName; // as typed, spaces and all

    auto chosen = m_updatedFolderExtIds;
    std::optional<std::string> newFolder;
    if (m_newFolder && !isBlank(*m_newFolder)) {
        newFolder = *m_newFolder;
        // A name some folder of the account already has chooses that folder instead of making a second one.
        auto realm = Store::realm();
        if (auto user = realm->object<User>(m_connector->userid())) {
            auto match = realm->query<Stream>()
                             .filter(Field(Stream::Properties::user) == *user &&
                                     Field(Stream::Properties::title) == *m_newFolder)
                             .first();
            if (auto folder = match ? std::dynamic_pointer_cast<Folder>(match->representedObject()) : nullptr) {
                // Added before the comparison below, so a typed name matching a folder the feed is
                // already in leads to neither an addition nor a removal of it.
                chosen.insert(folder->extId());
                newFolder.reset();
            }
        }
    }

    // For example, current {A, B} and chosen {B, C} give add [C] and remove [A]; B is in both and
    // is not mentioned.
    std::vector<std::string> add, remove;
    for (const auto& extId : chosen)
        if (!m_currentFolderExtIds.count(extId))
            add.push_back(extId);
    for (const auto& extId : m_currentFolderExtIds)
        if (!chosen.count(extId))
            remove.push_back(extId);

    // Called even when nothing changed, then with no title, no new folder and two empty lists. No
    // result is checked, so the editor closes either way.
    m_connector->editSubscription(m_stream->id(), std::move(title), std::move(newFolder), std::move(add),
                                  std::move(remove));
    close();
}

} // namespace tarvel::setup
