/*
 * Asks the user a question about the store in a window of its own and blocks until there is an
 * answer. present() runs a nested main loop; the buttons and the close request all report through
 * answer(), which stores the response and ends that loop. The state they share lives on
 * present()'s stack, which holds because present() destroys the window before it returns.
 */
#include "app/shell/StoreAlertDialog.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>

namespace tarvel::app {
namespace {

// Shared by present() and the signal handlers, which get its address; it must stay in place until
// the window is gone.
struct Waiting {
    GMainLoop* loop;
    StoreAlertPresenter::Response response = StoreAlertPresenter::Response::closed;
    bool answered = false;
};

// The first answer wins. If Keep is clicked and a close request follows before the loop has ended,
// the first exchange yields false and stores keep, the second yields true and returns, so the
// result stays keep.
void answer(Waiting& waiting, StoreAlertPresenter::Response response) {
    if (std::exchange(waiting.answered, true))
        return;
    waiting.response = response;
    g_main_loop_quit(waiting.loop);
}

GtkWidget* button(const std::string& title, Waiting& waiting, StoreAlertPresenter::Response response) {
    GtkWidget* made = gtk_button_new_with_label(title.c_str());
    gtk_widget_set_hexpand(made, true);
    // GTK 4.8 names a button by its label text and by its label, both: a screen reader would say it twice.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(made), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    // The response travels as an integer packed into the pointer itself, so there is nothing to
    // free. A value of 0 becomes a null pointer and still reads back as 0.
    g_object_set_data(G_OBJECT(made), "tarvel-response", GINT_TO_POINTER(static_cast<int>(response)));
    g_signal_connect(made, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer data) {
                         const auto chosen = static_cast<StoreAlertPresenter::Response>(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "tarvel-response")));
                         answer(*static_cast<Waiting*>(data), chosen);
                     }),
                     &waiting);
    return made;
}

GtkWidget* label(const std::string& text, const char* cssClass) {
    GtkWidget* made = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(made), true);
    gtk_label_set_max_width_chars(GTK_LABEL(made), 50);
    gtk_label_set_justify(GTK_LABEL(made), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(made, cssClass);
    return made;
}

} // namespace

Result<StoreAlertPresenter::Response> StoreAlertDialog::present(const StoreAlert& alert) {
    // A window of its own, not a GtkDialog: no window of the program is open yet to be its parent, and GTK warns of a
    // dialog mapped without one.
    auto* window = GTK_WINDOW(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT_DIALOG,
                                           "title", alert.message.c_str(), "resizable", FALSE, nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(window), "tarvel-alert");
    Waiting waiting{g_main_loop_new(nullptr, FALSE)};

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 20);
    gtk_widget_set_margin_bottom(box, 18);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-warning");
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 48);
    // The icon is decoration, so screen readers skip it; the -1 ends the argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
    gtk_box_append(GTK_BOX(box), icon);
    gtk_box_append(GTK_BOX(box), label(alert.message, "title-3"));
    if (!alert.info.empty())
        gtk_box_append(GTK_BOX(box), label(alert.info, "body"));

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_top(buttons, 8);
    // Gives both buttons the same width, whatever the length of their titles.
    gtk_box_set_homogeneous(GTK_BOX(buttons), true);
    GtkWidget* keep = button(alert.keepButton, waiting, Response::keep);
    GtkWidget* reset = button(alert.resetButton, waiting, Response::reset);
    gtk_widget_add_css_class(reset, "destructive-action");
    gtk_box_append(GTK_BOX(buttons), keep);
    gtk_box_append(GTK_BOX(buttons), reset);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(window, box);
    gtk_accessible_update_property(GTK_ACCESSIBLE(window), GTK_ACCESSIBLE_PROPERTY_LABEL, alert.message.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, alert.info.c_str(), -1);

    // Return keeps the database, as the default answer; Escape or the window's close button answer "closed".
    gtk_window_set_default_widget(window, keep);
    // A focused button takes Return before the default widget does, so focus has to sit on the
    // same button.
    gtk_window_set_focus(window, keep);
    // Escape goes through the window's close action and so ends in the close-request handler
    // below, like the close button.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                          gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                         answer(*static_cast<Waiting*>(data), Response::closed);
                         return TRUE; // destroyed below, once the loop has ended
                     }),
                     &waiting);

    gtk_window_present(window);
    // Events are still dispatched in here, so other code on this thread can run before present()
    // returns.
    g_main_loop_run(waiting.loop);
    // Nothing quits the loop after this point: destroying the window emits no close request, so
    // answer() is not called with the freed loop.
    g_main_loop_unref(waiting.loop);
    gtk_window_destroy(window);
    return waiting.response;
}

} // namespace tarvel::app
