/*
 * Puts a question to the user and passes the answer to a handler, by one of two routes. runModal
 * hands a request to the installed presenter or, without one, to a GTK dialog; show and
 * showNotEnoughStorage reach it through the main queue, so other threads may call them. confirm
 * presents a form from a view controller instead, as a row at a bar or as a full sheet, depending
 * on where the sender sits. The presenter and the storage alert's state are unlocked statics, so
 * they may be touched on the main thread only.
 */
#include "corekit/forms/CoreAlert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include <gtk/gtk.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::forms {
namespace {

// GTK's own response ids are negative, so these positive ones can't be mistaken for a close or a
// delete event.
constexpr int kFirstButtonResponse = 1000;
constexpr int kSecondButtonResponse = 1001;
constexpr double kCardStiffness = 500;
constexpr double kBarSheetPadding = 10;

CoreAlert::Presenter& installedPresenter() { // main
    // Empty until setPresenter fills it, and empty means the GTK dialog.
    static CoreAlert::Presenter presenter;
    return presenter;
}

void onDialogResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* answer = static_cast<CoreAlert::Handler*>(data);
    const bool hasCancel = g_object_get_data(G_OBJECT(dialog), "tarvel-has-cancel") != nullptr;
    // With a cancel button, 1000 answers true, while 1001 and GTK's own ids, such as the delete
    // event sent on closing, answer false. With OK alone any id answers true.
    const bool confirmed = response == kFirstButtonResponse || !hasCancel;
    auto run = std::exchange(*answer, nullptr); // GTK may report again while the dialog goes
    // The handler's storage belongs to the dialog's signal connection, so the handler has been
    // moved into a local before the dialog goes. It runs last, when the question is closed, and
    // may open another dialog.
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (run)
        run(confirmed);
}

// The default button in the face's accent colour, as the program's own default buttons are drawn; the colour is a
// setting, so the style is written anew for each dialog.
void styleDefaultButton(GtkWidget* button) {
    // Made and registered with the display once; each later dialog only loads new text into it.
    // Loading replaces the old rules, so a dialog that is still open takes the new colour too.
    static GtkCssProvider* const css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    const auto accent = corekit::CoreButton::accentColor().rgba();
    // 0.5 becomes 128, and 1.2 is held at 255. With at most three digits a channel, the finished
    // rules take about 160 characters and fit the buffer.
    const auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    char style[200];
    std::snprintf(style, sizeof style,
                  "button.tarvel-alert-default { background: rgb(%d, %d, %d); color: white; }"
                  "button.tarvel-alert-default:hover { background: shade(rgb(%d, %d, %d), 1.08); }",
                  channel(accent.red), channel(accent.green), channel(accent.blue), channel(accent.red),
                  channel(accent.green), channel(accent.blue));
    gtk_css_provider_load_from_data(css, style, -1);
    gtk_widget_add_css_class(button, "suggested-action");
    gtk_widget_add_css_class(button, "tarvel-alert-default");
}

void presentDialog(const CoreAlert::Request& request, CoreAlert::Handler answer) {
    GtkWindow* parent = ui::WindowHost::dialogParent();
    // Both texts are set as plain text through "%s": neither is read as a format or as markup.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", request.message.c_str());
    g_object_set(dialog, "use-markup", FALSE, "secondary-use-markup", FALSE, nullptr);
    if (request.info)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.info->c_str());
    if (request.cancel) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel->c_str(), kSecondButtonResponse);
        // Only a mark: onDialogResponse tests it for null and never reads the value.
        g_object_set_data(G_OBJECT(dialog), "tarvel-has-cancel", GINT_TO_POINTER(1));
    }
    styleDefaultButton(gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok.c_str(), kFirstButtonResponse));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kFirstButtonResponse);
    // Titled with its heading, so the window list and the window manager's title bar say what it asks.
    ui::WindowHost::prepareAlert(dialog);
    // A C signal carries a single pointer, so the handler moves to the heap. The connection owns
    // it, and the destroy callback deletes it when the connection goes, whether or not a response
    // came.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(onDialogResponse), new CoreAlert::Handler(std::move(answer)),
        [](gpointer data, GClosure*) { delete static_cast<CoreAlert::Handler*>(data); }, GConnectFlags(0));
    // Ctrl+W closes it as Escape does: the application's shortcuts reach only its own windows.
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    // The action asks the window to close, which GtkDialog reports as a response, so
    // onDialogResponse still gives an answer.
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>w"), gtk_named_action_new("window.close")));
    gtk_widget_add_controller(dialog, shortcuts);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Presents the compact row beside its sender: under a navigation bar, sliding down out of it, or above a toolbar,
// sliding up out of it; over the window's dimmed content like every presented card.
class BarSheetAnimator final : public ui::PresentationAnimator {
public:
    BarSheetAnimator(std::shared_ptr<ui::View> sender, bool fromTop)
        : m_sender(std::move(sender)), m_fromTop(fromTop) {}

