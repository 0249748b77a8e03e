#pragma once

#include <memory>
#include <optional>

#include "corekit/base/CoreTransformableLabel.h"
#include "corekit/controls/CoreShapeButton.h"
#include "lists/StreamCell.h"

namespace tarvel::lists {

// The header row of a sidebar section, which collapses and expands the section. Expanded: the title in the bold
// header font at the leading edge and a chevron pointing down at the end of the title area. Collapsed: the title in
// the row font where subscription titles begin, a "+" in the icon box and the chevron pointing right. The whole row
// is the chevron's click area; the controller keeps the collapsed flags and asks the cell to animate. Thread: main.
class SectionHeaderCell : public StreamBaseCell {
public:
    // Gives the header's two shape buttons a class of their own.
    class Button final : public corekit::CoreShapeButton {};

    SectionHeaderCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    const std::shared_ptr<Button>& buttonCollapsed() const { return m_buttonCollapsed; }
    const std::shared_ptr<Button>& button() const { return m_button; }
    const std::shared_ptr<corekit::CoreTransformableLabel>& label() const { return m_label; }
    const std::optional<Stream::Object>& item() const { return m_item; }
    // The label takes the title and the look the section's stored flag; none shows the collapsed look and keeps the
    // text.
    void setItem(std::optional<Stream::Object> item);
    bool expanded() const { return m_expanded; }

    virtual void layoutLabel();
    // Animated: the "+" fades and slides, the title slides into its new font and the chevron turns on the list
    // spring. Not animated: every part lands in its end state at once, stopping what still runs.
    virtual void update(bool expanded, bool animated);

    // Read as the section's title, expanded or collapsed as its chevron shows.
    std::string accessibilityName() const override { return m_item ? m_item->title : std::string(); }
    unsigned accessibilityStates() const override;

    corekit::fonts::FontRef titleFont() const override;
    ui::Color titleColor() const override;
    ui::Size imageSize() const override;
    double maxContentWidth() const override;
    void drawImage(const ui::Image&, std::optional<ui::Color>, ui::Rect) override {}
    void drawImagePlaceholder(ui::Rect rect) override;
    void faceDidChange() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void finishInit() override;

private:
    double iconStep() const; // the icon box width and the gap
    void updateLabel(bool animated);

    std::shared_ptr<Button> m_buttonCollapsed;
    std::shared_ptr<Button> m_button;
    std::shared_ptr<corekit::CoreTransformableLabel> m_label;
    std::optional<Stream::Object> m_item;
    bool m_expanded = false;
};

} // namespace tarvel::lists
