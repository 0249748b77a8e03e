/*
 * Builds the page that edits one folder and carries out its rename or deletion through the
 * connector. Loading adds the delete button, then a sorted, disabled row for each feed of the
 * folder that also has a Stream row in the store. Saving and deleting are separate paths: a rename
 * waits for the confirm action, while a deletion goes out as soon as its alert is accepted. Both
 * end by closing the page.
 */
#include "setup/editors/EditFolderController.h"

#include <algorithm>
#include <vector>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {
namespace {

using corekit::nav::CoreBarItem;
using forms::FormView;

constexpr double kFolderHeightRatio = 1.5;

// The raw count picks the singular or plural pattern; the number put in its place is formatted
// separately for the locale.
std::string feedCountCaption(std::size_t count) {
    return platform::fillingPlaceholder(platform::localizedPlural("%@ Feed", "%@ Feeds", count),
                                        platform::localizedDecimal(static_cast<std::int64_t>(count)));
}

} // namespace

std::shared_ptr<EditFolderController> EditFolderController::create(std::shared_ptr<ServiceConnector> connector,
                                                                   std::shared_ptr<Stream> stream) {
    auto made = std::make_shared<EditFolderController>(std::move(connector), std::move(stream));
    made->finishSetUp();
    return made;
}

// The base is initialised before the members, so the Editor gets copies of both pointers here and
// the members take the originals afterwards. Moving them into the Editor would leave m_connector
// and m_stream null.
EditFolderController::EditFolderController(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream)
    : EditorContainer(std::make_shared<Editor>(connector, stream), kFolderHeightRatio),
      m_connector(std::move(connector)), m_stream(std::move(stream)),
      m_editor(std::static_pointer_cast<Editor>(page())) {
}

EditFolderController::Editor::Editor(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream)
    : StreamEditorPage(std::move(connector), std::move(stream)) {
}

std::optional<std::string> EditFolderController::Editor::titleCaption() const {
    // A stream that does not represent a folder counts as zero feeds instead of failing.
    auto folder = std::dynamic_pointer_cast<Folder>(m_stream->representedObject());
    return feedCountCaption(folder ? folder->feeds().count() : 0);
}

void EditFolderController::Editor::viewDidLoad() {
    StreamEditorPage::viewDidLoad();
    // The button's callback holds the editor weakly: a strong pointer would let the editor's own
    // form keep it alive.
    std::weak_ptr<Editor> weak = std::static_pointer_cast<Editor>(shared_from_this());

    addHeader("pre-del", platform::localizedString("Delete"));
    formView()->addCell(FormView::Cell::make<FormView::ButtonCell>(FormView::Cell::Size::regular, "delete",
                                                                   platform::localizedString("Delete Folder…"), nullptr,
                                                                   std::nullopt, [weak](FormView::ButtonCell&) {
                                                                       if (auto self = weak.lock())
                                                                           self->confirmDelete();
                                                                   }));

    if (auto folder = std::dynamic_pointer_cast<Folder>(m_stream->representedObject())) {
        auto realm = Store::realm();
        std::vector<std::shared_ptr<Stream>> rows;
        // Titles come from the Stream stored under the feed's id, so a feed without such a row is
        // left out of the list, though the caption still counts it.
        for (const auto& feed : folder->feeds().objects())
            if (auto row = realm->object<Stream>(feed->id()))
                rows.push_back(std::move(row));
        // Stable, so feeds whose titles compare equal keep the order the folder gave them.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return finderOrderLess(a->title(), b->title()); });
        addHeader("header-name", platform::localizedString("Feeds"));
        for (const auto& row : rows) {
            auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
            if (!feed)
                continue;
            auto cell = FormView::Cell::make<FormView::MultiButtonCell>(FormView::Cell::Size::regular, feed->id(),
                                                                        row->title(), feed->url(), std::nullopt,
                                                                        [](FormView::MultiButtonCell&) {});
            const auto& button = cell->button();
            button->decoration = corekit::CoreMultiButton::Decoration::none;
            button->style = corekit::CoreMultiButton::Style::cell;
            button->setNeedsDisplay();
            button->setEnabled(false); // a list to read, not to choose from
            formView()->addCell(cell);
        }
    }
    wantsFocusOnAppear = true;
}

void EditFolderController::Editor::confirmDelete() {
    // The connector and the id are copied out because the alert may be answered after the editor
    // is gone. The deletion then still goes ahead, and only the closing, which needs the editor,
    // is skipped.
    auto connector = m_connector;
    const std::string folderId = m_stream->id();
    std::weak_ptr<Editor> weak = std::static_pointer_cast<Editor>(shared_from_this());
    scheduleAlert(platform::localizedString("Are you sure you want to delete this folder?"),
                  platform::localizedString("Feeds in this folder won't be deleted."),
                  platform::localizedString("Delete Folder"), platform::localizedString("Cancel"),
                  [connector, folderId, weak](bool confirmed) {
                      if (!confirmed)
                          return;
                      connector->deleteFolder(folderId);
                      if (auto self = weak.lock())
                          self->close();
                  });
}

void EditFolderController::Editor::save() {
    // Comes before any change: once the user has been alerted, nothing is sent and the editor
    // stays open with its text.
    if (alertedOffline())
        return;
    // An untouched or blank name sends no rename and simply closes, so a folder can't be given an
    // empty title here.
    if (m_updateName && !isBlank(*m_updateName)) {
        // A refused name keeps the editor open with the typed text; the connector has said why.
        if (!m_connector->renameFolder(m_stream->id(), *m_updateName))
            return;
    }
    close();
}

} // namespace tarvel::setup
