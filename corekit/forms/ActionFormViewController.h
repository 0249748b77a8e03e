#pragma once

#include <memory>

#include "corekit/base/CoreFace.h"
#include "corekit/forms/FormViewController.h"

namespace tarvel::forms {

// The plain light face with the light system appearance when the current face's background is bright (0.5 or
// more), else the plain dark face with the dark one; a new face on every call. Small forms that ask for one decision
// draw in it, whatever tinted or vibrant face the window wears.
std::shared_ptr<corekit::CoreFace> plainActionFace();

// The base of the small forms that ask for one decision: rounded rows laid out again on every size change, in the
// plain face. Thread: main.
class ActionFormViewController : public FormViewController {
public:
    class View;

    std::shared_ptr<FormView> makeFormView() override;
    void viewDidLoad() override;
    // Computed afresh on every call; a face set from outside is ignored.
    std::shared_ptr<corekit::CoreFace> face() const override { return plainActionFace(); }
    void setFace(std::shared_ptr<corekit::CoreFace> /*face*/) override {}
};

class ActionFormViewController::View final : public FormView {
public:
    static std::shared_ptr<View> create(ui::Rect frame);
    using FormView::FormView;
};

} // namespace tarvel::forms
