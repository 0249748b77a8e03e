#pragma once

#include <functional>
#include <optional>
#include <string>

#include "corekit/forms/ActionFormViewController.h"
#include "corekit/forms/CompactActionFormController.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/tables/CoreKitViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace tarvel::forms {

// The full confirmation: a narrow column of rows that does not scroll (an optional picture, the bold message, the
// explanatory text, the confirm button and an optional cancel button), shown as a sheet over the columns. The
// fields are set before the view loads. The first press closes the form and then answers, once. Thread: main.
class CoreAlert::ConfirmationForm final : public ActionFormViewController {
public:
    using Animation = corekit::tables::CoreKitViewController::Animation;

    Animation suggestedAnimation = Animation::autoStyle;
    Handler handler;
    std::optional<std::string> message;
    std::optional<std::string> info;
    ui::ImageRef image;
    std::string ok = "OK";
    std::optional<std::string> cancel = platform::localizedString(kDefaultCancelTitle); // none: no cancel button
    std::optional<ui::Color> imageTintColor;                                            // carried, not drawn

    // Half the body size on whole device pixels, halves rounded away from zero.
    static double halfSpacing(double bodyPointSize, double scale);

    bool usesNarrowPreferredWidth() const override { return true; }
    void viewDidLoad() override;

private:
    void finish(bool confirmed);
    ui::ImageRef shownImage() const; // the image as the form shows it
};

// The compact confirmation: its base's row with the confirmation's titles, picture and handler. Its message and
// informative text are not shown but spoken, as the alert's name and description.
class CoreAlert::CompactConfirmationForm final : public CompactActionFormController {
public:
    std::optional<std::string> message, info;

    void viewDidLoad() override; // spoken as an alert by what it confirms
};

} // namespace tarvel::forms
