#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/controls/CoreControl.h"

namespace tarvel::corekit {

// A slider over a few whole-number steps, tracking the pointer itself: the value snaps to whole numbers (halves
// away from zero) and goes to its target while dragging, or only at the release when not continuous, and never
// twice in a row for the same value. It draws a thin bar with optional ticks, a round knob grown by 4 and, with
// labels, the current step's label in a pill at the right end sized from "XXXX". The target is held weakly, like
// every control's, so a row that owns the slider and is its target is freed with it. Thread: main.
class CoreSlider final : public CoreControl {
public:
    static std::shared_ptr<CoreSlider> create(ui::Rect frame = {});
    explicit CoreSlider(ui::Rect frame = {});

    std::optional<std::vector<std::string>> valueLabels; // one per whole value; none reserves no room
    bool drawsTickMarks = false;
    bool isContinuous = true;
    std::weak_ptr<ui::Responder> target;
    ui::Action action;

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value); // clamped to the range; sends nothing
    std::optional<double> lastValue() const { return m_lastValue; }

    // Snaps the value and forwards it to the target under the rules above; the sender is passed on.
    void changed(ui::Responder* sender);

    // The room of the knob's travel: the bounds less the label's width.
    ui::Rect trackRect() const;
    double valueLabelWidth() const;
    ui::Rect knobRect() const; // before it is grown for drawing

    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void faceDidChange() override { setNeedsDisplay(); }
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::slider; }
    // The range and value, spoken as the current step's label when there are labels.
    std::optional<ui::AccessibilityValue> accessibilityValue() const override;
    // Snapped and sent as a release would, continuous or not; a disabled slider takes none.
    bool accessibilitySetValue(double value) override;
    void setNeedsDisplayInRect(ui::Rect rect) override; // always the whole slider
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

    static constexpr double knobSide = 16;

private:
    void follow(const ui::Event& event);
    void send(ui::Responder* sender);
    ui::Rect barRect() const;

    double m_minValue = 0;
    double m_maxValue = 1;
    double m_value = 0;
    std::optional<double> m_lastValue;
    bool m_tracking = false;
};

} // namespace tarvel::corekit
