/*
 * Supplies the form view and the face that the small decision forms share, the face being picked
 * again from the current one each time it is asked for.
 */
#include "corekit/forms/ActionFormViewController.h"

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/ImageDrawing.h"

namespace tarvel::forms {

std::shared_ptr<corekit::CoreFace> plainActionFace() {
    // One test picks both the face and the appearance, so they agree; a brightness of exactly 0.5
    // counts as bright.
    const bool bright = corekit::brightness(corekit::CoreFace::current()->background.color) >= 0.5;
    auto face = bright ? corekit::CoreFace::light() : corekit::CoreFace::dark();
    face->systemAppearance = bright ? ui::SystemAppearance::light : ui::SystemAppearance::dark;
    return face;
}

std::shared_ptr<ActionFormViewController::View> ActionFormViewController::View::create(ui::Rect frame) {
    return make<View>(frame);
}

std::shared_ptr<FormView> ActionFormViewController::makeFormView() {
    return View::create(corekit::defaultViewFrame());
}

void ActionFormViewController::viewDidLoad() {
    FormViewController::viewDidLoad();
    auto form = formView();
    form->forceRoundedStyle = true;
    form->layoutOnBoundsChange = true;
}

} // namespace tarvel::forms
