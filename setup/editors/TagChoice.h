#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/forms/FormView_TextFieldCell.h"

namespace tarvel::setup {

class EditorPage;

// The rows of the two tag sheets: a new-tag field, then a check row per visible tag of the account. With multiple
// choice the rows and the typed name are independent; with single choice a click clears the other rows and the
// field, and typing clears every row. A row is selected exactly when its tag's external id is chosen. Thread: main.
class TagChoice final {
public:
    // Adds the field and the rows of the account's listed tags to the page, those in `chosen` selected.
    void build(EditorPage& page, const std::string& userId, bool multipleChoice, std::set<std::string> chosen);

    const std::set<std::string>& chosen() const { return m_chosen; }
    // None until the field changed; then its whole text, also when empty.
    const std::optional<std::string>& newTag() const { return m_newTag; }
    const std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>>& cells() const { return m_cells; }

private:
    void rowClicked(forms::FormView::MultiButtonCell& row, const std::string& extId);
    void fieldChanged(const std::string& text);

    bool m_multiple = true;
    std::set<std::string> m_chosen;
    std::optional<std::string> m_newTag;
    std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>> m_cells;
    std::weak_ptr<forms::FormView::TextFieldCell> m_field;
};

} // namespace tarvel::setup
