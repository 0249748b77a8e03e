#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "corekit/controls/CoreControl.h"
#include "platform/ui/Color.h"

namespace tarvel::corekit {

class CoreLayer;

// The on/off switch: a rounded slot and a round knob, both layers. Held down, the knob stretches to 1.3 times its
// width; a release over the switch flips it. The slot takes the accent colour when on and a faint tint of the
// face's title colour with a faint border when off. valueChanged goes out only for the user's flips. Thread: main.
class CoreSwitch final : public CoreControl {
public:
    static std::shared_ptr<CoreSwitch> create(ui::Rect frame);
    explicit CoreSwitch(ui::Rect frame);

    std::optional<ui::Color> onTintColor;
    std::optional<ui::Color> onTintBorderColor;
    std::optional<ui::Color> tintColor;
    std::optional<ui::Color> tintBorderColor;

    bool isOn() const { return m_isOn; }
    // Published as a check box; a press flips it as a click would (nothing while disabled).
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::checkBox; }
    unsigned accessibilityStates() const override;
    bool accessibilityPerformPress() override;
    // Sends valueChanged only while the user's press is being tracked.
    void setOn(bool on, bool animated);
    const std::shared_ptr<CoreLayer>& slot() const { return m_slot; }
    const std::shared_ptr<CoreLayer>& knob() const { return m_knob; }
    void updateLayers();

    void setFrame(ui::Rect frame) override;
    void setNeedsDisplay() override;
    void faceDidChange() override { updateLayers(); }
    void viewDidMoveToWindow() override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    bool isInside(const ui::Event& event) const;
    void stretchKnob(bool stretched);
    void placeKnob();
    // Runs the change with the layers' transitions on or off; they are on otherwise.
    void withMotion(bool animated, const std::function<void()>& change);

    std::shared_ptr<CoreLayer> m_slot;
    std::shared_ptr<CoreLayer> m_knob;
    bool m_isOn = false;
    bool m_userTracking = false;
    bool m_inside = false;
};

} // namespace tarvel::corekit
