#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/controls/CoreSlider.h"
#include "corekit/forms/FormView_ValueCell.h"

namespace tarvel::forms {

// A slider over a short list of values, the title column a quarter of the row; one report per release on a new
// position. Made only with at least one value (see make). Thread: main.
class FormView::SliderCell : public FormView::ValueCell {
public:
    using ChangeHandler = std::function<void(SliderCell&)>;

    // None for an empty list of values, which has no position to stand for (a checked failure in Debug builds).
    static std::shared_ptr<SliderCell> make(Size size, std::string key, std::optional<std::string> title,
                                            std::vector<FormValue> values,
                                            std::optional<std::vector<std::string>> valueLabels, FormValue value,
                                            ChangeHandler changeHandler = nullptr);
    SliderCell(Size size, std::string key, std::optional<std::string> title, std::vector<FormValue> values,
               std::optional<std::vector<std::string>> valueLabels, FormValue value, ChangeHandler changeHandler);

    const std::shared_ptr<corekit::CoreSlider>& slider() const { return m_slider; }
    const std::vector<FormValue>& values() const { return m_values; }
    bool relayoutsOnWidthChange() const override { return true; }
    std::shared_ptr<ui::View> controlView() const override { return m_slider; }
    std::optional<FormValue> value() const override;
    void setEnabled(bool enabled) override;
    void updateLabelWidth() override;
    void layoutRow() override;
    void finishInit() override;

protected:
    void invokeChangeHandler() override;

private:
    void placeSlider();

    std::shared_ptr<corekit::CoreSlider> m_slider;
    std::vector<FormValue> m_values;
    std::optional<std::vector<std::string>> m_valueLabels;
    FormValue m_initialValue;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
