#pragma once

#include <memory>
#include <set>
#include <string>

#include "setup/editors/EditorPage.h"
#include "setup/editors/TagChoice.h"

namespace tarvel::ui {
class View;
}

namespace tarvel::setup {

// The article tag editor: a sheet listing the visible tags of the article's account as check rows, with a field for
// a new tag. OK hands the difference to the account's connector (changeTags), which applies it on the writer and
// queues it as one pending edit, and closes without waiting. Its height never exceeds its width. Thread: main.
class EditTagController final : public EditorContainer {
public:
    class Editor;

    static std::shared_ptr<EditTagController> create(std::string itemId);
    explicit EditTagController(std::string itemId);

    const std::shared_ptr<Editor>& editor() const { return m_editor; }

private:
    std::shared_ptr<Editor> m_editor;
};

class EditTagController::Editor final : public EditorPage {
public:
    explicit Editor(std::string itemId);

    const std::string& itemId() const { return m_itemId; }
    const TagChoice& choice() const { return m_choice; }
    const std::set<std::string>& currentExtIds() const { return m_currentExtIds; }

    // Hands the change to the connector and closes; with the article or its account gone it stays open.
    void save();
    void confirm() override { save(); }
    std::shared_ptr<corekit::nav::CoreBarItem> makeTitleItem() override; // "Tags"
    void viewDidLoad() override;

private:
    std::string m_itemId;
    TagChoice m_choice;
    std::set<std::string> m_currentExtIds;
};

// The reading pane's "Tags…": the editor for the article as a sheet over the controller, against the view.
void presentTagEditor(ui::ViewController& from, std::shared_ptr<ui::View> anchor, const std::string& itemId);

} // namespace tarvel::setup
