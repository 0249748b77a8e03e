/*
 * Keeps the chosen tags and the typed name in step with the rows on the page. build() sets the
 * starting state and adds the rows; after that rowClicked() and fieldChanged() update it, and the
 * sheet reads chosen() and newTag() when it saves.
 */
#include "setup/editors/TagChoice.h"

#include "platform/foundation/Localization.h"
#include "setup/editors/EditorPage.h"
#include "store/Stream.h"

namespace tarvel::setup {

using forms::FormView;

// Meant to run once per object: the rows are appended to m_cells, and a second call would add to
// those of the first.
void TagChoice::build(EditorPage& page, const std::string& userId, bool multipleChoice, std::set<std::string> chosen) {
    m_multiple = multipleChoice;
    m_chosen = std::move(chosen);
    // The page owns this object, so the handlers reach it through the page, weakly.
    std::weak_ptr<EditorPage> weak = std::static_pointer_cast<EditorPage>(page.shared_from_this());
    m_field = page.addTextField("new-tag", false, std::nullopt, platform::localizedString("New Tag…"), std::string(),
                                [this, weak](FormView::TextFieldCell& row) {
                                    if (weak.lock())
                                        fieldChanged(row.textField()->stringValue());
                                });
    for (const auto& stream : listedRowsByLowercasedTitle(userId, "Tag")) {
        const std::string extId = stream->extId();
        auto row = page.addCheckRow(*stream, [this, weak, extId](FormView::MultiButtonCell& clicked) {
            if (weak.lock())
                rowClicked(clicked, extId);
        });
        if (m_chosen.count(extId))
            row->button()->setSelected(true);
        m_cells.push_back(std::move(row));
    }
}

void TagChoice::rowClicked(FormView::MultiButtonCell& row, const std::string& extId) {
    // Single choice clears everything but the clicked row, whose old state is still needed below:
    // clicking the selected row again turns it off and leaves no tag chosen.
    if (!m_multiple) {
        for (const auto& other : m_cells)
            if (other.get() != &row)
                other->button()->setSelected(false);
        if (auto field = m_field.lock())
            field->textField()->setStringValue("");
        // Reset after the field is emptied, so that a change report from the field could not leave
        // an empty name behind.
        m_newTag.reset();
        m_chosen.clear();
    }
    const bool selected = !row.button()->isSelected();
    row.button()->setSelected(selected);
    if (selected)
        m_chosen.insert(extId);
    else
        m_chosen.erase(extId);
}

// In single choice any change drops the chosen tag, even one that leaves the field empty.
void TagChoice::fieldChanged(const std::string& text) {
    if (!m_multiple) {
        for (const auto& row : m_cells)
            row->button()->setSelected(false);
        m_chosen.clear();
    }
    m_newTag = text;
}

} // namespace tarvel::setup
