#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreControl.h"
#include "platform/ui/Image.h"

namespace tarvel::corekit {

// A row of drawn segments of 44 × 24, 2 apart, of which at most one is selected. A press follows its candidate
// segment while held and commits on touch-up-inside, sending valueChanged only for a user's change. The selected
// segment is a solid block with its image cut out; the others are faint blocks with the image in full colour.
// Labels are carried but not drawn. Thread: main.
class CoreSegmentedControl final : public CoreControl {
public:
    using Value = std::int64_t;
    struct Item {
        Value value = 0;
        ui::ImageRef image;
        std::optional<std::string> label; // not drawn
    };
    static constexpr double segmentWidth = 44;
    static constexpr double segmentHeight = 24;
    static constexpr double spacing = 2;

    static std::shared_ptr<CoreSegmentedControl> create(std::vector<Item> items, bool allowsEmptySelection,
                                                        std::optional<Value> value);
    CoreSegmentedControl(std::vector<Item> items, bool allowsEmptySelection, std::optional<Value> value);

    const std::vector<Item>& items() const { return m_items; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    // Selecting sends no event; a value no item carries selects nothing.
    std::optional<Value> value() const;
    void setValue(std::optional<Value> value);
    std::optional<Value> highlightedValue() const { return m_highlightedValue; }
    // Replaces the face's row-button colours when set.
    std::optional<CoreFace::Button> buttonFace;

    bool beginTracking(const CoreTouchMouse& touch, const ui::Event& event) override;
    bool continueTracking(const CoreTouchMouse& touch, const ui::Event& event) override;
    void cancelTracking(const ui::Event& event) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void faceDidChange() override { setNeedsDisplay(); }
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    void commitHighlight();
    void setHighlightedValue(std::optional<Value> value);
    void drawItem(ui::GraphicsContext& context, const Item& item, ui::Rect rect);

    std::vector<Item> m_items;
    bool m_allowsEmptySelection;
    std::optional<Value> m_selected;
    std::optional<Value> m_candidate;
    ui::Rect m_candidateRect;
    std::optional<Value> m_highlightedValue;
};

} // namespace tarvel::corekit
