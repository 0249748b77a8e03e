#include "app/shell/StoreAlertDialog.h"

#include <gtk/gtk.h>

#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::app {
namespace {

struct Waiting {
    GMainLoop* loop;
    int response = GTK_RESPONSE_NONE;
};

} // namespace

Result<StoreAlertPresenter::Response> StoreAlertDialog::present(const StoreAlert& alert) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                          alert.message.c_str());
    if (!alert.info.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.info.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), alert.keepButton.c_str(), GTK_RESPONSE_CANCEL);
    auto* reset = gtk_dialog_add_button(GTK_DIALOG(dialog), alert.resetButton.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_widget_add_css_class(reset, "destructive-action");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ui::WindowHost::prepareAlert(dialog);
    Waiting waiting{g_main_loop_new(nullptr, FALSE)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                         auto* state = static_cast<Waiting*>(data);
                         state->response = response;
                         g_main_loop_quit(state->loop);
                     }),
                     &waiting);
    gtk_window_present(GTK_WINDOW(dialog));
    g_main_loop_run(waiting.loop);
    g_main_loop_unref(waiting.loop);
    gtk_window_destroy(GTK_WINDOW(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (waiting.response == GTK_RESPONSE_ACCEPT)
        return Response::reset;
    if (waiting.response == GTK_RESPONSE_CANCEL)
        return Response::keep;
    return Response::closed;
}

} // namespace tarvel::app
