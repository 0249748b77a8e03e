#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/String.h"
#include "corekit/controls/CoreSegmentedControl.h"
#include "corekit/forms/FormView_ValueCell.h"

namespace tarvel::forms {

// The look of a text in three segmented controls: a bold switch, left or centred, as written or in capitals. Every
// user's click reports; setting the traits from code does not. Traits outside the segments show no selection and
// read back as medium, centred and as written. Disabling fades only the title. Thread: main.
class FormView::TextTraitsCell : public FormView::ValueCell {
public:
    using ChangeHandler = std::function<void(TextTraitsCell&)>;
    using Traits = corekit::String::Traits;

    TextTraitsCell(Size size, std::string key, std::optional<std::string> title, Traits traits,
                   ChangeHandler changeHandler = nullptr);

    const std::shared_ptr<corekit::CoreSegmentedControl>& weightControl() const { return m_weightControl; }
    const std::shared_ptr<corekit::CoreSegmentedControl>& alignmentControl() const { return m_alignmentControl; }
    const std::shared_ptr<corekit::CoreSegmentedControl>& transformControl() const { return m_transformControl; }
    Traits traits() const;
    void setTraits(const Traits& traits); // no change report

    std::shared_ptr<ui::View> controlView() const override { return nullptr; }
    std::optional<FormValue> value() const override { return FormValue(traits()); }
    void layoutContent() override;
    void finishInit() override;

protected:
    void invokeChangeHandler() override;

private:
    std::shared_ptr<corekit::CoreSegmentedControl> m_weightControl;
    std::shared_ptr<corekit::CoreSegmentedControl> m_alignmentControl;
    std::shared_ptr<corekit::CoreSegmentedControl> m_transformControl;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
