#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lists/StreamCell.h"
#include "store/User_Observer.h"

namespace tarvel::lists {

// The first section's rows: every article of the account (or, in a folder column, of the folder) under the current
// filter, titled after the filter in the bold header font; the archive row; and a filter row. Their count is the
// account's or the folder's total, first from the shared counters (else the snapshot) and then from a live
// observer. Thread: main.
class AllItemsCell : public StreamCell {
public:
    using StreamCell::StreamCell;

    const Counter::Counts& totals() const { return m_count; }
    const std::shared_ptr<User::Observer>& user() const { return m_user; }
    const std::shared_ptr<Stream::Observer>& folderStream() const { return m_folderStream; }

    // The bold system font at the "body" size plus 2: the account-level rows and expanded section headers.
    static corekit::fonts::FontRef headerTitleFont();

    // From the item and the filter; what is assigned from outside is ignored.
    void setTitle(std::optional<std::string> value) override;
    void refreshTitle();

    void filterDidChange() override;
    std::string cstring() const override;
    corekit::fonts::FontRef titleFont() const override;
    ui::Color titleColor() const override;
    ui::Size imageSize() const override;
    double imageSpacing() const override;
    double maxContentWidth() const override;
    double indentation() const override { return 0; }
    void drawImagePlaceholder(ui::Rect rect) override;

protected:
    void itemDidChange(const std::optional<Stream::Object>& old) override;

private:
    bool isAccountRow() const; // type 0 or no item
    void setTotals(Counter::Counts counts);

    std::shared_ptr<Stream::Observer> m_folderStream;
    std::shared_ptr<User::Observer> m_user;
    Counter::Counts m_count;
};

} // namespace tarvel::lists
