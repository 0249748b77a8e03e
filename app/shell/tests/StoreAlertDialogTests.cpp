/*
 * Runs the store alert once for each way of closing it and checks the answer that comes back. The
 * call to present() gives its answer only on return, so a timer set beforehand finds the alert
 * from inside the main loop, notes its properties in a Probe and then closes it. The assertions
 * read the Probe after present() has returned. The texts in kAlert serve both to fill the alert
 * and to find its window and buttons.
 */
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shell/StoreAlertDialog.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::app {
namespace {

const StoreAlert kAlert{.message = "The database could not be opened.",
                        .info = "Reset to start over.",
                        .resetButton = "Reset Everything",
                        .keepButton = "Keep Going"};

// Finds the alert by its window title, which has to equal the message, and skips windows that are
// not mapped yet. Null means it is not on screen.
GtkWindow* shownAlert() {
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0, count = g_list_model_get_n_items(toplevels); i < count && !found; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) &&
            g_strcmp0(gtk_window_get_title(window), kAlert.message.c_str()) == 0)
            found = window;
        // g_list_model_get_item() hands over a reference, released here for the match too. The
        // caller therefore gets a borrowed pointer that is good only while GTK keeps the window.
        g_object_unref(window);
    }
    return found;
}

// Searches depth first, the widget itself included, and returns the first button whose label
// matches exactly, or null.
GtkWidget* buttonTitled(GtkWidget* widget, const std::string& title) {
    if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), title.c_str()) == 0)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = buttonTitled(child, title))
            return found;
    return nullptr;
}

// The crash alert comes up before any window of the program: a top-level alert of its own, not a GtkDialog without
// the parent GTK warns about, that answers each way a person closes it.
TEST(StoreAlertDialog, IsAnAlertOfItsOwnThatAnswersEachWayItCloses) {
    tarvel::test::initGtk();
    using Response = StoreAlertPresenter::Response;
    struct Case {
        const char* how;
        Response expected;
    };
    const Case cases[] = {
        {"Return", Response::keep}, {"the reset button", Response::reset}, {"Escape", Response::closed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The defaults are values the checks below reject, so a timer that never reached the alert
        // cannot pass for a good result.
        struct Probe {
            const Case* acting;
            bool seen = false;
            bool dialog = true;
            bool parented = true;
            GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_NONE;
            bool keepIsDefault = false;
            int ticks = 0;
        } probe{&c};
        g_timeout_add(
            20,
            +[](gpointer data) -> gboolean {
                auto& seen = *static_cast<Probe*>(data);
                GtkWindow* alert = shownAlert();
                // Tries again every 20 ms until the alert is mapped. After 500 tries, about 10
                // seconds, the timer removes itself and leaves `seen` false.
                if (!alert)
                    return ++seen.ticks < 500 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
                seen.seen = true;
                seen.dialog = GTK_IS_DIALOG(alert);
                seen.parented = gtk_window_get_transient_for(alert) != nullptr;
                seen.role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(alert));
                seen.keepIsDefault =
                    gtk_window_get_default_widget(alert) == buttonTitled(GTK_WIDGET(alert), kAlert.keepButton);
                // The case's text selects the action, so "Return" and "Escape" must stay spelled
                // as in the table; another text presses the reset button.
                const std::string how = seen.acting->how;
                if (how == "Return")
                    gtk_widget_activate_action(GTK_WIDGET(alert), "default.activate", nullptr);
                else if (how == "Escape")
                    gtk_widget_activate_action(GTK_WIDGET(alert), "window.close", nullptr);
                else if (GtkWidget* reset = buttonTitled(GTK_WIDGET(alert), kAlert.resetButton))
                    g_signal_emit_by_name(reset, "clicked");
                return G_SOURCE_REMOVE;
            },
            &probe);
        StoreAlertDialog dialog;
        const auto answer = dialog.present(kAlert);
        ASSERT_TRUE(probe.seen) << "the alert never showed";
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.expected);
        EXPECT_FALSE(probe.dialog) << "a GtkDialog without a parent";
        EXPECT_FALSE(probe.parented);
        EXPECT_EQ(probe.role, GTK_ACCESSIBLE_ROLE_ALERT_DIALOG);
        EXPECT_TRUE(probe.keepIsDefault) << "Return keeps the database";
    }
}

} // namespace
} // namespace tarvel::app
