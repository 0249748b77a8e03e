#pragma once

#include <memory>
#include <optional>
#include <string>

#include "setup/editors/EditorPage.h"

namespace tarvel {
class ServiceConnector;
class Stream;
} // namespace tarvel

namespace tarvel::setup {

// The folder editor: renames or deletes one folder and lists, for reading only, the feeds it holds. A rename goes
// to the connector, which may refuse it (and then has told the user why, so the editor stays open); a delete is
// confirmed first and needs no network. Thread: main.
class EditFolderController final : public EditorContainer {
public:
    class Editor;

    static std::shared_ptr<EditFolderController> create(std::shared_ptr<ServiceConnector> connector,
                                                        std::shared_ptr<Stream> stream);
    EditFolderController(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream);

    const std::shared_ptr<Editor>& editorController() const { return m_editor; }

private:
    std::shared_ptr<ServiceConnector> m_connector;
    std::shared_ptr<Stream> m_stream;
    std::shared_ptr<Editor> m_editor;
};

class EditFolderController::Editor final : public StreamEditorPage {
public:
    Editor(std::shared_ptr<ServiceConnector> connector, std::shared_ptr<Stream> stream);

    // Asks, then deletes the folder through the connector and closes; "Cancel" keeps the editor open.
    void confirmDelete();
    // Renames through the connector; closes unless the connector refused the name. Offline, the alert instead.
    void save();
    void confirm() override { save(); }
    void viewDidLoad() override;

private:
    // The folder's count of feeds ("1 Feed", "0 Feeds").
    std::optional<std::string> titleCaption() const override;
};

} // namespace tarvel::setup
