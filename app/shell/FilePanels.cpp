/*
 * Shows a native file dialog and passes the chosen path to a handler from the dialog's response
 * signal. Both public methods go through run(), which returns as soon as the dialog is shown, so
 * the handler is moved to the heap to outlive the call. Cancelling still calls the handler, with
 * an empty path.
 */
#include "app/shell/FilePanels.h"

#include <gtk/gtk.h>

namespace tarvel::app {
namespace {

// Null without a default GtkApplication or without an active window; the dialog then has no
// parent.
GtkWindow* activeWindow() {
    if (auto* application = g_application_get_default(); application && GTK_IS_APPLICATION(application))
        return gtk_application_get_active_window(GTK_APPLICATION(application));
    return nullptr;
}

void run(GtkFileChooserAction action, const FileChooser::Options& options, FileChooser::Handler handler) {
    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    auto* dialog = gtk_file_chooser_native_new(saving ? "Save" : "Open", activeWindow(), action,
                                               saving ? "_Save" : "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (!options.allowedFileTypes.empty()) {
        auto* filter = gtk_file_filter_new();
        // GTK wants the suffix without its dot and ignores case: "xml" also shows FEEDS.XML.
        for (const auto& type : options.allowedFileTypes)
            gtk_file_filter_add_suffix(filter, type.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        // Matters just beside a type list: with no types there is no filter to widen.
        if (options.allowsOtherFileTypes) {
            auto* all = gtk_file_filter_new();
            gtk_file_filter_add_pattern(all, "*");
            gtk_file_filter_set_name(all, "All Files");
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
        }
        g_object_unref(filter);
    }
    if (saving && !options.suggestedName.empty())
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.suggestedName.c_str());
    auto* held = new FileChooser::Handler(std::move(handler));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                         // Takes ownership back from the raw signal data, so the handler is freed
                         // once it has run.
                         std::unique_ptr<FileChooser::Handler> answer(static_cast<FileChooser::Handler*>(data));
                         std::optional<std::filesystem::path> path;
                         if (response == GTK_RESPONSE_ACCEPT)
                             if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native))) {
                                 // Null when the file has no local path; the handler then gets the
                                 // same empty path as on cancel.
                                 if (char* local = g_file_get_path(file)) {
                                     path = local;
                                     g_free(local);
                                 }
                                 g_object_unref(file);
                             }
                         // Drops the reference held since creation, after the file was read from
                         // the dialog.
                         g_object_unref(native);
                         (*answer)(std::move(path));
                     }),
                     held);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace

void FilePanels::chooseFileToOpen(const Options& options, Handler handler) {
    run(GTK_FILE_CHOOSER_ACTION_OPEN, options, std::move(handler));
}

void FilePanels::chooseFileToSave(const Options& options, Handler handler) {
    run(GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(handler));
}

} // namespace tarvel::app
