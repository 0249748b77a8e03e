#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreSwitch.h"
#include "corekit/forms/FormView_ValueCell.h"

namespace tarvel::forms {

// A switch at the trailing edge for an on/off setting: 45 x 28, or 32 x 20 in a small row or a compact form. A title
// too long for the room before the switch (a longer language's) wraps, and the row grows to hold its lines, so the
// switch never covers it. Only the user's flips report; setting the switch from code does not. Thread: main.
class FormView::ToggleCell : public FormView::ValueCell {
public:
    using ChangeHandler = std::function<void(ToggleCell&)>;

    ToggleCell(Size size, bool compact, std::string key, std::optional<std::string> title,
               std::optional<FormValue> value, ChangeHandler changeHandler = nullptr);

    const std::shared_ptr<corekit::CoreSwitch>& toggle() const { return m_toggle; }
    std::shared_ptr<ui::View> controlView() const override { return m_toggle; }
    std::optional<FormValue> value() const override { return FormValue(m_toggle->isOn()); }
    void setEnabled(bool enabled) override;
    double height(std::optional<double> width = std::nullopt) const override;
    void layoutLabel() override;
    void layoutContent() override;
    void finishInit() override;

protected:
    void invokeChangeHandler() override;

private:
    static constexpr double kTitleGap = 8; // between the title's end and the switch
    // The width the title has before the switch in a row of this width; and its wrapped height, none on one line.
    double titleRoom(double width) const;
    std::optional<double> wrappedTitleHeight(double width) const;

    std::shared_ptr<corekit::CoreSwitch> m_toggle;
    bool m_initiallyOn;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
