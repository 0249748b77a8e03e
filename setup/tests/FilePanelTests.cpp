/*
 * Drives the file panel through GTK's real chooser dialog and checks its titles and the folder it
 * opens in. The dialog is found among the toplevels by title, read and answered from the test,
 * with the main loop run between steps because the chooser loads its folder asynchronously. The
 * folder test is one sequence: each opening depends on what the earlier ones chose, so its calls
 * can't be reordered.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "setup/FilePanel.h"

namespace tarvel::setup {
namespace {

// A title in the options wins; without one, the flag picks the default, true for opening and false
// for saving.
TEST(FilePanel, SaysWhatItIsFor) {
    EXPECT_EQ(FilePanel::title({.title = "Import Subscriptions"}, true), "Import Subscriptions");
    EXPECT_EQ(FilePanel::title({}, true), "Open File");
    EXPECT_EQ(FilePanel::title({}, false), "Save File");
}

// GTK's chooser shown by a panel, found among the toplevels by its title.
GtkWidget* chooserDialog(const std::string& title) {
    // GTK owns this list, so it isn't released here; only the items fetched from it are.
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    for (guint i = 0, count = g_list_model_get_n_items(toplevels); i < count && !found; ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(window)), title.c_str()) == 0)
            found = window;
        // Drops the reference that g_list_model_get_item added. The pointer returned is therefore
        // borrowed and holds only while GTK keeps the dialog among its toplevels.
        g_object_unref(window);
    }
    return found;
}

std::optional<std::filesystem::path> currentFolder(GtkWidget* dialog) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GFile* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!folder)
        return std::nullopt;
    // The path is null for a location without a local path, which ends as an empty result; g_free
    // accepts null.
    char* path = g_file_get_path(folder);
    g_object_unref(folder);
    std::optional<std::filesystem::path> result = path ? std::optional(std::filesystem::path(path)) : std::nullopt;
    g_free(path);
    return result;
}

// A second panel opens where the first chose a file, not on GTK's "Recent"; the home folder before any choice, and
// again once the remembered folder is gone.
TEST(FilePanel, OpensInTheFolderOfTheFileChosenLast) {
    tarvel::test::initGtk();
    tarvel::test::TempDir home;
    const auto folder = home.path() / "exports";
    std::filesystem::create_directories(folder);
    const auto file = folder / "subscriptions.opml";
    std::ofstream(file) << "<opml/>";
    FilePanel panel;
    const FileChooser::Options options{.allowedFileTypes = {"opml"}, .title = "Import Test"};

    // Runs one panel from opening to answer and returns the folder it opened in. A path is
    // answered by accepting that file, nullopt by cancelling.
    const auto choose = [&](const std::optional<std::filesystem::path>& answer) {
        std::optional<std::filesystem::path> opened;
        // A cancel also delivers nullopt, so a separate flag tells "answered with nothing" from
        // "not answered yet".
        bool answered = false;
        std::optional<std::filesystem::path> heard;
        panel.chooseFileToOpen(options, [&](std::optional<std::filesystem::path> path) {
            answered = true;
            heard = std::move(path);
        });
        GtkWidget* dialog = nullptr;
        // The condition also stores the dialog it finds, for use after the wait.
        EXPECT_TRUE(tarvel::test::runMainUntil([&] { return (dialog = chooserDialog("Import Test")) != nullptr; }));
        if (!dialog)
            return opened;
        // The folder is unset until the chooser has loaded it, so it is awaited first and read
        // before a file is set, which could change it.
        EXPECT_TRUE(tarvel::test::runMainUntil([&] { return currentFolder(dialog).has_value(); }));
        opened = currentFolder(dialog);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (answer) {
            GFile* chosen = g_file_new_for_path(answer->c_str());
            EXPECT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), chosen, nullptr));
            g_object_unref(chosen);
            // The chooser takes the file once it has read its folder; an answer before that is refused.
            EXPECT_TRUE(tarvel::test::runMainUntil([&] {
                GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                if (selected)
                    g_object_unref(selected);
                return selected != nullptr;
            }));
        }
        gtk_dialog_response(GTK_DIALOG(dialog), answer ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_TRUE(tarvel::test::runMainUntil([&] { return answered; }));
        EXPECT_EQ(heard, answer);
        return opened;
    };

    EXPECT_EQ(choose(file), std::filesystem::path(g_get_home_dir())) << "before any choice, the home folder";
    EXPECT_EQ(choose(std::nullopt), folder) << "the second panel opens where the first chose";
    EXPECT_EQ(choose(std::nullopt), folder) << "a cancel keeps the folder";
    // The remembered folder still names this path, so removing it exercises the fallback to home.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(FilePanel::startFolder(), std::filesystem::path(g_get_home_dir())) << "a folder gone";
}

} // namespace
} // namespace tarvel::setup
