#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "setup/editors/EditorPage.h"
#include "setup/editors/TagChoice.h"

namespace tarvel {
class ServiceConnector;
}

namespace tarvel::setup {

// The question before a link or an article is saved to the read-later list: the account's visible tags as check
// rows, none chosen, and a field for a new tag. OK hands the chosen tags (external ids, and the typed name when it
// is not blank, exactly as typed) to the completion once and closes; "close.*" and Esc never call it, so nothing is
// saved. Its height never exceeds 1.5 times its width. Thread: main.
class AddTagOnSaveController final : public EditorContainer {
public:
    class Editor;
    using Completion = std::function<void(std::vector<std::string> tags)>;

    static std::shared_ptr<AddTagOnSaveController> create(std::shared_ptr<ServiceConnector> connector,
                                                          std::optional<std::string> link, Completion completion);
    AddTagOnSaveController(std::shared_ptr<ServiceConnector> connector, std::optional<std::string> link,
                           Completion completion);

    const std::shared_ptr<Editor>& editor() const { return m_editor; }

private:
    std::shared_ptr<Editor> m_editor;
};

class AddTagOnSaveController::Editor final : public EditorPage {
public:
    Editor(std::shared_ptr<ServiceConnector> connector, std::optional<std::string> link, Completion completion);

    const TagChoice& choice() const { return m_choice; }

    // Calls the completion once with the chosen tags, then closes.
    void commit();
    void confirm() override { commit(); }
    // Drops the completion uncalled, then closes.
    void cancel() override;
    // With a link: its host as the title and its path as the caption; else "Read Later" over "Add tags…".
    std::shared_ptr<corekit::nav::CoreBarItem> makeTitleItem() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ServiceConnector> m_connector;
    Completion m_handler;
    std::optional<std::string> m_link;
    TagChoice m_choice;
};

// Installs the sheet as the read-later save's tag chooser, shown over the main window's root controller.
void installReadLaterTagChooser();

} // namespace tarvel::setup
