#include "setup/FilePanel.h"

#include <gtk/gtk.h>

#include "platform/foundation/Localization.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::setup {
namespace {

struct Pending {
    FileChooser::Handler handler;
};

std::optional<std::filesystem::path> s_lastFolder; // main: the folder of the file chosen last

void addFilters(GtkFileChooser* chooser, const FileChooser::Options& options) {
    if (options.allowedFileTypes.empty())
        return;
    GtkFileFilter* allowed = gtk_file_filter_new();
    std::string name;
    for (const auto& type : options.allowedFileTypes) {
        gtk_file_filter_add_suffix(allowed, type.c_str());
        name += (name.empty() ? "" : ", ") + type;
    }
    gtk_file_filter_set_name(allowed, name.c_str());
    gtk_file_chooser_add_filter(chooser, allowed);
    g_object_unref(allowed);
    if (options.allowsOtherFileTypes) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_filter_set_name(all, platform::localizedString("All Files").c_str());
        gtk_file_chooser_add_filter(chooser, all);
        g_object_unref(all);
    }
}

void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT)
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            // A location without a local path (a network share the portal names by URI) is not handed on.
            if (char* path = g_file_get_path(file)) {
                chosen = std::filesystem::path(path);
                FilePanel::remember(*chosen);
                g_free(path);
            }
            g_object_unref(file);
        }
    auto handler = std::move(pending->handler);
    g_signal_handlers_disconnect_by_data(dialog, data);
    delete pending;
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    if (handler)
        handler(std::move(chosen));
}

void run(GtkFileChooserAction action, const FileChooser::Options& options, FileChooser::Handler handler) {
    const bool opening = action == GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = FilePanel::title(options, opening);
    const std::string accept = opening ? platform::localizedString("Open") : platform::localizedString("Save");
    // Owned by the window the user works in, also when a sheet holds the keys: unowned it opens at the screen's corner.
    GtkFileChooserNative* panel =
        gtk_file_chooser_native_new(title.c_str(), ui::WindowHost::dialogParent(), action, accept.c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), true);
    addFilters(GTK_FILE_CHOOSER(panel), options);
    // GTK's own start is "Recent", which a second import or export would have to leave every time.
    GFile* folder = g_file_new_for_path(FilePanel::startFolder().c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(panel), folder, nullptr);
    g_object_unref(folder);
    if (!opening && !options.suggestedName.empty())
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(panel), options.suggestedName.c_str());
    g_signal_connect(panel, "response", G_CALLBACK(onResponse), new Pending{std::move(handler)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

} // namespace

std::filesystem::path FilePanel::startFolder() {
    std::error_code error;
    if (s_lastFolder && std::filesystem::is_directory(*s_lastFolder, error))
        return *s_lastFolder;
    return std::filesystem::path(g_get_home_dir());
}

void FilePanel::remember(const std::filesystem::path& chosen) {
    if (chosen.has_parent_path())
        s_lastFolder = chosen.parent_path();
}

std::string FilePanel::title(const Options& options, bool opening) {
    if (!options.title.empty())
        return options.title;
    return opening ? platform::localizedString("Open File") : platform::localizedString("Save File");
}

void FilePanel::chooseFileToOpen(const Options& options, Handler handler) {
    run(GTK_FILE_CHOOSER_ACTION_OPEN, options, std::move(handler));
}

void FilePanel::chooseFileToSave(const Options& options, Handler handler) {
    run(GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(handler));
}

} // namespace tarvel::setup