    void animatePresentation(ui::ViewController& presented, ui::ViewController& presenting) override {
        auto window = std::dynamic_pointer_cast<corekit::CoreWindow>(presenting.view()->window());
        // Outside a CoreWindow there is nothing to lay the row over: m_overlay stays null, and
        // animateDismissal then has nothing to do.
        if (!window)
            return;
        window->setOverlaying(window->overlaying() + 1);
        m_overlay = corekit::CoreWindow::Overlay::create(window);
        {
            corekit::anim::AnimatableViewAnimator fade(m_overlay);
            fade.stiffness = kCardStiffness;
            fade.setAlpha(1);
        }
        // The overlay is shown without a transition of its own, because the card's movement is set
        // up below.
        m_overlay->show(std::static_pointer_cast<ui::ViewController>(presented.shared_from_this()),
                        corekit::CoreWindow::Overlay::Transition::none, nullptr, nullptr);
        const auto& card = m_overlay->backgroundView();
        const auto& content = m_overlay->contentView();
        if (!card || !content || !m_sender)
            return;
        // Held in a local because barView is a bare pointer into it. When no bar is found, the
        // sender's own edge takes its place.
        const auto bar = corekit::enclosingBar(*m_sender);
        const auto* barView = dynamic_cast<const ui::View*>(bar.get());
        const ui::View& edge = barView ? *barView : *m_sender;
        // Bar and sender may sit in different views, so both rectangles are brought into the
        // content's coordinates before they are compared with its bounds.
        const ui::Rect barRect = content->convertRectFromView(edge.convertRectToView(edge.bounds(), nullptr), nullptr);
        const ui::Rect senderRect =
            content->convertRectFromView(m_sender->convertRectToView(m_sender->bounds(), nullptr), nullptr);
        const ui::Rect bounds = content->bounds();
        const ui::Size size = card->frame().size;
        // Centred on the sender, then kept 10 from either side: for a sender centred at 700, a
        // card 585 wide and bounds from 0 to 800, the centred 407 is pulled back to 205. For a
        // card too wide for the bounds, the inner max keeps the upper limit from falling below the
        // lower, which std::clamp requires; the card then starts at the left padding.
        const double x =
            std::clamp(std::floor(senderRect.midX() - size.width * 0.5), bounds.minX() + kBarSheetPadding,
                       std::max(bounds.minX() + kBarSheetPadding, bounds.maxX() - size.width - kBarSheetPadding));
        // Out of the bar's edge that faces the content.
        const ui::Rect final(x, m_fromTop ? barRect.maxY() : barRect.minY() - size.height, size.width, size.height);
        // The card starts level with the bar and moves by its own height. Under a bar that ends at
        // 52, a card 52 high goes from 0 to 52; above a toolbar that begins at 600, it goes from
        // 600 to 548.
        ui::Rect start = final;
        start.origin.y = m_fromTop ? barRect.maxY() - size.height : barRect.minY();
        // Set directly, before the animator exists, so that the slide has this frame to start
        // from.
        card->setFrame(start);
        corekit::anim::AnimatableViewAnimator slide(card);
        slide.stiffness = kCardStiffness;
        slide.setFrame(final);
    }

    void animateDismissal(ui::ViewController& /*presented*/, ui::ViewController& /*presenting*/) override {
        // Works on the overlay kept from animatePresentation, so one animator object has to serve
        // both the showing and the dismissal of a row.
        if (!m_overlay)
            return;
        m_overlay->hide(corekit::CoreWindow::Overlay::Transition::none);
        if (auto host = std::dynamic_pointer_cast<corekit::CoreWindow>(m_overlay->parentWindow()))
            host->removeOverlay(m_overlay);
    }

private:
    std::shared_ptr<ui::View> m_sender;
    bool m_fromTop;
    std::shared_ptr<corekit::CoreWindow::Overlay> m_overlay;
};

// The storage alert's two values, tested and set on main only.
struct StorageAlertState {
    // True from the moment the alert is scheduled, before it can be seen, until it is answered.
    bool showing = false;
    // Empty until the first answer, so the quiet time can't hold back the first alert.
    std::optional<platform::Clock::TimePoint> answeredAt;
};
StorageAlertState& storageAlert() { // main
    static StorageAlertState state;
    return state;
}

} // namespace

void CoreAlert::setPresenter(Presenter presenter) {
    TARVEL_UI_ASSERT_MAIN();
    installedPresenter() = std::move(presenter);
}

void CoreAlert::runModal(std::string message, std::optional<std::string> info, std::string ok,
                         std::optional<std::string> cancel, Handler handler) {
    TARVEL_UI_ASSERT_MAIN();
    Request request{std::move(message), std::move(info), std::move(ok), std::move(cancel)};
    // The wrapper can be called even when the caller gave no handler, so a presenter need not test
    // for one.
    Handler answer = [handler = std::move(handler)](bool confirmed) {
        if (handler)
            handler(confirmed);
    };
    if (const auto& presenter = installedPresenter())
        presenter(request, std::move(answer));
    else
        presentDialog(request, std::move(answer));
}

