#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Localization.h"
#include "platform/support/Error.h"
#include "platform/ui/Image.h"

namespace tarvel::ui {
class View;
class ViewController;
} // namespace tarvel::ui

namespace tarvel::forms {

// The program's ways of asking the user something: the modal dialog with one or two buttons, the same dialog
// scheduled from an error, a confirmation shown as a form over the columns or as a row out of a bar, and the alert
// for a full cloud storage. Every answer goes to one optional handler, true for the first (confirming) button,
// after the question has closed. Holds no state but the storage alert's. Thread: main, unless a call says otherwise.
class CoreAlert final {
public:
    class ConfirmationForm;
    class CompactConfirmationForm;

    using Handler = std::function<void(bool)>;
    // The picture of a confirmation, asked with true for the full form and false for the compact one.
    using ImageProvider = std::function<ui::ImageRef(bool fullForm)>;

    // One modal question as the dialog shows it.
    struct Request {
        std::string message;
        std::optional<std::string> info;
        std::string ok;
        std::optional<std::string> cancel;
        bool operator==(const Request&) const = default;
    };
    // Shows the question and calls the answer once, true for the first button. The default is a GTK message dialog.
    using Presenter = std::function<void(const Request& request, Handler answer)>;

    // Where a confirmation goes: the full form, or the compact row out of a navigation bar (top) or a toolbar.
    enum class ConfirmationStyle { full, compactTop, compactBottom };

    static constexpr double kStorageQuietSeconds = 10;
    static constexpr const char* kDefaultCancelTitle = platform::localizable("Cancel");

    CoreAlert() = delete;

    // A warning dialog, modal and transient for the key window, with the ok button and, when given, a cancel button.
    // It returns at once (no nested main loop); the handler hears the answer. Without a cancel button every way of
    // closing the dialog answers true.
    static void runModal(std::string message, std::optional<std::string> info, std::string ok,
                         std::optional<std::string> cancel, Handler handler);
    // The same, shown from the main loop later. Thread: any.
    static void show(const std::optional<Error>& error, std::string message, std::optional<std::string> info,
                     std::string ok, std::optional<std::string> cancel, Handler handler);
    // The informative text shown for an error: the description of a foreign error when it is not blank, else the
    // caller's own (errors of the "Tarvel" domain come with callers that wrote their own wording).
    static std::optional<std::string> informativeText(const std::optional<Error>& error,
                                                      std::optional<std::string> info);

    // Asks from the controller: the compact row beside a sender in a navigation bar or toolbar, else the full form
    // over the columns. Returns at once.
    static void confirm(std::optional<std::string> message, std::optional<std::string> info, const ImageProvider& image,
                        ui::ViewController& controller, std::shared_ptr<ui::View> sender, std::string ok,
                        std::optional<std::string> cancel, Handler handler);
    static ConfirmationStyle confirmationStyle(const ui::View* sender);

    // "Not Enough Storage", unless it is showing or was answered no more than 10 s ago. Thread: any (the test and
    // the change of its two values happen on main).
    static void showNotEnoughStorage();

    // Tests put their own presenter in; none brings the dialog back.
    static void setPresenter(Presenter presenter);
};

} // namespace tarvel::forms
