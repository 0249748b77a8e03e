#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "setup/editors/EditorPage.h"

namespace tarvel {
class ServiceConnector;
class Stream;
} // namespace tarvel

namespace tarvel::setup {

// The subscription editor: renames one feed and chooses the folders that list it, or names a new folder. Saving
// hands one editSubscription request to the account's connector and closes without waiting; offline it says
// "Unable to Edit" and sends nothing. Thread: main.
class EditSubscriptionController final : public EditorContainer {
public:
    class Editor;

    static std::shared_ptr<EditSubscriptionController> create(std::shared_ptr<ServiceConnector> connector,
                                                              std::shared_ptr<Stream> stream);
    EditSubscriptionController(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream);

    const std::shared_ptr<Editor>& editorController() const { return m_editor; }

private:
    std::shared_ptr<ServiceConnector> m_connector;
    std::shared_ptr<Stream> m_stream;
    std::shared_ptr<Editor> m_editor;
};

class EditSubscriptionController::Editor final : public StreamEditorPage {
public:
    Editor(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream);

    const std::optional<std::string>& newFolder() const { return m_newFolder; }
    const std::set<std::string>& updatedFolderExtIds() const { return m_updatedFolderExtIds; }
    const std::set<std::string>& currentFolderExtIds() const { return m_currentFolderExtIds; }
    const std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>>& folderCells() const { return m_folderCells; }

    // Sends the edit and closes; offline, the alert instead.
    void save();
    void confirm() override { save(); }
    void viewDidLoad() override;

private:
    // The feed's address, without scheme and "www.".
    std::optional<std::string> titleCaption() const override;
    void folderRowClicked(forms::FormView::MultiButtonCell& row, const std::string& extId);
    void newFolderChanged(const std::string& text);

    std::optional<std::string> m_newFolder;
    std::set<std::string> m_updatedFolderExtIds;
    std::set<std::string> m_currentFolderExtIds;
    std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>> m_folderCells;
    std::weak_ptr<forms::FormView::TextFieldCell> m_newFolderCell;
    bool m_singleFolder = false;
};

} // namespace tarvel::setup