std::optional<std::string> CoreAlert::informativeText(const std::optional<Error>& error,
                                                      std::optional<std::string> info) {
    // Trimming serves the test only; the message is returned with its own whitespace. A foreign
    // error whose message is just spaces falls back to the caller's info, as does an error of the
    // program's own domain.
    if (error && error->domain != Error::kDomain && !platform::TextScanner::trimmingWhitespace(error->message).empty())
        return error->message;
    return info;
}

void CoreAlert::show(const std::optional<Error>& error, std::string message, std::optional<std::string> info,
                     std::string ok, std::optional<std::string> cancel, Handler handler) {
    // The informative text is chosen now, on the calling thread, so the error itself need not
    // outlive the call. The lambda is mutable so that it can move its captured values on.
    platform::MainQueue::async([message = std::move(message), info = informativeText(error, std::move(info)),
                                ok = std::move(ok), cancel = std::move(cancel),
                                handler = std::move(handler)]() mutable {
        runModal(std::move(message), std::move(info), std::move(ok), std::move(cancel), std::move(handler));
    });
}

CoreAlert::ConfirmationStyle CoreAlert::confirmationStyle(const ui::View* sender) {
    if (!sender)
        return ConfirmationStyle::full;
    const auto bar = corekit::enclosingBar(*sender);
    // Without an enclosing bar both casts give null and the full form is chosen, as it is for a
    // bar of any other kind.
    if (std::dynamic_pointer_cast<corekit::roles::NavigationBar>(bar))
        return ConfirmationStyle::compactTop;
    if (std::dynamic_pointer_cast<corekit::roles::Toolbar>(bar))
        return ConfirmationStyle::compactBottom;
    return ConfirmationStyle::full;
}

void CoreAlert::confirm(std::optional<std::string> message, std::optional<std::string> info, const ImageProvider& image,
                        ui::ViewController& controller, std::shared_ptr<ui::View> sender, std::string ok,
                        std::optional<std::string> cancel, Handler handler) {
    TARVEL_UI_ASSERT_MAIN();
    // Decided first, because the sender is moved into the animator further down.
    const ConfirmationStyle style = confirmationStyle(sender.get());
    if (style != ConfirmationStyle::full) {
        auto form = std::make_shared<CompactConfirmationForm>();
        form->message = std::move(message);
        form->info = std::move(info);
        form->ok = std::move(ok);
        // The row always shows two buttons, so a missing cancel title gets the default one. The
        // full form below passes the missing title on and then has no cancel button.
        form->cancel = cancel ? std::move(*cancel) : platform::localizedString(kDefaultCancelTitle);
        form->handler = std::move(handler);
        form->image = image ? image(false) : nullptr;
        controller.presentViewController(
            form, std::make_shared<BarSheetAnimator>(std::move(sender), style == ConfirmationStyle::compactTop));
        return;
    }
    // The fields are filled before the form is presented, since its viewDidLoad builds its rows
    // from them.
    auto form = std::make_shared<ConfirmationForm>();
    form->suggestedAnimation = ConfirmationForm::Animation::pop;
    form->image = image ? image(true) : nullptr;
    form->message = std::move(message);
    form->info = std::move(info);
    form->ok = std::move(ok);
    form->cancel = std::move(cancel);
    form->handler = std::move(handler);
    std::shared_ptr<ui::View> from;
    // A controller inside a navigation controller hands over that one's view as the sheet's
    // source, not just its own.
    if (auto navigation = corekit::nav::navigationViewController(controller))
        from = navigation->view();
    else
        from = controller.view();
    corekit::presentSheet(controller, form, from, false); // the card pops in with the overlay's fade
}

void CoreAlert::showNotEnoughStorage() {
    // Both values are tested and set on main, so a burst from many threads shows one alert.
    platform::MainQueue::async([] {
        auto& state = storageAlert();
        const auto now = platform::Clock::current().now();
        // For an alert answered at second 100, requests at 105 and at exactly 110 are dropped, and
        // one at 110.5 shows the alert again.
        if (state.showing ||
            (state.answeredAt && now - *state.answeredAt <= platform::Clock::seconds(kStorageQuietSeconds)))
            return;
        // Set before the alert is queued, so requests already waiting on the main queue find it
        // true and stop.
        state.showing = true;
        platform::MainQueue::async([] {
            // There is no system pane to open here: OK only closes the alert.
            runModal(platform::localizedString("Not Enough Storage"),
                     platform::localizedString(
                         "There's not enough storage available on the sync server.\nYou can free some on the server."),
                     platform::localizedString("OK"), std::nullopt, [](bool) {
                         auto& answered = storageAlert();
                         // The quiet time counts from the answer, not from the showing; while the
                         // alert stays open, the flag alone holds others back.
                         answered.answeredAt = platform::Clock::current().now();
                         answered.showing = false;
                     });
        });
    });
}

} // namespace tarvel::forms
